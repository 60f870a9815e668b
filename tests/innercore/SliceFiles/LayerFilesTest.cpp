// CLI and EOS SLI files of the density field, read back by the layer files' own reader
// (tests/support, written from the two layouts).

#include "../Voxelization/BunnyField.h"
#include "support/FileBytes.h"
#include "support/LastError.h"
#include "support/LayerFileReader.h"
#include "support/ZipCheck.h"

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"
#include "SliceFiles/CLIFileHandler.h"
#include "SliceFiles/SLIFileHandler.h"
#include "Voxelization/SolidVoxelization.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

using namespace Kv;

namespace
{

QJsonObject oReadBack(const QString& strKind, const QString& strPath)
{
    return TestSupport::oReadLayerFile(strKind, strPath);
}

using TestSupport::strTakeError;

using VoxelizationTest::poBunnyField;

// A field of full boxes (voxel ranges, maxima exclusive).
std::shared_ptr<CDensityField> poBoxField(float fVoxelsPerUnit, const std::vector<TYIntegerBox<int>>& aBoxes)
{
    TYIntegerBox<int> oWindow = aBoxes.front();
    for (const auto& o : aBoxes)
    {
        oWindow.vecMin = oWindow.vecMin.vecComponentMin(o.vecMin);
        oWindow.vecMax = oWindow.vecMax.vecComponentMax(o.vecMax);
    }
    oWindow.vecMin = oWindow.vecMin - TY3IntVector<int>(2, 2, 2);
    oWindow.vecMax = oWindow.vecMax + TY3IntVector<int>(2, 2, 2);
    auto po = std::make_shared<CDensityField>(oWindow, CVoxelSize(fVoxelsPerUnit));
    po->Clear(0);
    for (const auto& o : aBoxes)
        for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
            for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
                for (int x = o.vecMin.x; x < o.vecMax.x; ++x)
                    po->bSetValue({x, y, z}, 65535);
    po->Simplify(nullptr, false);
    return po;
}

const TY3Vector<float> vecPlate250(250, 250, 250);

} // namespace

TEST(LayerFiles, BunnyReadBackAgainstTheField)
{
    // 0.5 mm voxels and 0.1 mm layers: every layer a blend of two voxel layers.
    auto poField = poBunnyField(2.0f);
    ASSERT_TRUE(poField);
    const double t = 0.1;
    const float d = float(t * 2.0);
    const TYIntegerBox<int> oIso = poField->oIsoBoundingBox();
    const int nLayers = int(std::floor(float(oIso.vecMax.z - oIso.vecMin.z) / d));
    ASSERT_GT(nLayers, 500);

    // The field's slice area at each layer: its samples above half density.
    std::vector<double> adArea(static_cast<size_t>(nLayers));
    for (int i = 0; i < nLayers; ++i)
    {
        auto po = poField->poGetSliceAtHeight(float(oIso.vecMin.z) + float(i) * d, nullptr, false);
        ASSERT_TRUE(po);
        size_t n = 0;
        const int iWidth = po->iWidth();
        for (int y = po->m_rc.vecMin.y; y < po->m_rc.vecMax.y; ++y)
        {
            // A row's samples through one pointer: the per-sample calls cost more than the count.
            const auto* const pt = po->ptRow(y);
            for (int x = 0; x < iWidth; ++x)
                n += pt[x] > 32767;
        }
        adArea[size_t(i)] = double(n) * 0.25; // mm²
    }

    QTemporaryDir oDir;
    const QString strASCII = oDir.filePath("bunny-ascii.cli"), strBinary = oDir.filePath("bunny.cli"),
                  strSLI = oDir.filePath("bunny.sli");
    ASSERT_TRUE(poField->bSaveToCLIFile(strASCII, vecPlate250, t, nullptr, true))
        << strTakeError().toStdString();
    ASSERT_TRUE(poField->bSaveToCLIFile(strBinary, vecPlate250, t, nullptr, false));
    ASSERT_TRUE(poField->bSaveToSLIFile(strSLI, vecPlate250, t, nullptr));

    for (const QString& strFile : {strASCII, strBinary, strSLI})
    {
        SCOPED_TRACE(strFile.toStdString());
        const bool bSLI = strFile.endsWith(".sli");
        const QJsonObject o = oReadBack(bSLI ? "sli" : "cli", strFile);
        const QJsonArray aLayers = o["layerList"].toArray();
        ASSERT_EQ(nLayers + 1, aLayers.size()); // the layer at height 0 first
        if (!bSLI)
        {
            EXPECT_EQ(nLayers + 1, o["layers"].toInt());
            EXPECT_EQ("0.010000", o["units"].toString());
        }
        else
            EXPECT_EQ(nLayers + 1, o["entries"].toInt());
        EXPECT_EQ(0, aLayers[0].toObject()["n"].toInt());
        for (int i = 0; i < nLayers; ++i)
        {
            const QJsonObject oLayer = aLayers[i + 1].toObject();
            // Heights in 0.01 mm: the layer's top.
            EXPECT_NEAR((i + 1) * t * 100, oLayer["z"].toDouble(), bSLI ? 0.5 : 0.011) << i;
            EXPECT_TRUE(oLayer["closed"].toBool()) << i;
            // Counter-clockwise outlines and clockwise holes: the signed sum is the area.
            const double dArea = oLayer["area"].toDouble() / 1e4,
                         dPerimeter = oLayer["perimeter"].toDouble() / 100;
            EXPECT_NEAR(adArea[size_t(i)], dArea, 0.3 * dPerimeter * 0.5 + 0.5) << i;
            EXPECT_EQ(adArea[size_t(i)] > 0, oLayer["n"].toInt() > 0) << i;
        }
    }
}

