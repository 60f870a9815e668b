// The filter bases: the shell walk's visiting order, the grain driver in both of its modes,
// the line driver on each axis, the surface walk, and their failures.
#include "Modelling/LineFilter.h"
#include "Modelling/ShellIterator.h"
#include "Modelling/SolidFilter.h"
#include "Modelling/SurfaceFilter.h"
#include "support/GridSeams.h"

#include "DensityField/FieldAccessors.h"
#include "DensityField/GrainAllocator.h"
#include "FilterCall.h"
#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using namespace Kv;

namespace
{

using TPoint = std::tuple<int, int, int>;

// A field over [0, nBricks * 256) x [0, 256)^2 at 10 voxels per unit: a sphere, some noise in
// one grain, and (with two bricks) a full constant second brick.
std::shared_ptr<CDensityField> poBasesField(int nBricks)
{
    auto po = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256 * nBricks, 256, 256}),
                                              CVoxelSize(10.0f));
    po->Clear(0);
    // The fixed seed makes two calls with the same brick count build the same field, noise
    // included.
    std::mt19937 oRandom(7);
    CDensityField::CWriteAccessor oWrite(*po);
    for (int z = 20; z < 60; ++z)
        for (int y = 20; y < 60; ++y)
            for (int x = 20; x < 60; ++x)
            {
                const double d =
                    std::sqrt(double((x - 40) * (x - 40) + (y - 37) * (y - 37) + (z - 41) * (z - 41)));
                // A linear ramp of 6000 per voxel that crosses 0x8000 at radius 14.3. At d = 12.3
                // the value is 32768 + 2 * 6000 = 44768; it reaches 65535 near d = 8.8 and 0 near
                // d = 19.8. The clamp must come before the cast, since the sum leaves the unsigned
                // short range at both ends.
                const double v = std::clamp(32768.0 + (14.3 - d) * 6000.0, 0.0, 65535.0);
                oWrite.bSetValue({x, y, z}, static_cast<unsigned short>(v));
            }
    // The index i unpacks to x in the low four bits, y in the next four and z above them, so 291
    // (0x123) lands on (99, 130, 65). The corner (96, 128, 64) is a multiple of 16 on each axis,
    // which keeps the noise within a single grain.
    for (int i = 0; i < 4096; ++i)
        oWrite.bSetValue({96 + (i & 15), 128 + ((i >> 4) & 15), 64 + (i >> 8)},
                         static_cast<unsigned short>(oRandom()));
    // The accessor would otherwise live to the end of the function, so it is let go by hand before
    // the brick is set directly and the field simplified.
    oWrite.Release();
    // Brick 1 covers x from 256 to 511. Its 0xFFFF is non-empty input that inverts to 0, and it
    // ends every line along x at the highest value.
    if (nBricks > 1)
        GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, 1), 0xFFFF);
    po->Simplify(nullptr, false);
    return po;
}

// A failed ASSERT leaves just this helper, which therefore has to return void; the calling test
// carries on after the mismatch.
void ExpectSameValues(const CDensityField& oExpected, const CDensityField& oActual)
{
    // The windows are compared first because the row length and the loop bounds come from
    // oExpected alone and are then used to read both fields.
    ASSERT_EQ(oExpected.oDataWindow().vecMin, oActual.oDataWindow().vecMin);
    ASSERT_EQ(oExpected.oDataWindow().vecMax, oActual.oDataWindow().vecMax);
    const TYIntegerBox<int> o = oExpected.oDataWindow();
    std::vector<unsigned short> a(size_t(o.vecMax.x - o.vecMin.x)), b(a.size());
    CDensityField::CReadAccessor oA(oExpected), oB(oActual);
    for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
        for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
        {
            oA.GetRow({o.vecMin.x, y, z}, int(a.size()), a.data());
            oB.GetRow({o.vecMin.x, y, z}, int(b.size()), b.data());
            ASSERT_EQ(a, b) << "row y " << y << " z " << z;
        }
}

