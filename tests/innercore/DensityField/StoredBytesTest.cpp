// Saving, loading and Simplify must keep giving the files and voxels they gave before they
// were made faster: the digests below were taken from the earlier code on the same fields.

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "support/GridSeams.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <random>

using namespace Kv;

namespace
{
const QUuid s_oStoredUuid(QStringLiteral("{5a1e0b2c-3d4e-4f50-8162-738495a6b7c8}"));

// Three bricks: a ball cut by the brick's edges with noisy grains in it, a smaller ball
// whose grains are partly uniform without being constant yet, and a brick left empty.
std::unique_ptr<CDensityField> poStoredFixture()
{
    auto po =
        std::make_unique<CDensityField>(TYIntegerBox<int>({-256, 0, 0}, {512, 256, 256}), CVoxelSize(0.5f));
    po->Clear(0);
    po->Sphere(TY3Vector<float>(-40, 128, 128), 150, true, false);
    po->Sphere(TY3Vector<float>(130, 100, 90), 60, true, false);
    std::mt19937 oRandom(47);
    CDensityField::CBrick& oBrick = GridSeams::SDensity::oBrick(*po, 0);
    EXPECT_TRUE(GridSeams::SDensity::bAllocate(oBrick));
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; g += 1 + oRandom() % 97)
    {
        CDensityField::CGrain& oGrain = GridSeams::SDensity::oGrain(oBrick, g);
        EXPECT_TRUE(GridSeams::SDensity::bAllocate(oGrain, true));
        const unsigned short tBase = (unsigned short)oRandom();
        for (uint32_t v = 0; v < CDensityField::nGrainVoxels; v += 1 + oRandom() % 5)
            GridSeams::SDensity::ptBlock(oGrain)[v] =
                (unsigned short)(tBase + (v & 15) * 97 + (oRandom() & 255));
        GridSeams::SDensity::InvalidateStatistics(oGrain);
    }
    // Grains written whole with one value: Simplify folds them.
    for (uint32_t g = 1; g < CDensityField::nBrickGrains; g += 211)
    {
        CDensityField::CGrain& oGrain = GridSeams::SDensity::oGrain(oBrick, g);
        EXPECT_TRUE(GridSeams::SDensity::bAllocate(oGrain, false));
        for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
            GridSeams::SDensity::ptBlock(oGrain)[v] = (unsigned short)(g * 13);
        GridSeams::SDensity::InvalidateStatistics(oGrain);
    }
    GridSeams::SDensity::InvalidateStatistics(oBrick);
    return po;
}

QString strBoxText(const TYIntegerBox<int>& o)
{
    return QStringLiteral("%1,%2,%3-%4,%5,%6")
        .arg(o.vecMin.x)
        .arg(o.vecMin.y)
        .arg(o.vecMin.z)
        .arg(o.vecMax.x)
        .arg(o.vecMax.y)
        .arg(o.vecMax.z);
}

// What Simplify leaves: voxels, boxes, counts, memory and which grains own a block.
QString strSimplified(CDensityField& oField)
{
    QString strBlocks;
    for (uint32_t n = 0; n < oField.nBricks(); ++n)
    {
        const CDensityField::CBrick& oBrick = oField.oBrick(n);
        uint32_t nData = 0, nSum = 0;
        if (oBrick.bHasGrains())
            for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
                if (oBrick.oGrain(g).bHasData())
                    ++nData, nSum += g;
        strBlocks += QStringLiteral(" %1:%2:%3:%4")
                         .arg(oBrick.bHasGrains())
                         .arg(nData)
                         .arg(nSum)
                         .arg(oBrick.tConstant());
    }
    return QStringLiteral("%1 %2 %3 %4 %5 %6%7")
        .arg(oField.strContentHash())
        .arg(strBoxText(oField.oDataWindow()))
        .arg(strBoxText(oField.oBoundingBox()))
        .arg(strBoxText(oField.oIsoBoundingBox()))
        .arg(oField.lnAboveHalfDensityVoxels())
        .arg(oField.nMemoryBytes())
        .arg(strBlocks);
}

