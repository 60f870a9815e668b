/*
 * Exports built textures as zip archives and has Python's zipfile read them back, so that the
 * writer is not checked by its own code. The reader prints the header in hex and a hash for each
 * buffer, which are compared with a header assembled here and with the texture's memory. Further
 * tests cover the splitting of buffers into parts, failed exports that must keep an existing file,
 * and the repeatability of random colours. A texture has to be built before bWriteZipped accepts
 * it.
 */
#include "TextureFields.h"

#include "../../support/ZipCheck.h"
#include "Concurrency/ThreadPool.h"
#include "Runtime/Error.h"
#include "VolumeTexture/3DTexture.h"
#include "VolumeTexture/ZippedDensityTexture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

using Kv::C3DTexture;

namespace
{

// Python's zipfile: the header entry in hex, then per buffer kind the number of its parts,
// their sizes and a SHA-1 of their concatenation in part order.
const char* const szZippedTextureReader = R"(
import hashlib, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
names = z.namelist()
print(z.read('data').hex())
for kind in ('density', 'density_map', 'color', 'color_map'):
    parts = sorted((int(re.fullmatch(kind + r'/dat_(\d+)', n).group(1)), n) for n in names
                   if re.fullmatch(kind + r'/dat_\d+', n))
    assert [p[0] for p in parts] == list(range(len(parts)))
    data = b''.join(z.read(n) for _, n in parts)
    sizes = ','.join(str(len(z.read(n))) for _, n in parts)
    print(kind, len(parts), sizes, hashlib.sha1(data).hexdigest() if parts else '-')
print(len(names))
)";

QByteArray baFloat(float f)
{
    uint32_t n;
    std::memcpy(&n, &f, 4);
    QByteArray ba;
    for (int i = 0; i < 4; ++i)
        ba.append(char((n >> (8 * i)) & 255));
    return ba;
}
QByteArray baU32(uint32_t n)
{
    // The integer only travels as a float's bits and is not converted, so 1 is written as 01 00 00
    // 00.
    return baFloat(std::bit_cast<float>(n));
}
QByteArray baVec(const TY3Vector<float>& v)
{
    return baFloat(v.x) + baFloat(v.y) + baFloat(v.z);
}
QByteArray baSize(const TY3IntVector<int>& v)
{
    return baU32(uint32_t(v.x)) + baU32(uint32_t(v.y)) + baU32(uint32_t(v.z));
}

// The header as the format lays it out, from the texture's own fields.
QByteArray baExpectedHeader(const C3DTexture& t)
{
    const auto& o = t.m_oConstants;
    // A buffer's pointer decides whether its section is present, and the same four values set the
    // flag bits, so flags and sections cannot disagree.
    const bool bMap = t.m_pnDensityMap, bColor = t.m_pbColorTexels, bColorMap = t.m_pnColorMap;
    QByteArray ba;
    // A 5-bit texture with both maps and colour gives 1 + 2 + 4 + 8 + 16 + 32 = 63; a 4-bit dense
    // one with dense colour gives 1 + 4 + 16 = 21.
    ba.append(char(1 | (bMap ? 2 : 0) | (bColor ? 4 : 0) | (bColorMap ? 8 : 0) | (t.m_nPrecision < 8 ? 16 : 0) |
                   (t.m_nPrecision == 5 ? 32 : 0)));
    // The scale is present only below 8 bits and moves everything after it by four bytes, so a
    // reader has to look at the flags first.
    if (t.m_nPrecision < 8)
        ba += baFloat(o.fDensityXCoordPostScale);
    ba += baVec(o.vec3DensityHalfTexelSize) + baVec(o.vec3DensityModelScale) + baVec(o.vec3DensityModelOffset);
    ba += baSize(t.m_vecDensityStorageSize) + baSize(t.m_vecDensitySize) + baSize(t.m_vecDensityBoxMin);
    ba += baFloat(t.m_fDensityVoxelsPerUnit);
    if (bMap)
        ba += baVec(o.vec3DensityBConvScale) + baVec(o.vec3DensityBConvOffset) + baVec(o.vec3DensityPosScale) +
              baVec(o.vec3DensityBlockCount) + baVec(o.vec3RcpDensityBlockCount) + baFloat(o.fDiscardLevel) +
              baSize(t.m_vecDensityMapSize);
    // The sections carry no tags, so their order is part of the format. The colour map's values
    // sit inside the colour section, and the palette, three bytes for each of 256 indices, closes
    // it with or without a map.
    if (bColor)
    {
        ba += baVec(o.vec3Den2ColScale) + baVec(o.vec3Den2ColOffset) + baVec(o.vec3ColorTexSize) +
              baVec(o.vec3RcpColorTexSize) + baSize(t.m_vecColorTexSize);
        if (bColorMap)
            ba += baVec(o.vec3ColorBlockCount) + baVec(o.vec3RcpColorBlockCount) + baVec(o.vec3ColorBConvOffset) +
                  baVec(o.vec3ColorBConvScale) + baVec(o.vec3ColorPosScale) + baSize(t.m_vecColorMapSize);
        ba.append(reinterpret_cast<const char*>(t.m_poWorkColorField->m_aucPalette), 768);
    }
    return ba;
}

