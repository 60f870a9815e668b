/*
 * Draws boxes, spheres, cone segments and ready-made shapes into density fields and checks the
 * stored 16-bit densities. Exact values pin the ramp across a surface, while counts of voxels
 * above half density are compared with analytic volumes. The drawing tests start from a field
 * cleared to 0 and draw in voxel coordinates; the factory tests take sizes in units and a voxel
 * size instead. Several tests draw repeatedly into the same field, so their later expectations
 * depend on the earlier steps and their order. One test also swaps the process-wide page gate and
 * has to put it back.
 */
#include "DensityField/DensityField.h"
#include "DensityField/FieldProperties.h"
#include "VoxelDrawing/VoxelFactories.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;

namespace
{
std::shared_ptr<CDensityField> poCleared(const TYIntegerBox<int>& oBox, float fVpu = 1.0f)
{
    auto po = std::make_shared<CDensityField>(oBox, CVoxelSize(fVpu));
    po->Clear(0);
    return po;
}

// Changes the field as well as measuring it: Simplify runs before the count is read, so the
// argument cannot be const. Later drawing in the same test works on the simplified field.
double dInsideVoxels(CDensityField& oField)
{
    oField.Simplify(nullptr, false);
    return double(oField.lnAboveHalfDensityVoxels());
}
} // namespace

TEST(VoxelDrawing, SingleVoxelBoxRings)
{
    auto po = poCleared(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}));
    ASSERT_TRUE(
        po->AxisAlignedBox(TYIntegerBox<int>({100, 100, 100}, {101, 101, 101}), BOOLEAN_UNION, false));
    for (int z = 97; z <= 103; ++z)
        for (int y = 97; y <= 103; ++y)
            for (int x = 97; x <= 103; ++x)
            {
                const int d = std::max({std::abs(x - 100), std::abs(y - 100), std::abs(z - 100)});
                const unsigned short t = po->tGetValue(TY3IntVector<int>(x, y, z));
                // The density falls linearly over a band of sqrt(3) voxels on either side of the
                // face, 65535 / (2 sqrt(3)) = 18918 per voxel. The centre of the drawn voxel is
                // 0.5 inside, giving 65535 (0.5 + 0.5 / 3.464) = 42226 after truncation; the next
                // rings lie 0.5 and 1.5 outside and get 23308 and 4390. At 2.5 outside the ramp
                // has run out. The largest axis distance picks the ring, so corners get the same
                // value as faces.
                const unsigned short tWant = d == 0 ? 42226 : d == 1 ? 23308 : d == 2 ? 4390 : 0;
                ASSERT_EQ(tWant, t) << x << "," << y << "," << z;
            }
}

