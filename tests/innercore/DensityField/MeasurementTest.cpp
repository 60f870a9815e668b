/*
 * Checks a voxel field's volume, areas, centre, solid count, bounding boxes, interpolated reads
 * and content hash against slow, direct calculations. The brute-force helpers visit voxels one at
 * a time and know nothing of brick or grain storage, so a disagreement points at the field's own
 * shortcuts. A typical test clears a field, writes content through drawing calls, single-voxel
 * writes or the storage seams, runs Simplify, then compares. The hash test also changes the thread
 * count of the process-wide pool and puts it back.
 */
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldProperties.h"
#include "Math/Matrix44.h"
#include "VoxelDrawing/VoxelFactories.h"
#include "support/GridSeams.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <climits>
#include <cmath>
#include <random>

using namespace Kv;

namespace
{
// Brute-force figures over a box of voxels that holds every inside voxel.
struct SReference
{
    // nSurface counts voxels with at least one exposed face, nFaces the exposed faces themselves:
    // a lone inside voxel adds 1 and 6. adCentre is a running sum until the end of oReference,
    // then a mean in voxel units.
    int64_t nInside = 0, nSurface = 0, nFaces = 0, nColumns = 0;
    double adCentre[3] = {0, 0, 0};
};

// The box is half-open, and neighbour reads go one voxel beyond it. When it equals the data window
// those reads leave the window, so the border value decides whether edge voxels have exposed
// faces.
SReference oReference(const CDensityField& f, const TYIntegerBox<int>& o)
{
    SReference r;
    const int w = o.vecMax.x - o.vecMin.x, h = o.vecMax.y - o.vecMin.y;
    std::vector<char> abColumn(size_t(w) * h, 0);
    for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
        for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
            for (int x = o.vecMin.x; x < o.vecMax.x; ++x)
            {
                const TY3IntVector<int> p(x, y, z);
                // 0x8000 itself counts as inside, 0x7FFF does not.
                if (f.tGetValueUnsafe(p) < 0x8000)
                    continue;
                ++r.nInside;
                r.adCentre[0] += x + 0.5;
                r.adCentre[1] += y + 0.5;
                r.adCentre[2] += z + 0.5;
                // Columns run along z, so the flag is indexed by x and y alone. Setting it again
                // for another voxel in the column changes nothing, which makes the later sum a
                // count of distinct columns.
                abColumn[size_t(x - o.vecMin.x) + size_t(w) * (y - o.vecMin.y)] = 1;
                int nFaces = 0;
                for (int a = 0; a < 3; ++a)
                    for (int d = -1; d <= 1; d += 2)
                    {
                        TY3IntVector<int> q = p;
                        q[a] += d;
                        nFaces += f.tGetValueUnsafe(q) < 0x8000;
                    }
                r.nFaces += nFaces;
                r.nSurface += nFaces != 0;
            }
    for (char b : abColumn)
        r.nColumns += b;
    // With no inside voxel this is 0.0 / 0.0, a NaN that EXPECT_NEAR rejects, so ExpectMatches
    // needs a field with some content.
    for (double& d : r.adCentre)
        d /= double(r.nInside);
    return r;
}

// Converts the counts to units before comparing. The factors 0.001 and 0.01 are the cube and
// square of 0.1, so volume and areas come out in a length unit ten times that of the voxel size.
void ExpectMatches(const CDensityField& f, const TYIntegerBox<int>& o)
{
    const SReference r = oReference(f, o);
    auto po = f.oCalculateProperties(nullptr);
    ASSERT_TRUE(po);
    const double s = f.oVoxelSize().m_fVoxelSize;
    EXPECT_NEAR(double(r.nInside) * s * s * s * 0.001, po->dVolume(), 1e-9 * (1 + po->dVolume()));
    // The area is one squared voxel side for each surface voxel, however many of its faces are
    // exposed; the faces are compared separately as an exact count.
    EXPECT_NEAR(double(r.nSurface) * s * s * 0.01, po->dIsosurfaceArea(), 1e-9 * (1 + po->dIsosurfaceArea()));
    EXPECT_NEAR(double(r.nColumns) * s * s * 0.01, po->dFootprintArea(), 1e-9 * (1 + po->dFootprintArea()));
    EXPECT_EQ(r.nFaces, po->m_nBoundaryFaces);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(r.adCentre[a] * s, po->vecCenterOfMass()[a], 1e-6);
}

// The digest scheme spelt out: grain digests of 4096 little-endian values, brick digests
// of the grain digests, the field digest of the brick digests.
QString strReferenceHash(CDensityField& f)
{
    // Simplify works on the caller's field, hence the non-const reference, and the window is read
    // only afterwards.
    f.Simplify(nullptr, true);
    const TYIntegerBox<int> w = f.oDataWindow();
    QCryptographicHash oField(QCryptographicHash::Sha1);
    // Bricks go into the field digest with x running fastest, then y, then z. Another order would
    // give a different digest for the same voxels.
    for (int bz = w.vecMin.z; bz < w.vecMax.z; bz += 256)
        for (int by = w.vecMin.y; by < w.vecMax.y; by += 256)
            for (int bx = w.vecMin.x; bx < w.vecMax.x; bx += 256)
            {
                QCryptographicHash oBrick(QCryptographicHash::Sha1);
                std::vector<unsigned short> at(4096);
                for (int g = 0; g < 4096; ++g)
                {
                    // A grain number packs its position in four bits per axis, x lowest. Grain 273
                    // is 1 + 16 + 256, so it starts 16 voxels along each axis from the brick's
                    // corner.
                    const int gx = bx + 16 * (g & 15), gy = by + 16 * ((g >> 4) & 15),
                              gz = bz + 16 * (g >> 8);
                    for (int v = 0; v < 4096; ++v)
                        at[size_t(v)] = f.tGetValueUnsafe(
                            TY3IntVector<int>(gx + (v & 15), gy + ((v >> 4) & 15), gz + (v >> 8)));
                    // The 4096 values are hashed as 8192 raw bytes in memory order, which is
                    // little-endian only on a little-endian host. What enters the brick digest is
                    // the 20-byte binary result, not its hex text.
                    oBrick.addData(
                        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(at.data()), 8192),
                                                 QCryptographicHash::Sha1));
                }
                oField.addData(oBrick.result());
            }
    return QString::fromLatin1(oField.result().toHex());
}
} // namespace