QString strSha1(const void* p, uint64_t n)
{
    // The dash matches what the Python script prints for a buffer without parts.
    if (n == 0)
        return QStringLiteral("-");
    // fromRawData does not copy, so the buffer must stay valid until the hash is done, and the
    // cast to int limits it to sizes below 2 GiB.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromRawData(static_cast<const char*>(p), int(n)), QCryptographicHash::Sha1)
            .toHex());
}

} // namespace

TEST(ZippedVolumeTexture, ArchiveReadBackByAnIndependentReader)
{
    QTemporaryDir oDir;
    auto poDensity = TextureFields::poSphereShell(0, 0, 0, 60, 6);
    auto poColor = TextureFields::poPaintedColors({{-40, -40, -40}, {20, 30, 40}});
    struct SCase
    {
        uint32_t nPrecision;
        bool bColor;
        uint32_t eForced;
    };
    for (const SCase& c : {SCase{8, false, 0}, SCase{5, false, 0}, SCase{8, true, 0}, SCase{5, true, 0},
                           SCase{4, true, C3DTexture::nDenseConfig}})
    {
        SCOPED_TRACE(c.nPrecision * 10 + c.bColor);
        C3DTexture t;
        t.m_poDensityField = poDensity;
        if (c.bColor)
            t.m_poColorField = poColor;
        t.m_eForcedDensityConfig = c.eForced;
        t.m_iState = 1;
        ASSERT_TRUE(t.bBuild(2048, c.nPrecision, 0, 0));
        // Each case writes to the same path, so from the second one on the export also replaces an
        // existing archive.
        const QString strPath = oDir.filePath(QStringLiteral("texture.zip"));
        ASSERT_TRUE(t.bWriteZipped(strPath)) << strYLastError(false).toStdString();
        const QStringList astr = TestSupport::strPythonOutput(szZippedTextureReader, {strPath}).split('\n');
        // The lines are the header, the four buffer kinds and the number of entries; fnKind takes
        // its line by index, so the order must match the script's loop.
        ASSERT_EQ(6, astr.size()) << astr.join('\n').toStdString();
        const QByteArray baHeader = baExpectedHeader(t);
        EXPECT_EQ(QString::fromLatin1(baHeader.toHex()), astr[0]);
        // The expected header takes its flags from the texture's own precision. These two checks
        // compare them with the precision that was asked for.
        EXPECT_EQ(c.nPrecision < 8, bool(baHeader[0] & 16));
        EXPECT_EQ(c.nPrecision == 5, bool(baHeader[0] & 32));
        auto fnKind = [&](int i, const void* p, uint64_t n)
        {
            const QStringList astrKind = astr[i].split(' ');
            ASSERT_EQ(4, astrKind.size());
            // The number of parts depends on the threads of the global pool, so it is computed for
            // this machine instead of being written down as a constant.
            const auto aln = C3DTexture::alnZipParts(n, YThreadPool::poGlobal()->nThreadCount());
            EXPECT_EQ(QString::number(aln.size()), astrKind[1]) << astr[i].toStdString();
            EXPECT_EQ(strSha1(p, n), astrKind[3]) << astr[i].toStdString();
        };
        fnKind(1, t.m_pbDensityTexels, t.m_lnDensityBytes);
        // Map entries are 32-bit, hence four bytes for each; a missing map is passed as zero bytes
        // and expects no parts.
        fnKind(2, t.m_pnDensityMap, t.m_pnDensityMap ? t.m_nDensityMapCount * 4 : 0);
        fnKind(3, t.m_pbColorTexels, t.m_pbColorTexels ? t.m_lnColorBytes : 0);
        fnKind(4, t.m_pnColorMap, t.m_pnColorMap ? t.m_nColorMapCount * 4 : 0);
        EXPECT_EQ(c.bColor, t.m_pbColorTexels != nullptr);
        // Left to itself, the build is expected to choose a block atlas for this thin shell, so
        // only the forced dense case has no density map.
        EXPECT_EQ(c.eForced == 0, t.m_pnDensityMap != nullptr);
    }
}