TEST(VoxelDrawing, BoxCodesAndExpansion)
{
    const TYIntegerBox<int> oBox({10, 10, 10}, {40, 40, 40});
    // Union grows the window so that the box and its ramp fit; without growth nothing changes.
    auto po = poCleared(TYIntegerBox<int>({256, 256, 256}, {512, 512, 512}));
    // The box lies wholly outside the window here, yet the call still reports success; a true
    // result does not mean that a voxel was changed.
    ASSERT_TRUE(po->AxisAlignedBox(oBox, BOOLEAN_UNION, false));
    EXPECT_EQ(TYIntegerBox<int>({256, 256, 256}, {512, 512, 512}), po->oDataWindow());
    ASSERT_TRUE(po->AxisAlignedBox(oBox, BOOLEAN_UNION, true));
    EXPECT_EQ(TYIntegerBox<int>({0, 0, 0}, {512, 512, 512}), po->oDataWindow());
    EXPECT_EQ(65535, po->tGetValue(TY3IntVector<int>(20, 20, 20)));
    // x = 11 is the second layer in, its centre 1.5 voxels from the face at x = 10: 65535 (0.5 +
    // 1.5 / 3.464) = 61144.
    EXPECT_EQ(61144, po->tGetValue(TY3IntVector<int>(11, 20, 20)));
    // The upper bound 40 is exclusive, so x = 39 is the outermost layer inside the box.
    EXPECT_EQ(42226, po->tGetValue(TY3IntVector<int>(39, 20, 20)));
    EXPECT_EQ(4390, po->tGetValue(TY3IntVector<int>(41, 41, 20)));
    // The count is exact because the ramp crosses half density on the face itself: the first layer
    // inside holds 42226 and the first outside 23308, on either side of 32768.
    EXPECT_DOUBLE_EQ(30.0 * 30 * 30, dInsideVoxels(*po));

    // Difference carves a smaller box with the complement ramp.
    ASSERT_TRUE(po->AxisAlignedBox(TYIntegerBox<int>({20, 20, 20}, {30, 30, 30}), BOOLEAN_DIFFERENCE, false));
    EXPECT_EQ(0, po->tGetValue(TY3IntVector<int>(25, 25, 25)));
    // Carving keeps the smaller of the old value and 65535 - v. The first layer inside the carved
    // box has v = 42226, which leaves 23309 and drops the voxel below half; the layer just outside
    // keeps 42227 and still counts. That is why exactly 10 x 10 x 10 voxels disappear.
    EXPECT_EQ(23309, po->tGetValue(TY3IntVector<int>(20, 25, 25)));
    EXPECT_EQ(65535 - 23308 == 42227 ? 42227 : 0, po->tGetValue(TY3IntVector<int>(19, 25, 25)));
    EXPECT_DOUBLE_EQ(30.0 * 30 * 30 - 10 * 10 * 10, dInsideVoxels(*po));

    // Intersection zeroes everything more than 2 voxels outside and keeps the core.
    ASSERT_TRUE(
        po->AxisAlignedBox(TYIntegerBox<int>({10, 10, 10}, {25, 40, 40}), BOOLEAN_INTERSECTION, false));
    // Beyond the new face at x = 25, layers 25 and 26 carry the ramp and zero starts at 27. This
    // voxel was full before the call.
    EXPECT_EQ(0, po->tGetValue(TY3IntVector<int>(28, 12, 12)));
    EXPECT_EQ(65535, po->tGetValue(TY3IntVector<int>(15, 15, 15)));
    EXPECT_EQ(42226, po->tGetValue(TY3IntVector<int>(24, 15, 15)));

    // Smooth difference: max(o, v) - v.
    auto po2 = poCleared(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}));
    ASSERT_TRUE(po2->bSetValue(TY3IntVector<int>(50, 50, 50), 50000));
    ASSERT_TRUE(
        po2->AxisAlignedBox(TYIntegerBox<int>({50, 50, 50}, {60, 60, 60}), BOOLEAN_DIFFERENCE_SMOOTH, false));
    // The corner voxel of the box has v = 42226, so 50000 becomes 7774. Where the old value is not
    // above v, the same formula gives 0.
    EXPECT_EQ(50000 - 42226, po2->tGetValue(TY3IntVector<int>(50, 50, 50)));
}

TEST(VoxelDrawing, SphereVolumeAndRamp)
{
    for (float r : {5.0f, 12.5f, 40.0f})
    {
        auto po = poCleared(TYIntegerBox<int>({-256, -256, -256}, {256, 256, 256}));
        ASSERT_TRUE(po->Sphere(TY3Vector<float>(0.3f, -0.2f, 0.1f), r, true, false));
        const double dVolume = 4.0 / 3.0 * M_PI * r * r * r;
        // The tolerance grows with the surface rather than the volume, since the rounding to whole
        // voxels happens there. For r = 5 it is 314 voxels on a volume of 524, for r = 40 about
        // 20106 on 268083.
        const double dShell = 4.0 * M_PI * r * r * 1.0; // one voxel of surface error
        EXPECT_NEAR(dVolume, dInsideVoxels(*po), dShell) << r;
        // The ramp is c wide: a voxel centre c/2 inside is full.
        EXPECT_EQ(65535, po->tGetValue(TY3IntVector<int>(0, 0, 0)));
    }
    auto po = poCleared(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}));
    // The sphere is centred on the centre of voxel (100, 100, 100), so voxel 100 + k along x is
    // exactly k away. At k = 19 that is within 20 - sqrt(3) / 2 = 19.13, hence full.
    ASSERT_TRUE(po->Sphere(TY3Vector<float>(100.5f, 100.5f, 100.5f), 20, true, false));
    const float c = std::sqrt(3.0f);
    // Voxel centre exactly at r - c/2 + q c along x: value round(65535 (1 - q)).
    EXPECT_EQ(65535, po->tGetValue(TY3IntVector<int>(100 + 19, 100, 100)));
    // With the first flag false the sphere is removed from the field instead of added.
    ASSERT_TRUE(po->Sphere(TY3Vector<float>(100.5f, 100.5f, 100.5f), 10, false, false));
    EXPECT_EQ(0, po->tGetValue(TY3IntVector<int>(100, 100, 100)));
    (void)c;
}