TEST(FieldMeasurements, ConstantBrickAgainstItsBorders)
{
    const float s = 0.5f;
    for (unsigned short tBorder : {0, 65535})
    {
        // CVoxelSize takes voxels per unit, so 1 / s = 2 gives a voxel side of 0.5.
        CDensityField f(TYIntegerBox<int>({256, 0, 0}, {512, 256, 256}), CVoxelSize(1 / s));
        f.Clear(65535);
        f.SetBorderValue(tBorder);
        auto po = f.oCalculateProperties(nullptr);
        ASSERT_TRUE(po);
        EXPECT_DOUBLE_EQ(16777216.0 * s * s * s * 0.001, po->dVolume());
        EXPECT_DOUBLE_EQ(65536.0 * s * s * 0.01, po->dFootprintArea());
        // Centre of the voxel centres, no extra half voxel.
        EXPECT_DOUBLE_EQ((256 + 128) * s, po->vecCenterOfMass().x);
        EXPECT_DOUBLE_EQ(128 * s, po->vecCenterOfMass().z);
        // Voxels in the outermost layer: 16777216 - 16387064 = 390152. This is less than the
        // 393216 exposed faces because edge and corner voxels have two or three faces but count
        // once. A full border covers them all and both figures drop to zero.
        const double dShell = 256.0 * 256 * 256 - 254.0 * 254 * 254;
        EXPECT_DOUBLE_EQ(tBorder ? 0.0 : dShell * s * s * 0.01, po->dIsosurfaceArea());
        EXPECT_EQ(tBorder ? 0 : 6 * 65536, po->m_nBoundaryFaces);
    }
}

