#include "VoxelDrawing/ImplicitVoxelizer.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

using namespace Kv;

namespace
{
using FDistance = std::function<float(const TY3Vector<float>&)>;

// The app's side of the contract: pull positions, answer them, until nothing is left.
CImplicitVoxelizer::FCallback fnAnswering(const FDistance& fnDistance, std::atomic<int>* pnCalls = nullptr)
{
    return [fnDistance, pnCalls](int iSlot)
    {
        if (pnCalls)
            ++*pnCalls;
        std::vector<TY3Vector<float>> avecWhere(700);
        std::vector<float> afDistances(700);
        for (;;)
        {
            const unsigned n = CImplicitVoxelizer::nGetWork(iSlot, avecWhere.data(), unsigned(avecWhere.size()));
            if (n == 0)
                break;
            for (unsigned i = 0; i < n; ++i)
                afDistances[i] = fnDistance(avecWhere[i]);
            CImplicitVoxelizer::Return(iSlot, afDistances.data(), n);
        }
    };
}

unsigned short tDensityFromDistance(const CVoxelSize& o, double d)
{
    const double v = (double(o.m_fVoxelDiagonal) - d) * o.m_dDensityPerUnit + 0.5;
    return (unsigned short)std::clamp(v, 0.0, 65535.0);
}

const auto poVoxelizerSize = std::make_shared<CVoxelSize>(10.0f);
} // namespace

TEST(DistanceVoxelizer, SphereIn3DMatchesTheAnalyticDensities)
{
    const TY3Vector<float> c(6.4f, 7.1f, 5.9f);
    const float r = 3.3f;
    std::atomic<int> nCalls{0};
    const auto poField = CImplicitVoxelizer::oVoxelize3D(
        fnAnswering([&](const TY3Vector<float>& p) { return (p - c).rLength() - r; }, &nCalls),
        TYIntegerBox<int>({0, 0, 0}, {200, 200, 200}), poVoxelizerSize);
    ASSERT_TRUE(poField);
    const float u = 0.1f;
    int nSurface = 0;
    for (int z = 20; z < 100; ++z)
        for (int y = 30; y < 110; ++y)
            for (int x = 25; x < 105; ++x)
            {
                const double d =
                    std::sqrt(std::pow((x + 0.5) * u - c.x, 2) + std::pow((y + 0.5) * u - c.y, 2) +
                              std::pow((z + 0.5) * u - c.z, 2)) -
                    r;
                const int iExpected = tDensityFromDistance(*poVoxelizerSize, d);
                ASSERT_NEAR(iExpected, int(poField->tGetValue({x, y, z})), 3) << x << " " << y << " " << z;
                nSurface += std::fabs(d) < 0.01;
            }
    EXPECT_GT(nSurface, 100);
    // Beyond one voxel diagonal: 0; the centre: full.
    EXPECT_EQ(0, poField->tGetValue({0, 0, 0}));
    EXPECT_EQ(65535, poField->tGetValue({64, 71, 59}));
    // Coarse to fine: far fewer calls than grains of the brick.
    EXPECT_LT(nCalls.load(), 2000);
}