// Grain filter that inverts every grain it is given and counts the grains.
class CInvertGrains final : public CSolidFilter
{
public:
    bool bInitialize(const YEnvironment&, CRecipe*) override { return true; }
    bool bProcessGrain(const CDensityField::CGrain* poIn, COpenGrain* poOut,
                       const TY3IntVector<int>& vecOrigin, const CVoxelSize&) override
    {
        {
            // Grains may arrive from several workers at once, so the shared set is guarded. The
            // lock ends with the inner block and the inversion itself runs in parallel on local
            // data.
            std::lock_guard oLock(m_oMutex);
            m_aOrigins.insert({vecOrigin.x, vecOrigin.y, vecOrigin.z});
        }
        // The origin has already been recorded here, so a grain that is made to fail still counts
        // as visited.
        if (vecOrigin == m_vecFailAt)
            return false;
        unsigned short at[4096];
        // A grain without a data array stands for 4096 equal voxels and is read through its
        // constant: a constant 0xFFFF grain gives 4096 zeros.
        for (int i = 0; i < 4096; ++i)
            at[i] = static_cast<unsigned short>(0xFFFF -
                                                (poIn->bHasData() ? poIn->pData()[i] : poIn->tConstant()));
        // The values go from the local buffer into the output grain here. A refusal is reported by
        // this class, and FailuresStoreNothing checks that exact message.
        if (bStoreGrain(*poOut, at))
            return true;
        YSetError("InvertGrains: Out of memory");
        return false;
    }
    std::mutex m_oMutex;
    // A set of origins, so its size is the number of distinct grains offered, whatever order the
    // workers took them in.
    std::set<TPoint> m_aOrigins;
    // Grain origins in the test fields are multiples of 16 from 0 upwards, so the default matches
    // none of them and no grain fails.
    TY3IntVector<int> m_vecFailAt{-1, -1, -1};
};

// Line filter: each element becomes the largest value up to it along the line (the running
// maximum), which tells the axis and the direction apart.
class CRunningMax final : public CLineFilter
{
public:
    explicit CRunningMax(EYAxis eAxis) : m_eWanted(eAxis) {}
    bool bInitialize(const YEnvironment&, CRecipe*) override
    {
        // The base class's axis is set during initialization; the constructor just keeps the
        // wanted one until then.
        m_eAxis = m_eWanted;
        return true;
    }
    void ProcessLine(const TY2IntVector<int>&, unsigned short* at) override
    {
        // Works in place and must run upwards, since at[i - 1] already holds the maximum so far:
        // 3, 7, 5, 9 becomes 3, 7, 7, 9. Starting at 1 leaves the first element alone and makes
        // lines of length 0 or 1 a no-op.
        for (uint32_t i = 1; i < m_nLineLength; ++i)
            at[i] = std::max(at[i], at[i - 1]);
    }
    EYAxis m_eWanted;
};

// Surface walk that records the voxels it is offered.
class CRecordSurface final : public CSurfaceFilter
{
public:
    bool bInitialize(const YEnvironment&, CRecipe*) override { return true; }
    // Appends without a lock, so it relies on the calls coming one after another. The order of the
    // calls is itself part of what the test compares.
    void PotentialSurfacePoint(const TY3IntVector<int>& v) override { m_aPoints.push_back({v.x, v.y, v.z}); }
    void PostProcess(const YEnvironment&, CRecipe*, IYActionProgress*) override { ++m_nPostProcessed; }
    std::vector<TPoint> m_aPoints;
    int m_nPostProcessed = 0;
};

// Collects the offsets of shells 0 to R in walking order. The tests use it both to check the
// iterator and to rebuild the order the surface filter should follow.
std::vector<TPoint> aShellWalk(int R)
{
    std::vector<TPoint> a;
    for (SShellIterator o; o.r <= R; o.Next())
        a.push_back({o.x, o.y, o.z});
    return a;
}

} // namespace