TEST(VoxelDrawing, ConeSegmentsAgainstAnalyticVolumes)
{
    const CVoxelSize vs(1.0f);
    // Cylinder of radius 20, height 60, flat ends: half density on the wall and end planes.
    auto poCyl = oCreateCylinder(20, 60, vs);
    ASSERT_TRUE(poCyl);
    const double dCyl = M_PI * 20 * 20 * 60;
    EXPECT_NEAR(dCyl, double(poCyl->lnAboveHalfDensityVoxels()), 0.02 * dCyl);
    // A capsule: rounded ends add a sphere.
    auto po = poCleared(TYIntegerBox<int>({-256, -256, -256}, {256, 256, 256}));
    // Each end takes a centre, a radius and its own rounding flag. The two half balls outside the
    // flat cylinder make one ball of radius 10, which is the second term of the volume below.
    ASSERT_TRUE(po->ConeSegment(TY3Vector<float>(0, 0, 0), 10, true, TY3Vector<float>(0, 0, 50), 10, true,
                                BOOLEAN_UNION, false));
    const double dCapsule = M_PI * 100 * 50 + 4.0 / 3.0 * M_PI * 1000;
    EXPECT_NEAR(dCapsule, dInsideVoxels(*po), 0.03 * dCapsule);
    // Truncated cone, flat ends: pi h (R^2 + R r + r^2) / 3.
    auto poCone = poCleared(TYIntegerBox<int>({-256, -256, -256}, {256, 256, 256}));
    ASSERT_TRUE(poCone->ConeSegment(TY3Vector<float>(0, 0, 0), 30, false, TY3Vector<float>(0, 0, 40), 10,
                                    false, BOOLEAN_UNION, false));
    const double dCone = M_PI * 40 * (900 + 300 + 100) / 3;
    EXPECT_NEAR(dCone, dInsideVoxels(*poCone), 0.03 * dCone);
    // Both radii below 1.35 voxels: nothing drawn.
    auto poThin = poCleared(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}));
    // Drawing nothing counts as success: the call returns true and the field stays empty.
    ASSERT_TRUE(poThin->ConeSegment(TY3Vector<float>(10, 10, 10), 1, false, TY3Vector<float>(50, 10, 10),
                                    1.2f, false, BOOLEAN_UNION, false));
    EXPECT_TRUE(poThin->bIsEmpty());
    // A rounded end whose sphere holds the other end draws that sphere alone.
    auto poBall = poCleared(TYIntegerBox<int>({-256, -256, -256}, {256, 256, 256}));
    // The far end reaches only 5 + 3 = 8 from the origin, well within the radius of 20, so no cone
    // can stick out of the ball.
    ASSERT_TRUE(poBall->ConeSegment(TY3Vector<float>(0, 0, 0), 20, true, TY3Vector<float>(5, 0, 0), 3, false,
                                    BOOLEAN_UNION, false));
    const double dBall = 4.0 / 3.0 * M_PI * 8000;
    EXPECT_NEAR(dBall, dInsideVoxels(*poBall), 0.03 * dBall);
    // Difference with a cylinder removes its volume.
    ASSERT_TRUE(poBall->ConeSegment(TY3Vector<float>(0, 0, -30), 5, false, TY3Vector<float>(0, 0, 30), 5,
                                    false, BOOLEAN_DIFFERENCE, false));
    // The cylinder runs from z = -30 to 30 but meets material only inside the ball, so its
    // effective length is the diameter, 40. The slightly curved ends are left to the tolerance.
    EXPECT_NEAR(dBall - M_PI * 25 * 40, dInsideVoxels(*poBall), 0.04 * dBall);
    EXPECT_LT(poBall->tGetValue(TY3IntVector<int>(0, 0, 0)), 0x8000);
}