TEST(DistanceVoxelizer, WholeBricksFromOneCallAndUnansweredPositionsFail)
{
    TestSupport::CErrorRecorder oErrors;
    const TYIntegerBox<int> oBox({0, 0, 0}, {300, 256, 256});
    for (float fSign : {1.0f, -1.0f})
    {
        std::atomic<int> nCalls{0};
        const auto poField = CImplicitVoxelizer::oVoxelize3D(
            fnAnswering([fSign](const TY3Vector<float>&) { return fSign * 1e6f; }, &nCalls), oBox, poVoxelizerSize);
        ASSERT_TRUE(poField);
        EXPECT_EQ(1, nCalls.load());
        for (uint32_t n = 0; n < poField->nBricks(); ++n)
        {
            EXPECT_FALSE(poField->oBrick(n).bHasGrains());
            EXPECT_EQ(fSign > 0 ? 0 : 65535, poField->oBrick(n).tConstant());
        }
    }
    // A callback that answers nothing would leave every brick "inside": it fails instead.
    oErrors.astrErrors.clear();
    EXPECT_FALSE(CImplicitVoxelizer::oVoxelize3D([](int) {}, oBox, poVoxelizerSize));
    EXPECT_EQ("ImplicitVoxelizer: The callback left 2 positions without a distance", oErrors.astrErrors.value(0));
    EXPECT_FALSE(CImplicitVoxelizer::oVoxelize2D([](int) {}, oBox, poVoxelizerSize));
    ASSERT_FALSE(oErrors.astrErrors.isEmpty());
    EXPECT_TRUE(oErrors.astrErrors.last().startsWith("ImplicitVoxelizer: The callback left "));
}

TEST(DistanceVoxelizer, WorkSlotsHandOutTheLastPendingPositions)
{
    TestSupport::CErrorRecorder oErrors;
    // 25 bricks: the brick stage has 25 positions pending in slot 0.
    const TYIntegerBox<int> oBox({0, 0, 0}, {256 * 5, 256 * 5, 256});
    std::vector<TY3Vector<float>> avecFirst, avecSecond;
    unsigned nFirst = 0, nAfterReturn = 0, nBadSlot = 1, nOutOfArea = 1;
    const auto poField = CImplicitVoxelizer::oVoxelize3D(
        [&](int iSlot)
        {
            std::vector<TY3Vector<float>> avec(25);
            nFirst = CImplicitVoxelizer::nGetWork(iSlot, avec.data(), 10);
            avecFirst.assign(avec.begin(), avec.begin() + 10);
            // Without a Return the same positions again.
            CImplicitVoxelizer::nGetWork(iSlot, avec.data(), 10);
            EXPECT_EQ(avecFirst, std::vector<TY3Vector<float>>(avec.begin(), avec.begin() + 10));
            const std::vector<float> afFar(25, 1e6f);
            CImplicitVoxelizer::Return(iSlot, afFar.data(), 10);
            nAfterReturn = CImplicitVoxelizer::nGetWork(iSlot, avec.data(), 25);
            avecSecond.assign(avec.begin(), avec.begin() + nAfterReturn);
            nBadSlot = CImplicitVoxelizer::nGetWork(-1, avec.data(), 25);
            nOutOfArea = CImplicitVoxelizer::nGetWork(iSlot + 100000, avec.data(), 25);
            CImplicitVoxelizer::Return(-7, afFar.data(), 25);
            CImplicitVoxelizer::Return(iSlot, afFar.data(), 25);
        },
        oBox, poVoxelizerSize);
    ASSERT_TRUE(poField);
    EXPECT_EQ(10u, nFirst);
    EXPECT_EQ(15u, nAfterReturn);
    EXPECT_EQ(0u, nBadSlot);
    EXPECT_EQ(0u, nOutOfArea);
    // Bricks in z, y, x order (x fastest): positions 15..24 are the bricks of rows 3 and 4.
    const float fHalf = 128.5f * 0.1f;
    for (int i = 0; i < 10; ++i)
    {
        const int n = 15 + i;
        EXPECT_NEAR(fHalf + 25.6f * (n % 5), avecFirst[size_t(i)].x, 1e-3f);
        EXPECT_NEAR(fHalf + 25.6f * (n / 5), avecFirst[size_t(i)].y, 1e-3f);
    }
    ASSERT_EQ(15u, avecSecond.size());
    EXPECT_NEAR(fHalf, avecSecond[0].x, 1e-3f);
    EXPECT_NEAR(fHalf, avecSecond[0].y, 1e-3f);
    EXPECT_EQ(3, oErrors.astrErrors.count(QStringLiteral("ImplicitVoxelizer: Invalid work slot -1")) +
                     oErrors.astrErrors.count(QStringLiteral("ImplicitVoxelizer: Invalid work slot -7")) +
                     int(!oErrors.astrErrors.filter("Invalid work slot 1000").isEmpty()));
    // Outside a voxelization no slot exists.
    TY3Vector<float> vec;
    EXPECT_EQ(0u, CImplicitVoxelizer::nGetWork(0, &vec, 1));
}

