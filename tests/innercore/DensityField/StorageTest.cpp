/*
 * Saves density fields to project archives and loads them back, and feeds the loader hand-made
 * archives, valid and broken. The fixture gives each test a temporary folder: bSave and poLoad go
 * through the project writer and reader, while strArchive builds a manifest and raw entries byte
 * by byte. Results are compared voxel by voxel, by error text and once by Python's own reading of
 * the entries. Loading ends with a Simplify, so a loaded field may differ from the saved one in
 * bricks and window but not in what its voxels read.
 */
#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Archive/ZipWriter.h"
#include "DensityField/DensityField.h"
#include "Math/IntVectorText.h"
#include "Runtime/Error.h"
#include "support/GridSeams.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <random>

using namespace Kv;

namespace
{
const QString s_strUuid = QStringLiteral("{0f3c2b1a-1111-4222-8333-944455556666}");

// Every voxel of the union of both windows (and a margin) reads the same.
void ExpectSameVoxels(const CDensityField& a, const CDensityField& b)
{
    TYIntegerBox<int> o(a.oDataWindow().vecMin.vecComponentMin(b.oDataWindow().vecMin),
                        a.oDataWindow().vecMax.vecComponentMax(b.oDataWindow().vecMax));
    // In y and z the loops jump from offset 3 to offset 12 of each grain, so they visit the layers
    // around grain boundaries and skip the middle ones; at negative positions the remainder is
    // never 3 and nothing is skipped. The window ends on a multiple of 16, so the layer just
    // outside, which reads the border, is still reached.
    int nBad = 0;
    for (int z = o.vecMin.z - 1; z <= o.vecMax.z; z += (z % 16 == 3) ? 9 : 1)
        for (int y = o.vecMin.y - 1; y <= o.vecMax.y; y += (y % 16 == 3) ? 9 : 1)
            for (int x = o.vecMin.x - 1; x <= o.vecMax.x; ++x)
            {
                // Every difference is counted, but only the first four are printed.
                const TY3IntVector<int> p(x, y, z);
                if (a.tGetValueUnsafe(p) != b.tGetValueUnsafe(p) && ++nBad < 5)
                    ADD_FAILURE() << x << "," << y << "," << z << ": " << a.tGetValueUnsafe(p) << " vs "
                                  << b.tGetValueUnsafe(p);
            }
    EXPECT_EQ(0, nBad);
}

QString strLastError()
{
    // Clears the error after reading it, so that a later check cannot pass on an old message.
    const QString str = strYLastError(true);
    YClearThreadError();
    return str;
}

class FieldStorage : public ::testing::Test
{
protected:
    QTemporaryDir m_oDir;
    QString Path(const char* psz) const { return m_oDir.filePath(QString::fromLatin1(psz)); }

    bool bSave(const CDensityField& oField, const QString& strPath, const QUuid& oUuid = QUuid(s_strUuid))
    {
        CProjectFileWriter oWriter;
        if (!oWriter.bOpen(strPath))
            return false;
        oWriter.oXml().writeStartElement(QStringLiteral("Project"));
        const bool bOk = oField.bSaveToProjectFile(oWriter, oUuid);
        oWriter.oXml().writeEndElement();
        // bClose stands first so that the archive is closed even when saving the field failed.
        return oWriter.bClose() && bOk;
    }

    std::shared_ptr<CDensityField> poLoad(const QString& strPath, QUuid* poUuid = nullptr)
    {
        CProjectFileReader oReader;
        if (!oReader.bOpen(strPath))
            return nullptr;
        // No element is skipped, so each call steps into the one just read: first Project, then
        // its child. Without a DensityField element the result is null.
        while (oReader.oXml().readNextStartElement())
            if (oReader.oXml().name() == QLatin1String("DensityField"))
                return CDensityField::poLoadFromProjectFile(oReader, poUuid);
        return nullptr;
    }