// Python's zipfile finds each voxel entry; its stored bytes (compressed, as written) and
// CRC go into one digest, so the date of the entries does not count.
const char* const s_szStoredDigest = R"(import hashlib, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
h = hashlib.sha1()
for i in z.infolist():
    if not i.filename.startswith('voxels/'):
        continue
    z.fp.seek(i.header_offset)
    head = z.fp.read(30)
    n, m = struct.unpack('<HH', head[26:30])
    z.fp.seek(i.header_offset + 30 + n + m)
    h.update(i.filename.encode() + struct.pack('<IQQH', i.CRC, i.file_size, i.compress_size, i.compress_type))
    h.update(z.fp.read(i.compress_size))
print(h.hexdigest())
)";

// After Simplify without shrinking; shrinking drops the empty brick's 288 bytes.
const QString s_strSimplifiedKeep = QStringLiteral(
    "fd835bdb6b0e47687ba6bd200957504d69a57f94 -256,0,0-256,256,256 -256,0,0-96,256,256 -256,0,0-95,256,256 "
    "1896499 4269392 1:284:387620:4937 1:189:177667:2453 0:0:0:0");
const QString s_strSimplifiedShrunk = QStringLiteral(
    "fd835bdb6b0e47687ba6bd200957504d69a57f94 -256,0,0-256,256,256 -256,0,0-96,256,256 -256,0,0-95,256,256 "
    "1896499 4269104 1:284:387620:4937 1:189:177667:2453");
} // namespace

class StoredBytes : public ::testing::Test
{
protected:
    QTemporaryDir m_oDir;

    QString strSave(const CDensityField& oField)
    {
        const QString strPath = m_oDir.filePath(QStringLiteral("stored.zip"));
        CProjectFileWriter oWriter;
        EXPECT_TRUE(oWriter.bOpen(strPath));
        oWriter.oXml().writeStartElement(QStringLiteral("Project"));
        EXPECT_TRUE(oField.bSaveToProjectFile(oWriter, s_oStoredUuid));
        oWriter.oXml().writeEndElement();
        EXPECT_TRUE(oWriter.bClose());
        return strPath;
    }

    std::shared_ptr<CDensityField> poLoad(const QString& strPath)
    {
        CProjectFileReader oReader;
        if (!oReader.bOpen(strPath))
            return nullptr;
        while (oReader.oXml().readNextStartElement())
            if (oReader.oXml().name() == QLatin1String("DensityField"))
                return CDensityField::poLoadFromProjectFile(oReader);
        return nullptr;
    }
};

TEST_F(StoredBytes, SimplifyKeepsItsResult)
{
    for (bool bShrink : {false, true})
    {
        std::unique_ptr<CDensityField> po = poStoredFixture();
        po->Simplify(nullptr, bShrink);
        EXPECT_EQ((bShrink ? s_strSimplifiedShrunk : s_strSimplifiedKeep).toStdString(),
                  strSimplified(*po).toStdString());
    }
}

TEST_F(StoredBytes, SaveWritesTheSameBytesAndLoadTheSameVoxels)
{
    std::unique_ptr<CDensityField> po = poStoredFixture();
    // Saved both before Simplify (grains that hold one value still own blocks) and after.
    for (int iPass = 0; iPass < 2; ++iPass)
    {
        if (iPass == 1)
            po->Simplify(nullptr, false);
        const QString strPath = strSave(*po);
        EXPECT_EQ(
            iPass == 0 ? "af53cbd1a3969db7ba5c71781625aeb91a04892b"
                       : "6129b38fa2aa9111511f42962a6b85d58770172e",
            TestSupport::strPythonOutput(QString::fromLatin1(s_szStoredDigest), {strPath}).toStdString());
        std::shared_ptr<CDensityField> poLoaded = poLoad(strPath);
        ASSERT_TRUE(poLoaded);
        EXPECT_EQ(s_strSimplifiedShrunk.toStdString(), strSimplified(*poLoaded).toStdString());
    }
}

namespace
{
// The whole archive with the entries' dates and times (local and central headers) set to
// zero: the layout, every header and every stored byte count.
const char* const s_szArchiveDigest = R"(import hashlib, struct, sys, zipfile
b = bytearray(open(sys.argv[1], 'rb').read())
z = zipfile.ZipFile(sys.argv[1])
p = z.start_dir
for i in z.infolist():
    b[i.header_offset + 10:i.header_offset + 14] = bytes(4)
    assert b[p:p + 4] == b'PK\x01\x02'
    b[p + 12:p + 16] = bytes(4)
    n, m, k = struct.unpack('<HHH', b[p + 28:p + 34])
    p += 46 + n + m + k
print(' '.join(i.filename.rsplit('/', 1)[-1] for i in z.infolist()), hashlib.sha1(bytes(b)).hexdigest())
)";
} // namespace