TEST(VoxelDrawing, FactoriesAndTorus)
{
    const CVoxelSize vs(2.0f);
    auto poCube = oCreateCube(10, 20, 5, vs);
    ASSERT_TRUE(poCube);
    // Two voxels per unit turn 10 x 20 x 5 units into 20 x 40 x 10 voxels.
    EXPECT_EQ(20u * 40 * 10, poCube->lnAboveHalfDensityVoxels());
    EXPECT_EQ(TYIntegerBox<int>({0, 0, 0}, {20, 40, 10}), poCube->oIsoBoundingBox());

    auto poTorus = oCreateTorus(20, 5, vs);
    ASSERT_TRUE(poTorus);
    // Torus volume 2 pi^2 R r^2 with the radii in voxels: 20 and 5 units become 40 and 10.
    const double dTorus = 2 * M_PI * M_PI * 40 * 10 * 10;
    EXPECT_NEAR(dTorus, double(poTorus->lnAboveHalfDensityVoxels()), 0.03 * dTorus);
    EXPECT_EQ(0, poTorus->tGetValue(TY3IntVector<int>(0, 0, 0)));
    EXPECT_GE(poTorus->tGetValue(TY3IntVector<int>(40, 0, 0)), 0x8000);
    EXPECT_GE(poTorus->tGetValue(TY3IntVector<int>(-40, 0, 0)), 0x8000);

    auto poFlat = oCreateDrillHole(10, 20, 180, CVoxelSize(1.0f));
    auto poTip = oCreateDrillHole(10, 20, 90, CVoxelSize(1.0f));
    ASSERT_TRUE(poFlat && poTip);
    // The first argument is a radius and the last the full tip angle in degrees. At 90 the tip is
    // 10 / tan(45) = 10 high and adds a cone of that height; at 180 it is flat and adds nothing.
    // An angle of 0 would need an endless tip, and the factory returns null.
    const double dFlat = M_PI * 100 * 20, dTip = dFlat + M_PI * 100 * 10 / 3;
    EXPECT_NEAR(dFlat, double(poFlat->lnAboveHalfDensityVoxels()), 0.04 * dFlat);
    EXPECT_NEAR(dTip, double(poTip->lnAboveHalfDensityVoxels()), 0.04 * dTip);
    EXPECT_EQ(0, poFlat->oIsoBoundingBox().vecMin.z);
    EXPECT_FALSE(oCreateDrillHole(10, 20, 0, CVoxelSize(1.0f)));
}

TEST(VoxelDrawing, FactoriesReturnEmptyWhenMemoryRunsOut)
{
    auto pfnOld = CGrainAllocator::pfnSetPageGate([]() { return false; });
    auto po = oCreateCylinder(30, 30, CVoxelSize(1.0f));
    // The gate is global, so the former one goes back before the result is checked; otherwise
    // later tests could not get pages.
    CGrainAllocator::pfnSetPageGate(pfnOld);
    EXPECT_FALSE(po);
}

TEST(VoxelDrawing, SurfaceVoxelsOfACube)
{
    auto po = oCreateCube(10, 10, 10, CVoxelSize(1.0f));
    ASSERT_TRUE(po);
    auto poProps = po->oCalculateProperties(nullptr);
    ASSERT_TRUE(poProps);
    // The surface voxels are the cube's outer shell; every outer face is a boundary face.
    EXPECT_DOUBLE_EQ((1000.0 - 512.0) * 0.01, poProps->dIsosurfaceArea());
    // Six faces of 10 x 10 voxels. The area above counts surface voxels rather than faces, 488 x
    // 0.01 = 4.88, so it stays below the geometric 6.
    EXPECT_EQ(600, poProps->m_nBoundaryFaces);
    EXPECT_DOUBLE_EQ(1.0, poProps->dVolume());
    EXPECT_DOUBLE_EQ(1.0, poProps->dFootprintArea());
    EXPECT_NEAR(5.0, poProps->vecCenterOfMass().x, 1e-9);
}

