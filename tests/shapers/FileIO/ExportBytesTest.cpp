// The bytes every export of a field writes, pinned by digest: the writers and meshers behind
// the export shapers are shared and reorganised from time to time, and a file a user already
// relies on must not change under them by accident. Archives are digested entry by entry (the
// entries' data, not the archive's own time stamps), SVX's manifest without its creation date,
// 3MF's object identities (new on every write) and a file's own path (SLI names its file in
// its header, cut to 40 bytes).
// A writer that is meant to write other bytes updates its digest here, and says why.

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "FileIO/PhotonData.h"
#include "FileIO/StratasysStackExport.h"
#include "FileIO/ZippedFormat.h"
#include "Framework/ShaperInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"
#include "innercore/DensityField/ShapeFields.h"
#include "support/ShaperRun.h"
#include "support/TablePrintProfiles.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <map>

namespace
{

// An L of two boxes and a sphere off the origin at a voxel size that is not 1.
std::shared_ptr<Kv::CDensityField> poBytesPart()
{
    auto po = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({-24, 0, -8}, {24, 32, 28}),
                                                  Kv::CVoxelSize(0.5f));
    po->Clear(0);
    ShapeFields::AddBox(*po, {{-20, 3, -6}, {6, 11, 5}}, 65535);
    ShapeFields::AddBox(*po, {{-20, 3, 5}, {-13, 11, 20}}, 65535);
    ShapeFields::AddSphere(*po, 0, 14, 8, 7);
    po->Simplify(nullptr, false);
    return po;
}

const char* const szDigest = R"(
import sys, os, re, zipfile, hashlib
def digest(p):
    h = hashlib.sha256()
    if os.path.isdir(p):
        for n in sorted(os.listdir(p)):
            h.update(n.encode()); h.update(open(os.path.join(p, n), 'rb').read())
    elif zipfile.is_zipfile(p):
        z = zipfile.ZipFile(p)
        for n in sorted(z.namelist()):
            d = z.read(n)
            if n == 'manifest.xml':
                d = b'\n'.join(l for l in d.split(b'\n') if b'creationDate' not in l)
            d = re.sub(rb'UUID="[-0-9a-f]*"', b'UUID=""', d)
            h.update(n.encode()); h.update(d)
    else:
        d = open(p, 'rb').read()
        if p.endswith('.sli'):
            # The header names the file in a field of 40 bytes: the path's first 40, padded
            # with zeros. Checked, then left out, so that the digest holds for any folder.
            if d[64:104] != p.encode()[:40].ljust(40, b'\0'):
                return 'name field ' + repr(d[64:104])
            d = d[:64] + d[104:]
        h.update(d.replace(p.encode(), b'FILE'))
    return h.hexdigest()[:16]
print(digest(sys.argv[1]))
)";

struct SBytesCase
{
    const char* szShaper;
    const char* szFile;
    std::vector<std::pair<QString, QString>> aArguments;
    const char* szDigest;
};

TEST(ExportBytes, EveryExportWritesTheBytesItWroteBefore)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    const std::shared_ptr<Kv::CDensityField> poField = poBytesPart();
    const SBytesCase aCases[] = {
        {"ExportVoxelsToSTLFile", "part.stl", {}, "0c75058757a5934e"},
        {"ExportVoxelsToOBJFile", "part.obj", {}, "629f9d411e29e8c4"},
        {"ExportVoxelsTo3MFFile", "part.3mf", {}, "1e806f45bd844422"},
        {"ExportVoxelsToDecimatedSTLFile", "reduced.stl", {{"fMaxError", "0.5"}}, "014e05b7622c9ec7"},
        {"ExportVoxelsToDecimatedOBJFile", "reduced.obj", {{"fReductionPercent", "60"}}, "1d6d067534f03ef9"},
        {"ExportVoxelsToDecimated3MFFile",
         "reduced.3mf",
         {{"fMaxError", "0.3"}, {"fReductionPercent", "50"}},
         "adf13e76cda094f6"},
        {"ExportVoxelsToPNGSTack", "png.zip", {{"bZip", "1"}}, "b73f9ce68d1ce748"},
        {"ExportVoxelsToBMPSTack", "bmp", {{"bZip", "0"}}, "bb356b20833d25d6"},
        {"ExportVoxelsToSVXFile", "part.svx", {}, "5cdfb5ea07419eea"},
        {"ExportVoxelsToCLIFile", "part.cli", {}, "242a6b204d7dc2d6"},
        {"ExportVoxelsToEOSSLIFile", "part.sli", {}, "edaef61e11e57535"},
        {"ExportVoxelsToPhotonFile", "part.photon", {}, "48bd1750e2e33ad1"},
    };
    for (const SBytesCase& c : aCases)
    {
        SCOPED_TRACE(c.szShaper);
        YClearThreadError();
        Kv::CShaperInstance oShaper(nullptr, nullptr, QString::fromLatin1(c.szShaper));
        ASSERT_TRUE(oShaper.bIsValid());
        const QString strPath = oDir.filePath(QString::fromLatin1(c.szFile));
        ASSERT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex("denInput")),
                                               std::make_shared<Kv::CDensityInstance>(poField, nullptr)));
        ASSERT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex("strFileName")), strPath));
        for (const auto& [strName, strValue] : c.aArguments)
            ASSERT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex(strName)), strValue));
        ASSERT_TRUE(oShaper.bProduceResult()) << strYLastError(true).toStdString();
        EXPECT_EQ(TestSupport::strPythonOutput(szDigest, {strPath}).trimmed().toStdString(), c.szDigest);
    }
}