TEST(LayerFiles, CLIFileCases)
{
    QTemporaryDir oDir;
    // L = 0: a field lower than one layer.
    auto poFlat = poBoxField(10.0f, {TYIntegerBox<int>({0, 0, 0}, {5, 5, 1})});
    const QString strASCII = oDir.filePath("flat-ascii.cli"), strBinary = oDir.filePath("flat.cli");
    ASSERT_TRUE(poFlat->bSaveToCLIFile(strASCII, vecPlate250, 0.2, nullptr, true));
    ASSERT_TRUE(poFlat->bSaveToCLIFile(strBinary, vecPlate250, 0.2, nullptr, false));
    const QByteArray abHeader =
        "$$HEADERSTART\n$$ASCII\n$$UNITS/0.010000\n$$VERSION/200\n$$LAYERS/1\n$$HEADEREND\n";
    EXPECT_EQ(abHeader + "$$GEOMETRYSTART\n$$LAYER/0\n$$GEOMETRYEND\n", TestSupport::abReadFile(strASCII));
    QByteArray abBinary = abHeader;
    abBinary.replace("$$ASCII", "$$BINARY").chop(1);
    EXPECT_EQ(abBinary + QByteArray("\x7F\0\0\0\0\0", 6), TestSupport::abReadFile(strBinary));

    // Two boxes with a gap: empty layers between them; 0.05 mm layers at 10 voxels per mm.
    auto poGap =
        poBoxField(10.0f, {TYIntegerBox<int>({0, 0, 0}, {8, 6, 2}), TYIntegerBox<int>({0, 0, 4}, {8, 6, 6})});
    ASSERT_TRUE(poGap->bSaveToCLIFile(strASCII, vecPlate250, 0.05, nullptr, true));
    ASSERT_TRUE(poGap->bSaveToCLIFile(strBinary, vecPlate250, 0.05, nullptr, false));
    const QList<QByteArray> aLines = TestSupport::abReadFile(strASCII).split('\n');
    ASSERT_GT(aLines.size(), 9);
    EXPECT_EQ("$$LAYERS/13", aLines[4]); // 6 voxels in 0.5-voxel steps
    EXPECT_EQ("$$LAYER/0", aLines[7]);
    EXPECT_EQ("$$LAYER/5.00", aLines[8]);
    EXPECT_TRUE(aLines[9].startsWith("$$POLYLINE/1,1,"));
    const QJsonObject o = oReadBack("cli", strBinary);
    const QJsonArray aLayers = o["layerList"].toArray();
    ASSERT_EQ(13, aLayers.size());
    EXPECT_EQ(5.0, aLayers[1].toObject()["z"].toDouble());
    int nEmpty = 0;
    for (int i = 1; i < 13; ++i)
        nEmpty += aLayers[i].toObject()["n"].toInt() == 0;
    EXPECT_GE(nEmpty, 2); // the gap between z = 2 and z = 4, less the blended layers
    // An empty layer in binary: its three words alone.
    const QByteArray ab = TestSupport::abReadFile(strBinary);
    EXPECT_EQ(QByteArray("$$HEADEREND\x7F\0\0\0\0\0\x7F\0", 19), ab.mid(ab.indexOf("$$HEADEREND"), 19));

    // Placement on the plate: an object spanning -20 ... 20 mm at 10 voxels per mm.
    const TYIntegerBox<int> oWide({-200, -50, 0}, {200, 50, 100});
    const CVoxelSize o10(10.0f);
    auto fnWarning = []
    {
        auto po = YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true);
        const QString str = po->strValue();
        po->SetValue(QString());
        return str;
    };
    fnWarning();
    strTakeError();
    CCLIFileHandler::SPlacement oPlace = CCLIFileHandler::oFitToBuildVolume(o10, {100, 100, 100}, oWide);
    EXPECT_EQ(5000, oPlace.iOffsetX);
    EXPECT_EQ(5000, oPlace.iOffsetY);
    EXPECT_EQ(10240, oPlace.iScale);
    EXPECT_EQ("", fnWarning());
    EXPECT_EQ("", strTakeError());
    oPlace = CCLIFileHandler::oFitToBuildVolume(o10, {30, 30, 30}, oWide);
    EXPECT_EQ(2000, oPlace.iOffsetX);
    EXPECT_EQ(1500, oPlace.iOffsetY); // 10 mm deep: it fits about the centre
    EXPECT_EQ(
        "CLI Export: Relative object position on the build plate has been changed to fit the build volume.",
        fnWarning());
    EXPECT_EQ("CLI Export: Object to large for the set print volume size.", strTakeError());
    // Entirely at positive coordinates: no offsets, no warning.
    oPlace =
        CCLIFileHandler::oFitToBuildVolume(o10, {100, 100, 100}, TYIntegerBox<int>({10, 10, 0}, {50, 50, 9}));
    EXPECT_EQ(0, oPlace.iOffsetX);
    EXPECT_EQ(0, oPlace.iOffsetY);
    EXPECT_EQ("", fnWarning());
    // Fewer than one voxel per unit: whole units with the exact figure (2 mm voxels).
    oPlace = CCLIFileHandler::oFitToBuildVolume(CVoxelSize(0.5f), {30, 30, 30},
                                                TYIntegerBox<int>({-10, 0, 0}, {10, 5, 5}));
    EXPECT_EQ(512, oPlace.iScale);
    EXPECT_EQ(2000, oPlace.iOffsetX); // -20 ... 20 mm on a 30 mm plate
    EXPECT_EQ("CLI Export: Object to large for the set print volume size.", strTakeError());
    fnWarning();
    // Coordinates: x' = offset + x * 100 / scale, clamped.
    EXPECT_EQ(5000 + 1000, CCLIFileHandler::nPlaced(10 * 1024 * 10, 5000, 10240));
    EXPECT_EQ(0, CCLIFileHandler::nPlaced(-10 * 1024 * 1000, 5000, 10240));
    EXPECT_EQ(65535, CCLIFileHandler::nPlaced(int64_t(1) << 40, 5000, 10240));
}