TEST(ZippedVolumeTexture, PartsOfABuffer)
{
    struct SCase
    {
        uint64_t lnBytes;
        uint32_t nWorkers;
        std::vector<uint64_t> aln;
    };
    // Cuts fall on multiples of 32768 and the last part takes the rest. 100000 is three whole
    // units and 1696 bytes, four parts for four workers; five units for two workers split into 2
    // and 3. With fewer units than workers, as for 32769 bytes and three, the buffer stays in one
    // part.
    for (const SCase& c :
         {SCase{100000, 4, {32768, 32768, 32768, 1696}}, SCase{5 * 32768, 2, {2 * 32768, 3 * 32768}},
          SCase{32769, 2, {32768, 1}}, SCase{32769, 1, {32769}}, SCase{32769, 3, {32769}}, SCase{0, 4, {}}})
        EXPECT_EQ(c.aln, C3DTexture::alnZipParts(c.lnBytes, c.nWorkers)) << c.lnBytes << " " << c.nWorkers;
}

TEST(ZippedVolumeTexture, FailuresLeaveAnExistingFileUnchanged)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath(QStringLiteral("old.zip"));
    {
        // The inner scope closes the file, so its contents are on disk before the export touches
        // the path.
        QFile o(strPath);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("old contents");
    }
    // The file is opened anew on each call, and one that is gone or unreadable counts as changed,
    // so an export that removed it before failing would be noticed.
    auto fnUnchanged = [&]()
    {
        QFile o(strPath);
        return o.open(QIODevice::ReadOnly) && o.readAll() == QByteArray("old contents");
    };
    // A texture whose fields are attached but that was never built.
    C3DTexture t;
    t.m_poDensityField = TextureFields::poSphereShell(0, 0, 0, 10, 4);
    t.m_iState = 1;
    EXPECT_FALSE(t.bWriteZipped(strPath));
    EXPECT_TRUE(fnUnchanged());
    // A path that cannot be written.
    ASSERT_TRUE(t.bBuild(2048, 8, 0, 0));
    const QString strBad = oDir.filePath(QStringLiteral("missing/folder/t.zip"));
    EXPECT_FALSE(t.bWriteZipped(strBad));
    EXPECT_EQ(QStringLiteral("Error creating output file: ") + strBad, strYLastError(false));
    // Precisions the export refuses, and a field that cannot be built.
    EXPECT_FALSE(Kv::GenerateZippedDensityTexture(t.m_poDensityField, nullptr, 2048, 6, 0, strPath));
    // The message shows that the precision was the reason. The export after it has a valid
    // precision but a maximum size of 1, too small for the shell's grains, so that one fails in
    // the build.
    EXPECT_EQ(QStringLiteral("Error building texture - invalid precision"), strYLastError(false));
    EXPECT_FALSE(Kv::GenerateZippedDensityTexture(t.m_poDensityField, nullptr, 1, 8, 0, strPath));
    EXPECT_TRUE(fnUnchanged());
    // A good export replaces it.
    EXPECT_TRUE(Kv::GenerateZippedDensityTexture(t.m_poDensityField, nullptr, 2048, 8, 0, strPath));
    EXPECT_FALSE(fnUnchanged());
}