TEST(FieldMeasurements, MixedGrainsAgainstBruteForce)
{
    CDensityField f(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(4.0f));
    f.Clear(0);
    CDensityField::CBrick& oBrick = GridSeams::SDensity::oBrick(f, 0);
    // Single grains can be set once the brick has its grain array. By the four-bit packing, grain
    // 17 lies at (1, 1, 0), 258 at (2, 0, 1) and 546 at (2, 2, 2); grain 17 gets the lowest value
    // that still counts as inside.
    ASSERT_TRUE(GridSeams::SDensity::bAllocate(oBrick));
    // Constant inside grains next to empty ones, to data grains and to the window's edge.
    for (uint32_t g : {0u, 1u, 17u, 256u + 2u, 512u + 34u})
        GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oGrain(oBrick, g),
                                                g == 17 ? 0x8000 : 65535);
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oGrain(oBrick, 3),
                                            0x7FFF); // occupied but outside
    std::mt19937 oRandom(11);
    // y starts at 16, so these writes leave grains 0, 1, 3 and 258 uniform while cutting into 17
    // and 546. Repeated positions do no harm, since the reference reads the finished field.
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE(
            f.bSetValue(TY3IntVector<int>(int(oRandom() % 64), 16 + int(oRandom() % 40), int(oRandom() % 50)),
                        (unsigned short)(oRandom() % 2 ? 0x9000 : 0x1000)));
    ASSERT_TRUE(f.Sphere(TY3Vector<float>(12, 12, 12), 4, true, false));
    f.Simplify(nullptr, false);
    ExpectMatches(f, TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}));
    // 40000 is above the threshold, so faces on the window's edge, such as those of grain 0, are
    // no longer exposed. Volume and footprint stay the same.
    f.SetBorderValue(40000);
    ExpectMatches(f, TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}));
}