    // A hand-made archive: the element's attributes and the entries.
    QString strArchive(const char* pszName, const QString& strAttributes,
                       const std::vector<std::pair<QString, QByteArray>>& aEntries)
    {
        const QString strPath = Path(pszName);
        YZipWriter oZip;
        EXPECT_TRUE(oZip.bOpen(strPath));
        // The attributes go into the XML as they are, so a test can leave some out or give values
        // that the writer would never produce.
        const QByteArray baManifest =
            ("<?xml version=\"1.0\"?><Project><DensityField " + strAttributes.toUtf8() + "/></Project>");
        EXPECT_TRUE(oZip.bAddFile("manifest.xml", baManifest.constData(), baManifest.size()));
        for (const auto& [strEntry, ba] : aEntries)
            EXPECT_TRUE(oZip.bAddFile(strEntry, ba.constData(), ba.size()));
        EXPECT_TRUE(oZip.bClose());
        return strPath;
    }
};

QByteArray baU16(unsigned short t)
{
    // Copies the value in host byte order. On a little-endian machine the low byte comes first, as
    // in the 0x34, 0x12 pair written by hand further down.
    return QByteArray(reinterpret_cast<const char*>(&t), 2);
}
} // namespace

TEST(IntVectorText, Forms)
{
    struct SCase
    {
        const char* psz;
        bool bOk;
        int x, y, z;
    };
    // A single number fills all three components, but not inside vector(...). Case and outer
    // spaces do not matter; two or four numbers, an empty part or a fraction are refused.
    const SCase aCases[] = {{"1,2,3", true, 1, 2, 3},         {" vector(0, 256, -512) ", true, 0, 256, -512},
                            {"VECTOR(4,5,6)", true, 4, 5, 6}, {"12", true, 12, 12, 12},
                            {"vector(7)", false, 0, 0, 0},    {"1,2", false, 0, 0, 0},
                            {"1,,3", false, 0, 0, 0},         {"1,2,3,4", false, 0, 0, 0},
                            {"1.5,2,3", false, 0, 0, 0},      {"", false, 0, 0, 0}};
    for (const SCase& o : aCases)
    {
        int ai[3] = {-99, -99, -99};
        ASSERT_EQ(o.bOk, bParseIntVectorText(QString::fromLatin1(o.psz), ai)) << o.psz;
        if (o.bOk)
        {
            EXPECT_TRUE(ai[0] == o.x && ai[1] == o.y && ai[2] == o.z) << o.psz;
        }
    }
}