TEST(ShellIterator, VisitsEveryPointOfTheBallOnceShellOneBeingTheNeighboursInOrder)
{
    const std::vector<TPoint> a = aShellWalk(6);
    std::map<TPoint, int> mapCount;
    for (const TPoint& p : a)
        ++mapCount[p];
    for (const auto& [p, n] : mapCount)
        ASSERT_EQ(1, n) << std::get<0>(p) << " " << std::get<1>(p) << " " << std::get<2>(p);
    for (int z = -6; z <= 6; ++z)
        for (int y = -6; y <= 6; ++y)
            for (int x = -6; x <= 6; ++x)
                if (x * x + y * y + z * z <= 36)
                {
                    // Checked in one direction only: the ball of radius 6 must be covered, but the
                    // walk may go beyond it. Shell 1 already holds (1, 1, 1), at distance 1.73.
                    EXPECT_TRUE(mapCount.count({x, y, z})) << x << " " << y << " " << z;
                }
    // Shell 1: the bottom pole, three rings counter-clockwise from (1, 0), the top pole.
    const std::vector<std::pair<int, int>> aRing = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                                    {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    std::vector<TPoint> aShell1 = {{0, 0, -1}};
    for (int z = -1; z <= 1; ++z)
        for (const auto& [x, y] : aRing)
            aShell1.push_back({x, y, z});
    aShell1.push_back({0, 0, 1});
    // Shell 1 has 1 + 3 * 8 + 1 = 26 points at indices 1 to 26, so shell 2 starts at 27. The size
    // is asserted before those indices are used.
    ASSERT_GE(a.size(), 28u);
    EXPECT_EQ(TPoint(0, 0, 0), a[0]);
    EXPECT_EQ(aShell1, std::vector<TPoint>(a.begin() + 1, a.begin() + 27));
    EXPECT_EQ(TPoint(0, 0, -2), a[27]);
}

TEST(SolidFilter, GrainJobsForFewBricksBrickJobsOtherwiseSameResult)
{
    // Two workers: one brick gives grain jobs (floor(4 / 3) = 1), two bricks jobs of a brick's grains.
    FilterTest::CScopedWorkers oWorkers(2);
    for (const int nBricks : {1, 2})
    {
        auto poInput = poBasesField(nBricks);
        FilterTest::SFilterCall o(poInput);
        CInvertGrains oFilter;
        ASSERT_TRUE(oFilter.bProduceResult(o.oCall, &o.oRecipe, nullptr))
            << strYLastError(true).toStdString();
        EXPECT_EQ(nBricks == 1, oFilter.bGrainParallel());
        auto poResult = o.poResult();
        ASSERT_TRUE(poResult);
        // Reference: every non-empty grain inverted, empty grains 0.
        auto poExpected = std::make_shared<CDensityField>(poInput->oDataWindow(), poInput->oVoxelSize());
        // Empty grains are skipped below and keep this 0. Inverting them as well would give 65535.
        poExpected->Clear(0);
        size_t nGrains = 0;
        {
            CDensityField::CReadAccessor oRead(*poInput);
            CDensityField::CWriteAccessor oWrite(*poExpected);
            for (int gz = 0; gz < 16; ++gz)
                for (int gy = 0; gy < 16; ++gy)
                    for (int gx = 0; gx < 16 * nBricks; ++gx)
                    {
                        // A grain is empty when all of its 4096 voxels read 0; the loop stops at
                        // the first other value.
                        bool bEmpty = true;
                        for (int i = 0; i < 4096 && bEmpty; ++i)
                            bEmpty = oRead.tGetValue({16 * gx + (i & 15), 16 * gy + ((i >> 4) & 15),
                                                      16 * gz + (i >> 8)}) == 0;
                        if (bEmpty)
                            continue;
                        ++nGrains;
                        for (int i = 0; i < 4096; ++i)
                        {
                            const TY3IntVector<int> v(16 * gx + (i & 15), 16 * gy + ((i >> 4) & 15),
                                                      16 * gz + (i >> 8));
                            oWrite.bSetValue(v, static_cast<unsigned short>(0xFFFF - oRead.tGetValue(v)));
                        }
                    }
        }
        // Equal counts show that empty grains were not handed to bProcessGrain, while the constant
        // second brick adds its 4096 grains.
        EXPECT_EQ(nGrains, oFilter.m_aOrigins.size());
        ExpectSameValues(*poExpected, *poResult);
    }
}

TEST(SolidFilter, FailuresStoreNothing)
{
    for (const unsigned nWorkers : {2u, 4u})
    {
        FilterTest::CScopedWorkers oWorkers(nWorkers);
        // A grain that fails ends the shaper without a result and without a message of its own.
        {
            FilterTest::SFilterCall o(poBasesField(2));
            CInvertGrains oFilter;
            // This grain has to hold material, or the filter would not be offered it and nothing
            // would fail. It does: voxel (31, 31, 31) is about 14.7 from the sphere's centre and
            // holds roughly 30180.
            oFilter.m_vecFailAt = {16, 16, 16};
            YClearThreadError();
            EXPECT_FALSE(oFilter.bProduceResult(o.oCall, &o.oRecipe, nullptr));
            EXPECT_FALSE(o.poResult());
        }
        // Running out of memory for the result's grains fails the shaper too (the subclass
        // reports it).
        {
            FilterTest::SFilterCall o(poBasesField(1));
            CInvertGrains oFilter;
            // The gate refuses new pages from here on, so the input field has to be built before
            // it is set.
            auto pfnOld = CGrainAllocator::pfnSetPageGate([]() { return false; });
            const bool bDone = oFilter.bProduceResult(o.oCall, &o.oRecipe, nullptr);
            // The old gate goes back before the checks, with the outcome kept in bDone, so later
            // allocations are not refused.
            CGrainAllocator::pfnSetPageGate(pfnOld);
            EXPECT_FALSE(bDone);
            EXPECT_EQ("InvertGrains: Out of memory", strYLastError(false));
            EXPECT_FALSE(o.poResult());
        }
    }
    // No input.
    FilterTest::SFilterCall o(nullptr);
    // The call still names a stored operand, but the density instance in it was made from a null
    // field.
    CInvertGrains oFilter;
    EXPECT_FALSE(oFilter.bProduceResult(o.oCall, &o.oRecipe, nullptr));
    EXPECT_EQ("SolidFilter: Missing or invalid value for parameter 'denInput'.", strYLastError(true));
}

TEST(LineFilter, RunningMaximumAlongEachAxis)
{
    // With two bricks the lines along x are 512 long and those along y and z 256, so a mixed-up
    // axis shows in the length too.
    auto poInput = poBasesField(2);
    for (const EYAxis eAxis : {eYAxisX, eYAxisY, eYAxisZ})
    {
        FilterTest::SFilterCall o(poInput);
        CRunningMax oFilter(eAxis);
        ASSERT_TRUE(oFilter.bProduceResult(o.oCall, &o.oRecipe, nullptr))
            << strYLastError(true).toStdString();
        auto poResult = o.poResult();
        ASSERT_TRUE(poResult);
        // Reference by plain reads, one line at a time.
        auto poExpected = std::make_shared<CDensityField>(poInput->oDataWindow(), poInput->oVoxelSize());
        poExpected->Clear(0);
        // The axis value doubles as a vector component, and b and c are the other two in cyclic
        // order: for y, a = 1, b = 2, c = 0.
        const int a = int(eAxis), b = (a + 1) % 3, c = (a + 2) % 3;
        const TY3IntVector<int> vecSize = poInput->oDataWindow().vecSize();
        CDensityField::CWriteAccessor oWrite(*poExpected);
        // Steps of 3 and 5 sample the lines to save time; along a sampled line each voxel is
        // checked.
        for (int j = 0; j < vecSize[c]; j += 3)
            for (int i = 0; i < vecSize[b]; i += 5)
            {
                unsigned short tMax = 0;
                for (int k = 0; k < vecSize[a]; ++k)
                {
                    TY3IntVector<int> v;
                    v[a] = k;
                    v[b] = i;
                    v[c] = j;
                    // The maximum includes the voxel itself and restarts at 0 for each line. Along
                    // x a backward run would give 65535 from the first voxel, because the second
                    // brick is full.
                    tMax = std::max(tMax, poInput->tGetValue(v));
                    ASSERT_EQ(tMax, poResult->tGetValue(v))
                        << "axis " << a << " at " << v.x << " " << v.y << " " << v.z;
                }
            }
    }
}

TEST(LineFilter, FailuresStoreNothing)
{
    auto poInput = poBasesField(1);
    FilterTest::SFilterCall o(poInput);
    CRunningMax oFilter(eYAxisY);
    auto pfnOld = CGrainAllocator::pfnSetPageGate([]() { return false; });
    const bool bDone = oFilter.bProduceResult(o.oCall, &o.oRecipe, nullptr);
    CGrainAllocator::pfnSetPageGate(pfnOld);
    EXPECT_FALSE(bDone);
    // CRunningMax sets no error, so this message comes from the base class, unlike the grain
    // filter's, which its subclass sets.
    EXPECT_EQ("LineFilter: Out of memory", strYLastError(true));
    EXPECT_FALSE(o.poResult());

    FilterTest::SFilterCall oMissing(nullptr);
    EXPECT_FALSE(CRunningMax(eYAxisX).bProduceResult(oMissing.oCall, &oMissing.oRecipe, nullptr));
    EXPECT_EQ("LineFilter: Missing or invalid value for parameter 'denInput'.", strYLastError(true));
}

TEST(SurfaceFilter, OffersEverySurfaceVoxelOnceInShellOrder)
{
    auto poInput = poBasesField(1);
    FilterTest::SFilterCall o(poInput);
    CRecordSurface oFilter;
    ASSERT_TRUE(oFilter.bProduceResult(o.oCall, &o.oRecipe, nullptr));
    EXPECT_EQ(1, oFilter.m_nPostProcessed);
    // Brute force: every voxel of the ball around the box centre whose cube straddles.
    const TYIntegerBox<int> oBox = poInput->oBoundingBox();
    // The division rounds down: a box from 3 to 10 has its centre at 6. Another rounding would
    // shift the walk and change the order of the expected list.
    const TY3IntVector<int> c((oBox.vecMin.x + oBox.vecMax.x) / 2, (oBox.vecMin.y + oBox.vecMax.y) / 2,
                              (oBox.vecMin.z + oBox.vecMax.z) / 2);
    const TY3IntVector<int> d = c - oBox.vecMin;
    // The distance from the centre to the box's low corner, rounded up so that the ball reaches
    // it: d = (2, 3, 5) gives 6.16 and R = 7.
    const int R = int(std::ceil(std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z)));
    std::vector<TPoint> aExpected;
    for (const TPoint& p : aShellWalk(R))
    {
        const TY3IntVector<int> v(c.x + std::get<0>(p), c.y + std::get<1>(p), c.z + std::get<2>(p));
        int nInside = 0;
        // The bits of i pick the corner of the cube that starts at v, so i = 5 is (1, 0, 1). A
        // value of exactly 0x8000 counts as inside.
        for (int i = 0; i < 8; ++i)
            nInside += poInput->tGetValue({v.x + (i & 1), v.y + ((i >> 1) & 1), v.z + (i >> 2)}) >= 0x8000;
        // With 1 to 7 corners inside, the surface passes through the cube; 0 and 8 mean wholly
        // outside and wholly inside.
        if (nInside != 0 && nInside != 8)
            aExpected.push_back({v.x, v.y, v.z});
    }
    // Guards the comparison below, which two empty lists would also pass.
    EXPECT_GT(aExpected.size(), 1000u);
    // Each once, in the walk's order.
    EXPECT_EQ(aExpected, oFilter.m_aPoints);
}