TEST(DistanceVoxelizer, CylinderIn2DAndSlicesMatches3D)
{
    // Axis along z through (8, 9), radius 4, from z = 2 to z = 14 units.
    const float cx = 8.05f, cy = 9.05f, r = 4.0f, za = 2.0f, zb = 14.0f;
    auto fnPlane = [&](const TY3Vector<float>& p)
    {
        if (p.z < za || p.z > zb)
            return 1001.0f;
        return std::hypot(p.x - cx, p.y - cy) - r;
    };
    auto fnSolid = [&](const TY3Vector<float>& p)
    {
        const float dr = std::hypot(p.x - cx, p.y - cy) - r;
        const float dz = std::max(za - p.z, p.z - zb);
        const float fOut = std::hypot(std::max(dr, 0.0f), std::max(dz, 0.0f));
        return fOut > 0 ? fOut : std::max(dr, dz);
    };
    const TYIntegerBox<int> oBox({0, 0, 0}, {256, 256, 256});
    const auto po3D = CImplicitVoxelizer::oVoxelize3D(fnAnswering(fnSolid), oBox, poVoxelizerSize);
    const auto po2D = CImplicitVoxelizer::oVoxelize2D(fnAnswering(fnPlane), oBox, poVoxelizerSize);
    std::vector<float> afHeights;
    std::mutex oHeights;
    const auto poSlices = CImplicitVoxelizer::oVoxelizeSlices(
        fnAnswering(fnPlane),
        [&](float f)
        {
            std::lock_guard oLock(oHeights);
            afHeights.push_back(f);
        },
        oBox, poVoxelizerSize);
    ASSERT_TRUE(po3D && po2D && poSlices);
    // Progress: one report per sampled layer, from half a voxel below the window on.
    ASSERT_EQ(258u, afHeights.size());
    EXPECT_FLOAT_EQ(-0.05f, afHeights[0]);
    EXPECT_FLOAT_EQ(0.05f, afHeights[1]);
    EXPECT_FLOAT_EQ(0.15f, afHeights[2]);
    // Inside and around the mantle away from the caps, the three agree.
    int nChecked = 0;
    for (int z = 40; z < 100; z += 7)
        for (int y = 40; y < 140; ++y)
            for (int x = 30; x < 130; ++x)
            {
                const unsigned short t3 = po3D->tGetValue({x, y, z});
                ASSERT_NEAR(int(t3), int(po2D->tGetValue({x, y, z})), 3) << x << " " << y << " " << z;
                ASSERT_NEAR(int(t3), int(poSlices->tGetValue({x, y, z})), 3) << x << " " << y << " " << z;
                nChecked += t3 > 0 && t3 < 65535;
            }
    EXPECT_GT(nChecked, 100);
    // The first empty layer above the top takes the layer below, scaled by 23308 / 65536.
    EXPECT_EQ((65535 * 23308) >> 16, po2D->tGetValue({80, 90, 140}));
    EXPECT_EQ((65535 * 23308) >> 16, poSlices->tGetValue({80, 90, 140}));
    // Above the top the 2D rebuild closes the shape: nothing two layers above it.
    EXPECT_EQ(0, po2D->tGetValue({80, 90, 142}));
    EXPECT_EQ(0, poSlices->tGetValue({80, 90, 142}));
    EXPECT_EQ(65535, po2D->tGetValue({80, 90, 100}));
    EXPECT_EQ(65535, poSlices->tGetValue({80, 90, 100}));
}