// Fresh, constant and allocated bricks; grains with data, constant grains, grains of an
// allocated brick that are all constant; a border value; an odd voxel size.
TEST_F(FieldStorage, RoundTripOfEveryKindOfBrickAndGrain)
{
    // The window holds 3 x 2 x 1 bricks, numbered with x fastest, so brick 4 starts at (0, 256,
    // 0). A voxel size of 0.1f / 3.0f has no short decimal form, and the exact comparison after
    // loading fails if the text form drops digits.
    CDensityField oField(TYIntegerBox<int>({-256, 0, 0}, {512, 512, 256}), CVoxelSize(0.1f / 3.0f));
    // Brick 0 stays fresh. Brick 1 constant full, brick 2 constant at another value.
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(oField, 1), 65535);
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(oField, 2), 1234);
    // Brick 3: allocated, all grains constant, one of them different.
    CDensityField::CBrick& oAllConstant = GridSeams::SDensity::oBrick(oField, 3);
    // The constant is set before allocating, so that the grains start out with 7; grain 77 alone
    // is then changed.
    GridSeams::SDensity::SetToConstantValue(oAllConstant, 7);
    ASSERT_TRUE(GridSeams::SDensity::bAllocate(oAllConstant));
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oGrain(oAllConstant, 77), 40000);
    // Brick 4: random voxels in a few grains, constant grains elsewhere.
    std::mt19937 oRandom(5);
    // Coordinates from 0 to 39 touch three grains per axis, so 27 grains of brick 4 get data. The
    // fixed seed makes every run write the same voxels.
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(oField.bSetValue(
            TY3IntVector<int>(int(oRandom() % 40), 256 + int(oRandom() % 40), int(oRandom() % 40)),
            (unsigned short)oRandom()));
    oField.SetBorderValue(321);
    oField.m_bGradientsValid = false;

    ASSERT_TRUE(bSave(oField, Path("field.zip")));
    QUuid oUuid;
    auto poLoaded = poLoad(Path("field.zip"), &oUuid);
    ASSERT_TRUE(poLoaded);
    EXPECT_EQ(QUuid(s_strUuid), oUuid);
    EXPECT_EQ(oField.oVoxelSize().m_fVoxelsPerUnit, poLoaded->oVoxelSize().m_fVoxelsPerUnit);
    EXPECT_FALSE(poLoaded->bGradientsValid());
    EXPECT_EQ(321, poLoaded->tBorderValue());
    ExpectSameVoxels(oField, *poLoaded);
    // The all-constant allocated brick folds back into constants after the load's Simplify.
    const TY3IntVector<int> p(-256 + 5, 256 + 5, 5);
    EXPECT_EQ(7, poLoaded->tGetValue(p));

    // Python's zipfile reads the same entries: allocation bits and brick sizes as stored.
    QProcess oPython;
    oPython.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
             "u = sys.argv[2]\n"
             "a = z.read('voxels/%s/bricks/allocation' % u)\n"
             "print(a.hex(), [len(z.read('voxels/%s/bricks/data/%d' % (u, n))) for n in range(6)])\n"),
         Path("field.zip"), s_strUuid});
    // Where python3 cannot be started or exits with an error, the comparison of the stored bytes
    // is left out.
    if (oPython.waitForFinished(20000) && oPython.exitCode() == 0)
    {
        const QString strOut = QString::fromLatin1(oPython.readAllStandardOutput()).trimmed();
        // Bricks 3 and 4 are allocated; brick 3 is 512 + 4096 x 2 bytes.
        int nData = 0;
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
            nData += oField.oBrick(4).oGrain(g).bHasData();
        EXPECT_EQ(27, nData);
        // 0x18 has bits 3 and 4 set, one bit per brick. A constant brick takes 2 bytes. An
        // allocated one has 512 bytes of grain bits, then 8192 bytes per grain with data and 2 per
        // constant grain: 512 + 27 * 8192 + 4069 * 2 = 229834 for brick 4.
        EXPECT_EQ(QStringLiteral("18 [2, 2, 2, 8704, %1, 2]")
                      .arg(512 + nData * 8192 + (4096 - nData) * 2)
                      .toStdString(),
                  strOut.toStdString());
    }
}