TEST(LayerFiles, SLIFileCases)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("flat.sli");
    // L = 0: the header, one index entry and the empty record.
    auto poFlat = poBoxField(10.0f, {TYIntegerBox<int>({0, 0, 0}, {5, 5, 1})});
    ASSERT_TRUE(poFlat->bSaveToSLIFile(strPath, vecPlate250, 0.2, nullptr));
    QJsonObject o = oReadBack("sli", strPath);
    EXPECT_EQ(20680 + 6 + 13, o["size"].toInt());
    EXPECT_EQ(1, o["entries"].toInt());
    EXPECT_EQ(0, o["polylines"].toInt());
    EXPECT_EQ(20632 + 6, o["indexEnd"].toInt());

    // A block centred on the origin, 0.05 mm layers, standing off the plate at z = 1 mm.
    const QString strBlock = oDir.filePath("block.sli");
    auto poBlock = poBoxField(10.0f, {TYIntegerBox<int>({-20, -10, 10}, {20, 10, 16})});
    ASSERT_TRUE(poBlock->bSaveToSLIFile(strBlock, vecPlate250, 0.05, nullptr));
    o = oReadBack("sli", strBlock);
    EXPECT_EQ("EOS 1993 SLI FILE                       ", o["magic"].toString());
    EXPECT_EQ(103, o["b40"].toInt());
    EXPECT_EQ(1, o["b42"].toInt());
    EXPECT_EQ(48, o["base"].toInt());
    EXPECT_EQ(16, o["b48"].toInt());
    EXPECT_EQ(228, o["b53"].toInt());
    EXPECT_EQ(20632, o["indexStart"].toInt());
    const int nLayers = 12; // 6 voxels in steps of half a voxel
    const TYIntegerBox<int> oIso = poBlock->oIsoBoundingBox();
    ASSERT_EQ(nLayers, int(std::floor(float(oIso.vecMax.z - oIso.vecMin.z) / 0.5f)));
    EXPECT_EQ(nLayers + 1, o["entries"].toInt());
    EXPECT_EQ(20632 + 6 * (nLayers + 1), o["indexEnd"].toInt());
    EXPECT_EQ(strBlock.toUtf8().left(40), o["name"].toString().toUtf8());
    EXPECT_FLOAT_EQ(0.01f, float(o["unit"].toDouble()));
    const QJsonArray aBox = o["box"].toArray();
    const TYIntegerBox<int> oBox = poBlock->oBoundingBox();
    EXPECT_FLOAT_EQ(float(oBox.vecMin.x) * 0.1f + 125, float(aBox[0].toDouble()));
    EXPECT_FLOAT_EQ(float(oBox.vecMax.y) * 0.1f + 125, float(aBox[3].toDouble()));
    EXPECT_FLOAT_EQ(float(oBox.vecMin.z) * 0.1f, float(aBox[4].toDouble()));
    const QJsonArray aHeights = o["heights"].toArray();
    for (int i = 0; i <= nLayers; ++i)
        EXPECT_EQ(5 * i, aHeights[i].toInt());
    // Every layer holds the block (cut from its own floor, not from voxel layer 0), its
    // coordinates about the plate's centre, its sides on the block's voxel boundaries; the top
    // layer is cut halfway into the empty layer above, which lies just below half density.
    const QJsonArray aLayers = o["layerList"].toArray();
    EXPECT_EQ(0, aLayers[nLayers].toObject()["n"].toInt());
    for (int i = 1; i < nLayers; ++i)
    {
        const QJsonObject oLayer = aLayers[i].toObject();
        EXPECT_EQ(1, oLayer["n"].toInt()) << i;
        EXPECT_TRUE(oLayer["closed"].toBool());
        EXPECT_NEAR(12500 - 200, oLayer["xmin"].toInt(), 1);
        EXPECT_NEAR(12500 + 200, oLayer["xmax"].toInt(), 1);
        EXPECT_NEAR(12500 - 100, oLayer["ymin"].toInt(), 1);
    }
    EXPECT_EQ(nLayers - 1, o["polylines"].toInt());

    // Heights above 655.35 mm do not fit the index: refused, nothing written.
    auto poTall = poBoxField(0.1f, {TYIntegerBox<int>({0, 0, 0}, {3, 3, 70})});
    const QString strTall = oDir.filePath("tall.sli");
    EXPECT_FALSE(poTall->bSaveToSLIFile(strTall, vecPlate250, 1.0, nullptr));
    EXPECT_TRUE(strTakeError().startsWith("Error writing output file: " + strTall));
    EXPECT_FALSE(QFile::exists(strTall));
    // A thickness of 0 is refused by both.
    EXPECT_FALSE(poBlock->bSaveToSLIFile(strTall, vecPlate250, 0, nullptr));
    EXPECT_FALSE(poBlock->bSaveToCLIFile(strTall, vecPlate250, 0, nullptr, false));
    strTakeError();
}

