#include "VoxelDrawing/ImplicitVoxelizer.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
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

namespace
{
// A sphere with its top cut off: surfaces that cross the window in every mode, and its
// in-plane distance (to the disc of the layer, empty above the cut) for the 2D and layer
// modes.
float fCutSphere(const TY3Vector<float>& p)
{
    const TY3Vector<float> c(2.3f, 2.6f, 2.2f);
    return std::max((p - c).rLength() - 1.9f, p.z - 3.4f);
}
float fCutDisc(const TY3Vector<float>& p)
{
    if (p.z > 3.4f || std::fabs(p.z - 2.2f) >= 1.9f)
        return 1001.0f;
    const float r = std::sqrt(1.9f * 1.9f - (p.z - 2.2f) * (p.z - 2.2f));
    return std::hypot(p.x - 2.3f, p.y - 2.6f) - r;
}
} // namespace

TEST(DistanceVoxelizer, OnlyTheWindowIsEvaluatedWithTheWholeBricksValues)
{
    // A window of 40^3 voxels off the grain and brick lattice: every mode evaluates only its
    // voxels (and, in-plane, the layers next to it), and inside it the field is what a run
    // over whole bricks gives.
    const TYIntegerBox<int> oWindow({3, 5, 7}, {43, 45, 47});
    const TYIntegerBox<int> oBricks({0, 0, 0}, {256, 256, 256});
    struct SMode
    {
        const char* pszName;
        std::function<std::shared_ptr<CDensityField>(const CImplicitVoxelizer::FCallback&,
                                                     const TYIntegerBox<int>&)>
            fnRun;
        FDistance fnDistance;
    };
    const SMode aModes[] = {
        {"3D",
         [](const auto& fn, const auto& oBox)
         { return CImplicitVoxelizer::oVoxelize3D(fn, oBox, poVoxelizerSize); },
         fCutSphere},
        {"2D",
         [](const auto& fn, const auto& oBox)
         { return CImplicitVoxelizer::oVoxelize2D(fn, oBox, poVoxelizerSize); },
         fCutDisc},
        {"layers",
         [](const auto& fn, const auto& oBox)
         { return CImplicitVoxelizer::oVoxelizeSlices(fn, nullptr, oBox, poVoxelizerSize); },
         fCutDisc},
    };
    for (const SMode& oMode : aModes)
    {
        SCOPED_TRACE(oMode.pszName);
        std::atomic<uint64_t> nWindow{0}, nWhole{0};
        const auto fnCounting = [&](std::atomic<uint64_t>& n)
        {
            return fnAnswering(
                [&, fn = oMode.fnDistance](const TY3Vector<float>& p)
                {
                    n.fetch_add(1, std::memory_order_relaxed);
                    return fn(p);
                });
        };
        const auto po = oMode.fnRun(fnCounting(nWindow), oWindow);
        const auto poWhole = oMode.fnRun(fnCounting(nWhole), oBricks);
        ASSERT_TRUE(po && poWhole);
        int nSurface = 0;
        for (int z = oWindow.vecMin.z; z < oWindow.vecMax.z; ++z)
            for (int y = oWindow.vecMin.y; y < oWindow.vecMax.y; ++y)
                for (int x = oWindow.vecMin.x; x < oWindow.vecMax.x; ++x)
                {
                    const unsigned short t = po->tGetValue({x, y, z});
                    ASSERT_EQ(poWhole->tGetValue({x, y, z}), t) << x << " " << y << " " << z;
                    nSurface += t > 0 && t < 65535;
                }
        EXPECT_GT(nSurface, 1000);
        // At most the window's voxels with two more layers per grain it meets along z, and
        // the coarse samples around it: the brick's line, 18 per grain column, a tile and
        // the blocks of each layer.
        EXPECT_LE(nWindow.load(), 40u * 40u * (40u + 2u * 3u) + 258u + 18u * 27u + 42u * 10u);
        EXPECT_LT(nWindow.load(), nWhole.load());
    }
}

TEST(DistanceVoxelizer, WindowOfAGyroidAgainstItsPointwiseDensities)
{
    // A gyroid sheet: every grain near the window is crossed by the surface. The field inside
    // the window is the density of the distance at each voxel centre; the callback answers the
    // window's 64,000 voxels and one sample per brick and per grain the window meets.
    const float k = float(2 * M_PI) / 1.6f, fHalfWall = 0.14f;
    const auto fnGyroid = [&](const TY3Vector<float>& p)
    {
        const float g = std::sin(k * p.x) * std::cos(k * p.y) + std::sin(k * p.y) * std::cos(k * p.z) +
                        std::cos(k * p.x) * std::sin(k * p.z);
        return std::fabs(g) / k - fHalfWall;
    };
    const TYIntegerBox<int> oWindow({0, 0, 0}, {40, 40, 40});
    std::atomic<uint64_t> nCalls{0};
    const auto po = CImplicitVoxelizer::oVoxelize3D(fnAnswering(
                                                        [&](const TY3Vector<float>& p)
                                                        {
                                                            nCalls.fetch_add(1, std::memory_order_relaxed);
                                                            return fnGyroid(p);
                                                        }),
                                                    oWindow, poVoxelizerSize);
    ASSERT_TRUE(po);
    EXPECT_EQ(40u * 40u * 40u + 1u + 27u, nCalls.load());
    const float u = poVoxelizerSize->m_fVoxelSize;
    for (int z = 0; z < 40; ++z)
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const float d =
                    fnGyroid({(float(x) + 0.5f) * u, (float(y) + 0.5f) * u, (float(z) + 0.5f) * u});
                ASSERT_NEAR(int(tDensityFromDistance(*poVoxelizerSize, d)), int(po->tGetValue({x, y, z})), 1)
                    << x << " " << y << " " << z;
            }
    // Beside the window nothing was evaluated: empty.
    EXPECT_EQ(0, po->tGetValue({40, 20, 20}));
    EXPECT_EQ(0, po->tGetValue({200, 200, 200}));
}