// Two fields in one project, the second with its outside full: the archive holds the same
// entries in the same places, byte for byte, as before saving was made faster.
TEST_F(StoredBytes, SaveWritesTheSameArchive)
{
    std::unique_ptr<CDensityField> po = poStoredFixture();
    auto poSecond =
        std::make_unique<CDensityField>(TYIntegerBox<int>({0, 0, -256}, {256, 256, 0}), CVoxelSize(2.0f));
    poSecond->Clear(0);
    poSecond->SetBorderValue(65535);
    poSecond->Sphere(TY3Vector<float>(50, 60, -70), 40, true, false);
    const QString strPath = m_oDir.filePath(QStringLiteral("project.zip"));
    {
        CProjectFileWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strPath));
        oWriter.oXml().writeStartElement(QStringLiteral("Project"));
        EXPECT_TRUE(po->bSaveToProjectFile(oWriter, s_oStoredUuid));
        EXPECT_TRUE(poSecond->bSaveToProjectFile(
            oWriter, QUuid(QStringLiteral("{0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9}"))));
        oWriter.oXml().writeEndElement();
        ASSERT_TRUE(oWriter.bClose());
    }
    EXPECT_EQ("allocation allocation manifest.xml 0 1 2 0 844965f3ff82d53cfd10f69981529d56e53fde9e",
              TestSupport::strPythonOutput(QString::fromLatin1(s_szArchiveDigest), {strPath}).toStdString());
}

namespace
{
// One brick each, saved before Simplify (grains that hold one value still own blocks), then
// loaded: its voxel entries and what the loaded field holds.
struct SStoredCase
{
    const char* pszName;
    void (*pfnFill)(CDensityField&);
    const char* pszStored;
    const char* pszLoaded;
};

void FillEvery(CDensityField& oField, TDensity (*pfnValue)(uint32_t g, uint32_t v))
{
    CDensityField::CBrick& oBrick = GridSeams::SDensity::oBrick(oField, 0);
    ASSERT_TRUE(GridSeams::SDensity::bAllocate(oBrick));
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        CDensityField::CGrain& oGrain = GridSeams::SDensity::oGrain(oBrick, g);
        ASSERT_TRUE(GridSeams::SDensity::bAllocate(oGrain, false));
        for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
            GridSeams::SDensity::ptBlock(oGrain)[v] = pfnValue(g, v);
        GridSeams::SDensity::InvalidateStatistics(oGrain);
    }
    GridSeams::SDensity::InvalidateStatistics(oBrick);
}

const SStoredCase s_aStoredCases[] = {
    {"empty", [](CDensityField&) {}, "bd0b0f8e8d72867eede662ffc0342cfa77a50942",
     "b2ae70d3a54c35b3fb9b518ce722dcb53be2dbbe 0,0,0-256,256,256 "
     "2147483647,2147483647,2147483647--2147483648,-2147483648,-2147483648 "
     "2147483647,2147483647,2147483647--2147483648,-2147483648,-2147483648 0 784 0:0:0:0"},
    {"empty blocks", [](CDensityField& o) { FillEvery(o, [](uint32_t, uint32_t) { return TDensity(0); }); },
     "54184c6af9b0429db14b38860b2cd802d41c5d76",
     "b2ae70d3a54c35b3fb9b518ce722dcb53be2dbbe 0,0,0-256,256,256 "
     "2147483647,2147483647,2147483647--2147483648,-2147483648,-2147483648 "
     "2147483647,2147483647,2147483647--2147483648,-2147483648,-2147483648 0 784 0:0:0:0"},
    {"solid blocks",
     [](CDensityField& o) { FillEvery(o, [](uint32_t, uint32_t) { return TDensity(65535); }); },
     "e9e0a1e4890e17324110941425a4ff7f8ddb1d52",
     "c8d51bec91a2e225576daf552f836a7b81389686 0,0,0-256,256,256 0,0,0-256,256,256 0,0,0-256,256,256 "
     "16777216 784 0:0:0:65535"},
    {"constant grains",
     [](CDensityField& o) { FillEvery(o, [](uint32_t g, uint32_t) { return TDensity(g * 7); }); },
     "103fa4ef35306b3c1229c4404a3c58c455a80345",
     "9250a8a32c3190d6502246d290aa2f55196216de 0,0,0-256,256,256 0,0,0-256,256,256 "
     "2147483647,2147483647,2147483647--2147483648,-2147483648,-2147483648 0 197392 1:0:0:14332"},
    {"shell",
     [](CDensityField& o)
     {
         o.Sphere(TY3Vector<float>(128, 120, 136), 100, true, false);
         o.Sphere(TY3Vector<float>(128, 120, 136), 80, false, false);
     },
     "2ac1c4a72db3c2ac5785f8ece60057a507373f35",
     "47643325569eb69177922ea9be5f190f9fa4c9d6 0,0,0-256,256,256 27,19,35-229,221,237 28,20,36-228,220,236 "
     "2044464 9159440 1:1094:2371245:7984"},
};
} // namespace