TEST(FieldMeasurements, EmptyFieldAndSolids)
{
    CDensityField f(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    // 100 is occupied but below the threshold: the field holds values and still has no inside
    // voxel.
    f.Clear(100);
    auto po = f.oCalculateProperties(nullptr);
    ASSERT_TRUE(po);
    EXPECT_EQ(0.0, po->dVolume());
    EXPECT_EQ(0, po->m_nBoundaryFaces);
    // No inside voxel means no centre, reported as NaN and not as the origin.
    EXPECT_TRUE(std::isnan(po->vecCenterOfMass().x));
    EXPECT_EQ(0, f.lnNumberOfSolids(0));

    // Two cubes meeting at an edge, a third meeting one at a corner, one apart.
    ASSERT_TRUE(f.AxisAlignedBox(TYIntegerBox<int>({10, 10, 10}, {20, 20, 20}), BOOLEAN_UNION, false));
    ASSERT_TRUE(f.AxisAlignedBox(TYIntegerBox<int>({20, 20, 10}, {30, 30, 20}), BOOLEAN_UNION, false));
    ASSERT_TRUE(f.AxisAlignedBox(TYIntegerBox<int>({30, 30, 20}, {32, 32, 22}), BOOLEAN_UNION, false));
    ASSERT_TRUE(f.AxisAlignedBox(TYIntegerBox<int>({100, 100, 100}, {103, 103, 103}), BOOLEAN_UNION, false));
    f.Simplify(nullptr, false);
    // The cubes hold 1000, 1000, 8 and 27 voxels. Four solids means that touching at an edge or
    // corner does not join them; only shared faces do.
    EXPECT_EQ(4, f.lnNumberOfSolids(0));
    // A solid exactly at the threshold does not count; one voxel more does.
    EXPECT_EQ(3, f.lnNumberOfSolids(8));
    EXPECT_EQ(2, f.lnNumberOfSolids(27));
    // The threshold is not rounded up to 27, so the solid of 27 voxels still counts. At voxel size
    // 1 a voxel count and a volume are the same number, so these checks don't tell the two apart.
    EXPECT_EQ(3, f.lnNumberOfSolids(26.4f));
    EXPECT_EQ(0, f.lnNumberOfSolids(1000));
}

TEST(FieldMeasurements, BoxesInUnits)
{
    CDensityField f(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(2.0f));
    f.Clear(0);
    f.Simplify(nullptr, false);
    const TYAxisAlignedBox<float> oEmpty = f.oUnitBoundingBox();
    // An empty box is inverted, minimum above maximum, and the scaling to units keeps it so. Code
    // using it has to test for that before taking a size.
    EXPECT_EQ(float(INT_MAX) * 0.5f, oEmpty.vecMin.x);
    EXPECT_EQ(float(INT_MIN) * 0.5f, oEmpty.vecMax.x);
    ASSERT_TRUE(f.AxisAlignedBox(TYIntegerBox<int>({10, 20, 30}, {40, 50, 60}), BOOLEAN_UNION, false));
    f.Simplify(nullptr, false);
    EXPECT_EQ(TY3Vector<float>(5, 10, 15), f.oUnitBoundingBox().vecMin);
    // This box covers all occupied voxels and so starts 2 voxels before the inside box: (8, 18,
    // 28) * 0.5 = (4, 9, 14).
    EXPECT_EQ(TY3Vector<float>(4, 9, 14), f.oBoundingBoxInUnits().vecMin);
    // The occupied box (the ramp reaches 2 voxels out) turned once about Z, then moved.
    EXPECT_EQ(TYIntegerBox<int>({-50, 9, 29}, {-16, 43, 63}), f.oRotatedBoundingBox({1, 1, 1}, 1));
    // The turn maps voxel index (x, y) to (-y, x). Indices y = 0..255 become x = -255..0, and the
    // window then grows outwards to whole bricks, -256 to 256.
    EXPECT_EQ(TYIntegerBox<int>({-256, 0, 0}, {256, 256, 256}), f.oRotatedDataWindow({0, 0, 0}, 1));

    // The identity: the inside voxels widened by half a voxel; a translation moves it.
    TY44Matrix<float> mat;
    TYAxisAlignedBox<float> o = f.oTransformedBoundingBox(mat);
    EXPECT_NEAR(5.0f, o.vecMin.x, 1e-4);
    EXPECT_NEAR(20.0f, o.vecMax.x, 1e-4);
    mat.Translate(TY3Vector<float>(1, 2, 3));
    o = f.oTransformedBoundingBox(mat);
    // Inside voxels start at z = 30, which is 15 units, plus 3 from the translation; the far side
    // is 60 * 0.5 + 3 = 33.
    EXPECT_NEAR(18.0f, o.vecMin.z, 1e-4);
    EXPECT_NEAR(33.0f, o.vecMax.z, 1e-4);
}

TEST(FieldMeasurements, TrilinearReads)
{
    CDensityField f(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    f.Clear(0);
    std::mt19937 oRandom(3);
    for (int z = 10; z < 40; ++z)
        for (int y = 10; y < 40; ++y)
            for (int x = 10; x < 40; ++x)
                ASSERT_TRUE(f.bSetValue(TY3IntVector<int>(x, y, z), (unsigned short)oRandom()));
    f.Simplify(nullptr, false);
    // Whole coordinates return the stored voxel unchanged, so for these reads a voxel's value sits
    // at its index and not half a voxel further.
    EXPECT_EQ(f.tGetValue({17, 18, 19}), f.fGetValue(TY3Vector<float>(17, 18, 19), false, false, false));
    for (int i = 0; i < 2000; ++i)
    {
        // Samples span 8 to 41.99 while the noise fills 10 to 39, so some cells straddle the
        // block's edge or lie in the empty surroundings.
        const TY3Vector<float> p(8 + float(oRandom() % 3400) / 100, 8 + float(oRandom() % 3400) / 100,
                                 8 + float(oRandom() % 3400) / 100);
        const int x0 = int(std::floor(p.x)), y0 = int(std::floor(p.y)), z0 = int(std::floor(p.z));
        const double fx = p.x - x0, fy = p.y - y0, fz = p.z - z0;
        double d = 0;
        // The bits of k pick the cell corner: bit 0 for x, bit 1 for y, bit 2 for z. For k = 5 the
        // corner is (x0 + 1, y0, z0 + 1) with weight fx * (1 - fy) * fz.
        for (int k = 0; k < 8; ++k)
            d += f.tGetValue({x0 + (k & 1), y0 + ((k >> 1) & 1), z0 + (k >> 2)}) * ((k & 1) ? fx : 1 - fx) *
                 (((k >> 1) & 1) ? fy : 1 - fy) * ((k >> 2) ? fz : 1 - fz);
        const int iFast = f.fGetValue(p, false, false, false);
        ASSERT_NEAR(d, iFast, 3.0);
        ASSERT_EQ(iFast, f.iTrilinearValue(p, false, false, false));
    }
    // One period away along a wrapped axis gives the same value.
    const TYIntegerBox<int> oWrap({10, 10, 10}, {40, 40, 40});
    // The box is 30 voxels wide, so 42.25 wraps to 12.25. These fractions are exact in binary,
    // which allows an exact comparison.
    EXPECT_EQ(f.fGetValue(TY3Vector<float>(12.25f, 20.5f, 30.75f), true, false, false, &oWrap),
              f.fGetValue(TY3Vector<float>(42.25f, 20.5f, 30.75f), true, false, false, &oWrap));
    // The upper neighbour of 39.5 is 40, the excluded end of the box, so this read crosses the
    // wrap seam. The two read functions must agree there.
    EXPECT_EQ(f.fGetValue(TY3Vector<float>(39.5f, 20, 20), true, false, false, &oWrap),
              f.iTrilinearValue(TY3Vector<float>(39.5f, 20, 20), true, false, false, &oWrap));
}

TEST(FieldHash, MatchesTheDigestSchemeForAnyStorage)
{
    // Two bricks: content in both, a constant brick-sized block, allocated uniform grains.
    CDensityField f(TYIntegerBox<int>({0, 0, 0}, {512, 256, 256}), CVoxelSize(1.0f));
    f.Clear(0);
    // The centre lies on the border between the bricks at x = 256, so each brick gets half of the
    // sphere.
    ASSERT_TRUE(f.Sphere(TY3Vector<float>(256, 100, 100), 30, true, false));
    const QString strHash = f.strContentHash();
    EXPECT_EQ(strReferenceHash(f), strHash);
    EXPECT_EQ(40, strHash.size());

    // A copy whose uniform grains hold blocks hashes the same.
    CDensityField oCopy(f);
    for (uint32_t n = 0; n < oCopy.nBricks(); ++n)
    {
        CDensityField::CBrick& b = GridSeams::SDensity::oBrick(oCopy, n);
        ASSERT_TRUE(GridSeams::SDensity::bAllocate(b));
        // A step of 7 mixes grains that own a block with grains left as they were, and storage
        // must not show in the hash.
        for (uint32_t g = 0; g < 4096; g += 7)
            ASSERT_TRUE(GridSeams::SDensity::bAllocate(GridSeams::SDensity::oGrain(b, g), true));
        b.SetFlagsForTest(b.bChanged(), true); // keep the blocks up to the hash's own Simplify
    }
    EXPECT_EQ(strHash, oCopy.strContentHash());

    // Any split of the work gives the same text.
    YThreadPool* poPool = YThreadPool::poGlobal();
    // The pool is shared by the whole process, so the old count is restored below. A mismatch
    // inside the loop is reported without leaving the test, so the restore still runs.
    const unsigned nOld = poPool->nThreadCount();
    for (unsigned n : {2u, 3u, 7u})
    {
        poPool->SetThreadCount(n);
        CDensityField oAgain(f);
        EXPECT_EQ(strHash, oAgain.strContentHash()) << n;
    }
    poPool->SetThreadCount(nOld);

    // Moving by whole bricks, the voxel size and the border value leave it; a voxel changes it.
    CDensityField oMoved(TYIntegerBox<int>({-256, 256, 512}, {256, 512, 768}), CVoxelSize(7.0f));
    oMoved.Clear(0);
    oMoved.SetBorderValue(999);
    const TYIntegerBox<int> oBox = f.oBoundingBox();
    // Each component is a multiple of 256, so every voxel keeps its place within its brick and the
    // bricks keep their order. A shift by part of a brick would regroup the values and change the
    // digests.
    const TY3IntVector<int> vecShift(-256, 256, 512);
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                ASSERT_TRUE(oMoved.bSetValue(TY3IntVector<int>(x, y, z) + vecShift, f.tGetValue({x, y, z})));
    EXPECT_EQ(strHash, oMoved.strContentHash());
    // The voxel lies outside the sphere and 1 is far below the threshold: the hash follows stored
    // values, not just the shape.
    ASSERT_TRUE(f.bSetValue({300, 100, 100}, 1));
    EXPECT_NE(strHash, f.strContentHash());
}

// The drawn solids' figures: surface voxels, faces, columns and centre as brute force
// counts them.
TEST(FieldMeasurements, DrawnSolidsAgainstBruteForce)
{
    const CVoxelSize vs(1.0f);
    std::shared_ptr<CDensityField> apo[] = {oCreateCylinder(12, 30, vs), oCreateTorus(20, 6, vs),
                                            oCreateDrillHole(10, 15, 60, vs), oCreateCube(7, 9, 11, vs)};
    for (const auto& po : apo)
    {
        ASSERT_TRUE(po);
        TYIntegerBox<int> o = po->oIsoBoundingBox();
        // The spare layer lets the reference count inside voxels lying just beyond the reported
        // box, which would otherwise go unnoticed here.
        o.vecMin -= TY3IntVector<int>(1, 1, 1);
        o.vecMax += TY3IntVector<int>(1, 1, 1);
        ExpectMatches(*po, o);
    }
}