struct SPrintBytesCase
{
    const char* szFile;
    std::map<QString, double> aPrinter, aMaterial;
    TY3Vector<float> vecVolume;
    TY2IntVector<int> vecResolution, vecPadding;
    const char* szDigest;
};

// The Photon files and zipped print jobs of the part with printers and materials of their own:
// anti-aliasing levels, bottom layers, a negative level count (written as it is, one level
// sliced), a plate smaller than the part, scaled and padded pictures.
TEST(ExportBytes, PrintFilesWithProfilesWriteTheBytesTheyWroteBefore)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    const std::shared_ptr<Kv::CDensityField> poField = poBytesPart();
    const SPrintBytesCase aCases[] = {
        {"levels.photon",
         {{"antiAliasingLevel", 3}, {"projectionType", 0}, {"lightPWM", 180.7}, {"bottomLightPWM", 70000}},
         {{"exposureTime", 2.5},
          {"bottomExposureTime", 25},
          {"bottomLayerCount", 3.9},
          {"lightOffDelay", 1.25},
          {"bottomLightOffDelay", 4},
          {"liftingSpeed", 90},
          {"retractSpeed", 120}},
         {40.0f, 30.0f, 60.0f},
         {100, 72},
         {},
         "e1a206dd56e07249"},
        {"negative.photon",
         {{"antiAliasingLevel", -2}},
         {{"bottomLayerCount", -1}},
         {12.0f, 9.0f, 60.0f},
         {48, 40},
         {},
         "92ad5a1920f719f3"},
        {"plain.zip", {}, {}, {40.0f, 30.0f, 60.0f}, {100, 72}, {}, "45645fd18615d8d3"},
        {"padded.zip", {}, {}, {40.0f, 30.0f, 60.0f}, {100, 72}, {6, 4}, "e908069aef572213"},
        {"unscaled.zip", {}, {}, {12.0f, 9.0f, 60.0f}, {}, {}, "a5c977097eda591d"},
    };
    for (const SPrintBytesCase& c : aCases)
    {
        SCOPED_TRACE(c.szFile);
        YClearThreadError();
        auto poProfiles = std::make_shared<TestSupport::CTablePrintProfiles>();
        poProfiles->m_aPrinter = c.aPrinter;
        poProfiles->m_aMaterial = c.aMaterial;
        poProfiles->m_vecVolume = c.vecVolume;
        poProfiles->m_vecResolution = c.vecResolution;
        poProfiles->m_vecPadding = c.vecPadding;
        const QString strPath = oDir.filePath(QString::fromLatin1(c.szFile));
        if (strPath.endsWith(".photon"))
        {
            Kv::CPhotonData oFile(strPath);
            ASSERT_TRUE(oFile.bSaveDensityField(poField, poProfiles.get(), "Default", 1.0, nullptr))
                << strYLastError(true).toStdString();
        }
        else
        {
            Kv::CZippedFormat oJob(strPath, poProfiles);
            ASSERT_TRUE(oJob.bAddTextFile("job.txt", "layers: 2"));
            for (int i = 0; i < 2; ++i)
            {
                auto poSlice = poField->poGetSliceAtHeight(float(2 + 6 * i), nullptr, false);
                ASSERT_TRUE(poSlice);
                ASSERT_TRUE(oJob.bAddSlice(QString("slice%1.png").arg(i), poSlice,
                                           Kv::CDensityField::CZSlice::PF_8BIT));
                ASSERT_TRUE(oJob.bAddSlice(QString("slice%1.BMP").arg(i), poSlice,
                                           Kv::CDensityField::CZSlice::PF_1BIT));
            }
            ASSERT_TRUE(oJob.bClose());
        }
        EXPECT_EQ(TestSupport::strPythonOutput(szDigest, {strPath}).trimmed().toStdString(), c.szDigest);
    }
}