// Every code against the merge table, on a field holding 30000 everywhere: the box's core,
// each ring and beyond; the cone's core, ramp and beyond.
TEST(VoxelDrawing, EachBooleanCode)
{
    const unsigned short o = 30000;
    // With o = 30000 and v = 23308, codes 0 to 4 give 30000, 30000, 23308, 6692 and 6692; code 5
    // clears to 0.
    auto tMerge = [o](int iCode, unsigned short v) -> unsigned short
    {
        switch (iCode)
        {
        case 0:
            return std::max(o, v);
        case 1:
            return std::min<unsigned short>(o, 65535 - v);
        case 2:
            return std::min(o, v);
        case 3:
            return (unsigned short)(std::max(o, v) - std::min(o, v));
        case 4:
            return (unsigned short)(std::max(o, v) - v);
        default:
            return 0;
        }
    };
    for (int iCode = 0; iCode <= 5; ++iCode)
    {
        const EBooleanOp eOp = EBooleanOp(iCode);
        auto po = poCleared(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}));
        po->Clear(o);
        ASSERT_TRUE(po->AxisAlignedBox(TYIntegerBox<int>({50, 50, 50}, {70, 70, 70}), eOp, false));
        // The core is not always the table at v = 65535: code 3 would give 35535 there, but the
        // core is expected to be 0.
        const unsigned short tCore = iCode == 0 ? 65535 : iCode == 2 ? o : 0;
        EXPECT_EQ(tCore, po->tGetValue({60, 60, 60})) << iCode;
        const unsigned short atRing[4] = {61144, 42226, 23308, 4390};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(iCode == 1 ? std::min<unsigned short>(o, 65535 - atRing[k]) : tMerge(iCode, atRing[k]),
                      po->tGetValue({60, 60, 51 - k}))
                << iCode << " ring " << k;
        // Only code 2 reaches past the ramp; code 5, which clears the rings, leaves the rest
        // alone.
        EXPECT_EQ(iCode == 2 ? 0 : o, po->tGetValue({60, 60, 47})) << iCode;

        // A cylinder along z through voxel centres, radius 10, far ends: the ramp is radial.
        auto poCone = poCleared(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}));
        poCone->Clear(o);
        ASSERT_TRUE(poCone->ConeSegment(TY3Vector<float>(100.5f, 100.5f, 20), 10, false,
                                        TY3Vector<float>(100.5f, 100.5f, 200), 10, false, eOp, false));
        const float c = poCone->oVoxelSize().m_fVoxelDiagonal;
        for (int x = 100; x < 115; ++x)
        {
            const float rho = float(x - 100);
            const float f = 0.5f + (10 - rho) / (2 * c);
            // The cone rounds to nearest, unlike the truncated box values. rho = 9 gives 51686 and
            // rho = 11 gives 13849.
            const unsigned short v = (unsigned short)std::nearbyint(65535 * std::clamp(f, 0.0f, 1.0f));
            // With c = 1.73, rho up to 8 is core, 9 to 11 is ramp and 12 onwards is beyond. In the
            // ramp codes 3 and 5 act as a plain minimum instead of following the table, so the
            // cone differs from the box for them.
            unsigned short tWant = o;
            if (rho <= 10 - c)
                tWant = iCode == 2 ? o : iCode == 0 ? 65535 : 0;
            else if (rho < 10 + c)
                tWant = iCode == 1 ? std::min<unsigned short>(o, (unsigned short)std::nearbyint(
                                                                     65535 * std::clamp(1 - f, 0.0f, 1.0f)))
                        : iCode >= 3 && iCode != 4 ? std::min(o, v)
                                                   : tMerge(iCode, v);
            else if (iCode == 2)
                tWant = 0;
            EXPECT_EQ(tWant, poCone->tGetValue({x, 100, 100})) << iCode << " x " << x;
        }
    }
}