TEST(ZippedVolumeTexture, RandomColoursRepeatAndFollowTheSolid)
{
    auto po = TextureFields::poSphereShell(0, 0, 0, 20, 8);
    // No seed is passed in, so two calls on the same field must agree voxel for voxel.
    auto poA = Kv::poRandomColorField(*po);
    auto poB = Kv::poRandomColorField(*po);
    ASSERT_TRUE(poA && poB);
    uint64_t nDiffer = 0, nInsideColoured = 0, nInside = 0, nFarColoured = 0;
    // The solid ends 24 voxels from the centre (radius 20 plus half the wall of 8), and two more
    // for spreading colour make 26, so the range of 30 leaves a margin of voxels that must stay 0.
    for (int z = -30; z < 30; ++z)
        for (int y = -30; y < 30; ++y)
            for (int x = -30; x < 30; ++x)
            {
                const uint8_t a = poA->tGetValue({x, y, z});
                nDiffer += a != poB->tGetValue({x, y, z});
                // 0x8000 is half density, the level from which a voxel counts as inside the solid.
                if (po->tGetValue({x, y, z}) >= 0x8000)
                {
                    ++nInside;
                    // A zero byte in 256 leaves about 0.4 percent of the inside voxels without
                    // colour at first; the bound of 98 percent below allows five times that.
                    nInsideColoured += a != 0;
                }
                // Two voxels beyond the solid no colour arrives.
                bool bNear = false;
                // The search covers the 5 x 5 x 5 voxels around the point, corners included, and
                // stops in all three loops at the first inside voxel.
                for (int d = -2; d <= 2 && !bNear; ++d)
                    for (int e = -2; e <= 2 && !bNear; ++e)
                        for (int f = -2; f <= 2 && !bNear; ++f)
                            bNear = po->tGetValue({x + d, y + e, z + f}) >= 0x8000;
                nFarColoured += !bNear && a != 0;
            }
    EXPECT_EQ(0u, nDiffer);
    EXPECT_GT(nInside, 1000u);
    // A random byte is 0 one time in 256, and then a painted neighbour may fill it.
    EXPECT_GT(nInsideColoured, nInside * 98 / 100);
    EXPECT_EQ(0u, nFarColoured);
    EXPECT_FALSE(poA->m_oSecondBox.bIsEmpty());

    QTemporaryDir oDir;
    const QString strA = oDir.filePath(QStringLiteral("a.zip")), strB = oDir.filePath(QStringLiteral("b.zip"));
    ASSERT_TRUE(Kv::GenerateZippedDensityTextureWithRandomColor(po, 2048, 5, 0, strA));
    ASSERT_TRUE(Kv::GenerateZippedDensityTextureWithRandomColor(po, 2048, 5, 0, strB));
    // The archives are compared through the reader's output and not byte by byte, since zip
    // entries also carry a modification time that may differ between two exports.
    EXPECT_EQ(TestSupport::strPythonOutput(szZippedTextureReader, {strA}),
              TestSupport::strPythonOutput(szZippedTextureReader, {strB}));
    // One halving of both fields builds too.
    EXPECT_TRUE(Kv::GenerateZippedDensityTextureWithRandomColor(po, 2048, 8, 1, strA));
}