// The colour layer stacks (both ditherings, translucent colours laid over the base), the
// volumetric package and the map picture of the part. The ordered stack holds what one thread
// writes working up the layers, whichever of its pool tasks finishes first.
TEST(ExportBytes, ColourStacksVolumesAndMapsWriteTheBytesTheyWroteBefore)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    const std::shared_ptr<Kv::CDensityField> poField = poBytesPart();
    // A box and a sphere at 5 voxels per unit; colour voxels twice as large: bands along x,
    // translucent above z 6.
    auto poPart =
        std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {32, 24, 24}), Kv::CVoxelSize(5.0f));
    poPart->Clear(0);
    ShapeFields::AddBox(*poPart, {{3, 2, 1}, {20, 14, 12}}, 65535);
    ShapeFields::AddSphere(*poPart, 20, 12, 14, 8);
    poPart->Simplify(nullptr, false);
    using TColor = Kv::TSparseField<Kv::S32BitColor, Kv::TColorSum>;
    auto poColor = std::make_shared<TColor>(TYIntegerBox<int>({0, 0, 0}, {16, 12, 12}), Kv::CVoxelSize(2.5f));
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                poColor->bSetValue({x, y, z},
                                   Kv::S32BitColor{uint8_t(40 + 13 * x), uint8_t(20 * y),
                                                   uint8_t(200 - 15 * z), uint8_t(z > 6 ? 140 : 255)});
    struct SStackCase
    {
        const char* szFolder;
        bool bDiffusion;
        const char* szMaterials;
        const char* szDigest;
    };
    const SStackCase aStacks[] = {
        {"ordered", false, "VeroCyan,VeroMgnt,VeroYellow,VeroPureWht,VeroBlack", "9241a86805751103"},
        {"diffused", true, "#FF102030|VeroClear|Agilus30Clr", "54702f97f2d85927"},
    };
    for (const SStackCase& c : aStacks)
    {
        SCOPED_TRACE(c.szFolder);
        YClearThreadError();
        ASSERT_TRUE(QDir(oDir.path()).mkdir(c.szFolder));
        const QString strFolder = oDir.filePath(c.szFolder);
        Kv::CExportVoxelsToStratasysStack oShaper;
        ASSERT_TRUE(
            oShaper.bWriteStack(poPart, poColor, strFolder + "/layer.png", 0.4f, c.bDiffusion, c.szMaterials))
            << strYLastError(true).toStdString();
        // Every layer from the part's floor to its top.
        EXPECT_EQ(QDir(strFolder).entryList(QDir::Files).size(), 11);
        EXPECT_EQ(TestSupport::strPythonOutput(szDigest, {strFolder}).trimmed().toStdString(), c.szDigest);
    }

    Kv::CShaperInstance oVolume(nullptr, nullptr, QStringLiteral("ExportVoxelsToVolumetric3MFFile"));
    ASSERT_TRUE(oVolume.bIsValid());
    const QString strVolume = oDir.filePath("volume.3mf");
    ASSERT_TRUE(oVolume.bSetParameterValue(unsigned(oVolume.nParameterIndex("denInput")),
                                           std::make_shared<Kv::CDensityInstance>(poField, nullptr)));
    ASSERT_TRUE(oVolume.bSetParameterValue(unsigned(oVolume.nParameterIndex("strFileName")), strVolume));
    ASSERT_TRUE(oVolume.bProduceResult()) << strYLastError(true).toStdString();
    EXPECT_EQ(TestSupport::strPythonOutput(szDigest, {strVolume}).trimmed().toStdString(),
              "4c2ee76d23920849");

    // A map fitted to 1.7 x 0.9 units at 10 voxels per unit.
    QImage oImage(9, 5, QImage::Format_RGB32);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 9; ++c)
            oImage.setPixel(c, r, qRgb(27 * c, 50 * r, 13 * (c + r)));
    auto poMap = Kv::CUVMap::poFromImage(oImage, "luma", false, 0);
    poMap->SetSize({1.7f, 0.9f}, false, false);
    Kv::CRecipe oRecipe(QString(), 10.0f);
    oRecipe.m_oStoredOperands["map"] = std::make_shared<Kv::CMapOperand>(poMap);
    const QString strMap = oDir.filePath("map.png");
    ASSERT_TRUE(TestSupport::RunFilter("ExportMapToPNGFile", {{"mapInput", "map"}, {"strFileName", strMap}},
                                       10.0f, nullptr, &oRecipe)
                    .bResult)
        << strYLastError(true).toStdString();
    EXPECT_EQ(TestSupport::strPythonOutput(szDigest, {strMap}).trimmed().toStdString(), "70aa749edca0d2f4");
}

} // namespace