TEST_F(StoredBytes, LoadGivesTheSameVoxelsForEachKindOfBrick)
{
    for (const SStoredCase& oCase : s_aStoredCases)
    {
        SCOPED_TRACE(oCase.pszName);
        auto po =
            std::make_unique<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
        po->Clear(0);
        oCase.pfnFill(*po);
        const QString strPath = strSave(*po);
        EXPECT_EQ(
            oCase.pszStored,
            TestSupport::strPythonOutput(QString::fromLatin1(s_szStoredDigest), {strPath}).toStdString());
        std::shared_ptr<CDensityField> poLoaded = poLoad(strPath);
        ASSERT_TRUE(poLoaded);
        EXPECT_EQ(oCase.pszLoaded, strSimplified(*poLoaded).toStdString());
    }
}

// More bricks than the pool has threads, of every kind, so that the workers and the caller
// share them out: saved by the caller and on a pool worker (where the bricks are written one
// after another, in order), the archive holds the same bricks, and they load as saved.
TEST_F(StoredBytes, BricksSharedOutOverThePoolAreStoredAsInOrder)
{
    auto po =
        std::make_unique<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {768, 768, 512}), CVoxelSize(1.0f));
    po->Clear(0);
    po->Sphere(TY3Vector<float>(300, 400, 250), 180, true, false);
    po->Sphere(TY3Vector<float>(600, 150, 400), 90, true, false);
    std::mt19937 oRandom(18);
    for (uint32_t n : {4u, 13u})
    {
        CDensityField::CBrick& oBrick = GridSeams::SDensity::oBrick(*po, n);
        ASSERT_TRUE(GridSeams::SDensity::bAllocate(oBrick));
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; g += 1 + oRandom() % 61)
        {
            CDensityField::CGrain& oGrain = GridSeams::SDensity::oGrain(oBrick, g);
            ASSERT_TRUE(GridSeams::SDensity::bAllocate(oGrain, true));
            for (uint32_t v = 0; v < CDensityField::nGrainVoxels; v += 1 + oRandom() % 3)
                GridSeams::SDensity::ptBlock(oGrain)[v] = (unsigned short)oRandom();
            GridSeams::SDensity::InvalidateStatistics(oGrain);
        }
        GridSeams::SDensity::InvalidateStatistics(oBrick);
    }
    ASSERT_EQ(18u, po->nBricks());
    const std::string strOnCaller =
        TestSupport::strPythonOutput(QString::fromLatin1(s_szStoredDigest), {strSave(*po)}).toStdString();
    QString strPath;
    YThreadPool::poGlobal()->AddWork([&] { strPath = strSave(*po); });
    YThreadPool::poGlobal()->WaitForWork(false);
    const std::string strOnWorker =
        TestSupport::strPythonOutput(QString::fromLatin1(s_szStoredDigest), {strPath}).toStdString();
    EXPECT_EQ("e6a915c99a4bd19f87543c75b31aa4d938f57b94", strOnCaller);
    EXPECT_EQ(strOnCaller, strOnWorker);
    std::shared_ptr<CDensityField> poLoaded = poLoad(strPath);
    ASSERT_TRUE(poLoaded);
    EXPECT_EQ(po->strContentHash().toStdString(), poLoaded->strContentHash().toStdString());
}