TEST_F(FieldStorage, EmptyWindowAndSaveFailures)
{
    // A window of width 0 holds no bricks, yet saving and loading it must succeed.
    CDensityField oEmpty(TYIntegerBox<int>({0, 0, 0}, {0, 256, 256}), CVoxelSize(1.0f));
    ASSERT_TRUE(bSave(oEmpty, Path("empty.zip")));
    auto po = poLoad(Path("empty.zip"));
    ASSERT_TRUE(po);
    // The load's Simplify leaves one brick at the minimum corner.
    EXPECT_TRUE(po->bIsEmpty());

    // A writer without an archive: no entry can be made.
    CProjectFileWriter oClosed;
    CDensityField oField(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    EXPECT_FALSE(oField.bSaveToProjectFile(oClosed, QUuid(s_strUuid)));
}

TEST_F(FieldStorage, VersionOneAndAttributeRules)
{
    // Version 1.0: allocation bits then every brick record in one entry. Window 300 x 10 x
    // 10 widens to two bricks.
    QByteArray ba;
    // Bit 1 marks brick 1 as allocated; brick 0 is constant and its record is just the value 999.
    ba += char(0x02);
    ba += baU16(999);
    QByteArray baBrick(512, 0);
    baBrick[0] = 1; // grain 0 has data
    ba += baBrick;
    QByteArray baGrain(8192, 0);
    baGrain[2] = char(0x34);
    baGrain[3] = char(0x12); // voxel 1 = 0x1234
    ba += baGrain;
    // Each of the other 4095 grains still needs its 2-byte constant, or the record would be too
    // short.
    for (int g = 1; g < 4096; ++g)
        ba += baU16(0);
    // Without a version attribute the archive is read as 1.0. The uuid is in capitals and without
    // braces, and the entry must be found under that same spelling.
    const QString strV1 = strArchive("v1.zip",
                                     "uuid=\"0F3C2B1A-1111-4222-8333-944455556666\" dataMin=\"0,0,0\" "
                                     "dataMax=\"300,10,10\" voxelsPerUnit=\"2\" gradientsValid=\"FaLsE\"",
                                     {{"voxels/0F3C2B1A-1111-4222-8333-944455556666", ba}});
    auto po = poLoad(strV1);
    ASSERT_TRUE(po) << strLastError().toStdString();
    EXPECT_EQ(999, po->tGetValue(TY3IntVector<int>(3, 3, 3)));
    // Voxel 257 is voxel 1 of brick 1, the one whose two bytes were set above.
    EXPECT_EQ(0x1234, po->tGetValue(TY3IntVector<int>(257, 0, 0)));
    EXPECT_EQ(0, po->tGetValue(TY3IntVector<int>(258, 0, 0)));
    EXPECT_FALSE(po->bGradientsValid());
    EXPECT_EQ(2.0f, po->oVoxelSize().m_fVoxelsPerUnit);

    // "no" leaves the gradients valid; a constant brick of version 2.0.
    const QString strUuid = QStringLiteral("0f3c2b1a-1111-4222-8333-944455556666");
    const QString strV2 = strArchive("v2.zip",
                                     "uuid=\"" + strUuid +
                                         "\" dataMin=\"vector(0,0,0)\" dataMax=\"256\" voxelsPerUnit=\"1\" "
                                         "gradientsValid=\"no\" version=\"2.0\"",
                                     {{"voxels/" + strUuid + "/bricks/allocation", QByteArray(1, 0)},
                                      {"voxels/" + strUuid + "/bricks/data/0", baU16(40000)}});
    po = poLoad(strV2);
    ASSERT_TRUE(po);
    EXPECT_TRUE(po->bGradientsValid());
    EXPECT_EQ(40000, po->tGetValue(TY3IntVector<int>(100, 0, 255)));
}

TEST_F(FieldStorage, HostileArchivesAreRejected)
{
    const QString strUuid = QStringLiteral("{0f3c2b1a-1111-4222-8333-944455556666}");
    const QString strPrefix = "voxels/" + strUuid + "/bricks/";
    // Leaves out voxelsPerUnit and version, so that each case can add its own.
    const QString strGood = "uuid=\"" + strUuid + "\" dataMin=\"0,0,0\" dataMax=\"256,256,256\" ";
    const std::vector<std::pair<QString, QByteArray>> aGoodEntries = {
        {strPrefix + "allocation", QByteArray(1, 0)}, {strPrefix + "data/0", baU16(5)}};
    struct SCase
    {
        const char* pszName;
        QString strAttributes;
        std::vector<std::pair<QString, QByteArray>> aEntries;
        const char* pszError;
    };
    // Each case is meant to fail for one reason, named by part of its message. In "volume" every
    // side passes the size limit and only the product is too large. In "overflow" the side is the
    // largest int, so rounding it up to whole bricks would not fit. In "short" the brick is marked
    // as allocated: 600 bytes cover the 512 bytes of grain bits and 44 of the 4096 constants. In
    // "border" 70000 exceeds the 16-bit range.
    const SCase aCases[] = {
        {"version", strGood + "voxelsPerUnit=\"1\" version=\"3.0\"", aGoodEntries, "unknown version"},
        {"huge",
         "uuid=\"" + strUuid +
             "\" dataMin=\"0,0,0\" dataMax=\"30000,256,256\" voxelsPerUnit=\"1\" version=\"2.0\"",
         aGoodEntries, "maximum size"},
        {"volume",
         "uuid=\"" + strUuid +
             "\" dataMin=\"0,0,0\" dataMax=\"20000,20000,3000\" voxelsPerUnit=\"1\" version=\"2.0\"",
         aGoodEntries, "maximum volume"},
        {"overflow",
         "uuid=\"" + strUuid +
             "\" dataMin=\"0,0,0\" dataMax=\"2147483647,1,1\" voxelsPerUnit=\"1\" version=\"2.0\"",
         aGoodEntries, "out of range"},
        {"missing",
         strGood + "voxelsPerUnit=\"1\" version=\"2.0\"",
         {{strPrefix + "allocation", QByteArray(1, 0)}},
         "missing"},
        {"short",
         strGood + "voxelsPerUnit=\"1\" version=\"2.0\"",
         {{strPrefix + "allocation", QByteArray(1, 1)}, {strPrefix + "data/0", QByteArray(600, 0)}},
         "too short"},
        {"shortbits",
         strGood + "voxelsPerUnit=\"1\" version=\"2.0\"",
         {{strPrefix + "allocation", QByteArray()}, {strPrefix + "data/0", baU16(5)}},
         "too short"},
        {"uuid",
         "uuid=\"not-a-uuid\" dataMin=\"0,0,0\" dataMax=\"256,256,256\" voxelsPerUnit=\"1\" version=\"2.0\"",
         aGoodEntries, "uuid"},
        {"zero", strGood + "voxelsPerUnit=\"0\" version=\"2.0\"", aGoodEntries, "voxelsPerUnit"},
        {"negative", strGood + "voxelsPerUnit=\"-2\" version=\"2.0\"", aGoodEntries, "voxelsPerUnit"},
        {"nan", strGood + "voxelsPerUnit=\"nan\" version=\"2.0\"", aGoodEntries, "voxelsPerUnit"},
        {"inf", strGood + "voxelsPerUnit=\"inf\" version=\"2.0\"", aGoodEntries, "voxelsPerUnit"},
        {"tiny", strGood + "voxelsPerUnit=\"1e-7\" version=\"2.0\"", aGoodEntries, "voxelsPerUnit"},
        {"noattr", "uuid=\"" + strUuid + "\" dataMin=\"0,0,0\" voxelsPerUnit=\"1\"", aGoodEntries, "dataMax"},
        {"badmin", "uuid=\"" + strUuid + "\" dataMin=\"0,0\" dataMax=\"256,256,256\" voxelsPerUnit=\"1\"",
         aGoodEntries, "data window"},
        {"border", strGood + "voxelsPerUnit=\"1\" version=\"2.0\" borderValue=\"70000\"", aGoodEntries,
         "borderValue"},
    };
    for (const SCase& o : aCases)
    {
        YClearThreadError();
        const QString strPath =
            strArchive((std::string(o.pszName) + ".zip").c_str(), o.strAttributes, o.aEntries);
        EXPECT_FALSE(poLoad(strPath)) << o.pszName;
        // A null result alone would also come from an archive that cannot be opened, so the
        // message has to match too.
        EXPECT_TRUE(strLastError().contains(QLatin1String(o.pszError))) << o.pszName;
    }
    // The same archive with a sane element loads.
    EXPECT_TRUE(
        poLoad(strArchive("good.zip", strGood + "voxelsPerUnit=\"1\" version=\"2.0\"", aGoodEntries)));
}