TEST(LayerFiles, FailedWritesKeepTheEarlierFile)
{
    QTemporaryDir oDir;
    auto poBlock = poBoxField(10.0f, {TYIntegerBox<int>({0, 0, 0}, {20, 10, 20})});
    // A folder that does not exist.
    const QString strMissing = oDir.filePath("no-such-folder/part.cli");
    EXPECT_FALSE(poBlock->bSaveToCLIFile(strMissing, vecPlate250, 0.1, nullptr, false));
    EXPECT_TRUE(strTakeError().startsWith("Error writing output file: " + strMissing));
    EXPECT_FALSE(
        poBlock->bSaveToSLIFile(oDir.filePath("no-such-folder/part.sli"), vecPlate250, 0.1, nullptr));
    EXPECT_TRUE(strTakeError().startsWith("Error writing output file: "));
    // A refused export leaves the earlier file byte for byte.
    const QString strEarlier = oDir.filePath("earlier.sli");
    ASSERT_TRUE(TestSupport::bWriteFile(strEarlier, "earlier"));
    EXPECT_FALSE(poBlock->bSaveToSLIFile(strEarlier, vecPlate250, -1, nullptr));
    strTakeError();
    EXPECT_EQ("earlier", TestSupport::abReadFile(strEarlier));
    EXPECT_EQ(QStringList{"earlier.sli"}, QDir(oDir.path()).entryList(QDir::Files | QDir::Hidden));
}
