// Solid selection: the labelling against a brute-force 6-connected flood fill on random
// fields, the removal against the same reference, and the listed cases (a single solid
// shared, equal solids decided by scan order, cubes touching along an edge, the fringe of
// a removed solid, the threshold's edges, an empty input, abort).
#include "Modelling/SolidComponents.h"

#include "ModellingFixtures.h"

#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"
#include "support/AbortAfter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// Edge of the random fields in voxels. The field builder, the flood fill and the voxel index in
// the removal test share it, so that one index means the same voxel in all three.
constexpr int nSolidEdge = 24;

// Component sizes of the inside voxels of [0, n)^3 by breadth-first search, and each
// voxel's component (-1 outside).
std::vector<uint64_t> anFloodComponents(const CDensityField& o, int n, std::vector<int>* paiComponent)
{
    // -1 doubles as "not visited yet" while the fill runs and as "outside" once it is done.
    std::vector<int> aiComponent(size_t(n * n * n), -1);
    std::vector<uint64_t> anSizes;
    // x runs fastest, then y, then z: with n = 24 the voxel (1, 2, 3) has the index (3 * 24 + 2) *
    // 24 + 1 = 1777.
    auto fnIndex = [n](int x, int y, int z) { return size_t((z * n + y) * n + x); };
    std::vector<TY3IntVector<int>> avecQueue;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                if (aiComponent[fnIndex(x, y, z)] >= 0 || o.tGetValue({x, y, z}) < 0x8000)
                    continue;
                // A component's number is its place in anSizes, so components are numbered by
                // their first voxel in scan order.
                const int c = int(anSizes.size());
                anSizes.push_back(0);
                avecQueue.assign(1, {x, y, z});
                // A voxel gets its number when it is queued, not when it is taken out. Otherwise
                // two neighbours could queue it twice and it would be counted twice.
                aiComponent[fnIndex(x, y, z)] = c;
                while (!avecQueue.empty())
                {
                    // The voxel found last is taken first. The order has no effect on which voxels
                    // are reached or on the count.
                    const TY3IntVector<int> v = avecQueue.back();
                    avecQueue.pop_back();
                    ++anSizes.back();
                    const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
                    for (const auto& a : d)
                    {
                        const TY3IntVector<int> w(v.x + a[0], v.y + a[1], v.z + a[2]);
                        // The bounds are tested before the index is formed, since a neighbour at
                        // -1 or n would otherwise read a wrong element or leave the vector.
                        if (w.x < 0 || w.y < 0 || w.z < 0 || w.x >= n || w.y >= n || w.z >= n ||
                            aiComponent[fnIndex(w.x, w.y, w.z)] >= 0 || o.tGetValue(w) < 0x8000)
                            continue;
                        aiComponent[fnIndex(w.x, w.y, w.z)] = c;
                        avecQueue.push_back(w);
                    }
                }
            }
    // The numbers are moved out only after the scan, which needs them to the end; callers that
    // want just the sizes pass null.
    if (paiComponent)
        *paiComponent = std::move(aiComponent);
    return anSizes;
}

// Noise in three kinds: inside voxels at 0x8000 or above, voxels with some density below that
// threshold, and zeros. The middle kind must not join solids. The same seed restarts the same
// generator sequence.
std::shared_ptr<CDensityField> poRandomSolids(unsigned nSeed, int nInsidePercent)
{
    std::mt19937 oRandom(nSeed);
    return poFieldOf(nSolidEdge, 1.0f,
                     [&](int, int, int)
                     {
                         // One draw picks the kind. At 30 percent, 29 gives an inside voxel, 30 is
                         // divisible by 3 and gives a value below 0x8000, and 31 gives 0.
                         const unsigned r = oRandom() % 100;
                         return (unsigned short)(int(r) < nInsidePercent ? 0x8000 + oRandom() % 0x8000
                                                 : r % 3 == 0           ? oRandom() % 0x8000
                                                                        : 0);
                     });
}

// The field is handed over by its shared pointer, so a test can compare the result's field with
// the input by address.
std::shared_ptr<CDensityInstance> poInstance(const std::shared_ptr<CDensityField>& po)
{
    return std::make_shared<CDensityInstance>(po, nullptr);
}

// A cube of full voxels [x0, x0 + a) x [y0, y0 + b) x [z0, z0 + c) combined into a field.
std::function<unsigned short(int, int, int)> fnCubes(std::vector<std::array<int, 6>> aoCubes)
{
    // Each entry holds the low corner in c[0] to c[2] and the edge lengths in c[3] to c[5]. The
    // list is captured by value because the returned function outlives the parameter.
    return [aoCubes](int x, int y, int z)
    {
        for (const auto& c : aoCubes)
            if (x >= c[0] && x < c[0] + c[3] && y >= c[1] && y < c[1] + c[4] && z >= c[2] && z < c[2] + c[5])
                return (unsigned short)65535;
        return (unsigned short)0;
    };
}

} // namespace

TEST(SolidSelection, LabellingMatchesFloodFill)
{
    for (unsigned nSeed = 1; nSeed <= 6; ++nSeed)
    {
        // The share of inside voxels rises from 26 percent at seed 1 to 56 percent at seed 6,
        // which covers sparse as well as dense fields.
        const auto poField = poRandomSolids(nSeed, 20 + 6 * int(nSeed));
        TSolidTable aoTable;
        ASSERT_TRUE(bLabelSolids(poField, aoTable, nullptr));
        std::vector<uint64_t> anRoots;
        // An entry with the parent ~0u is a root and holds the voxel count of its whole solid. Any
        // other entry was merged into another: its own count must be 0, or voxels would be counted
        // twice, and its root must have a lower index.
        for (uint32_t n = 0; n < aoTable.size(); ++n)
            if (aoTable[n].nParent == ~0u)
                anRoots.push_back(aoTable[n].nVoxels);
            else
            {
                EXPECT_EQ(aoTable[n].nVoxels, 0u);
                EXPECT_LT(nSolidRoot(aoTable, n), n);
            }
        std::vector<uint64_t> anExpected = anFloodComponents(*poField, nSolidEdge, nullptr);
        // The two methods may number the solids differently, so the sizes are compared as sorted
        // lists.
        std::sort(anRoots.begin(), anRoots.end());
        std::sort(anExpected.begin(), anExpected.end());
        EXPECT_EQ(anRoots, anExpected) << "seed " << nSeed;
    }
}

TEST(SolidSelection, RemovalMatchesFloodFill)
{
    for (unsigned nSeed = 1; nSeed <= 4; ++nSeed)
    {
        const auto poField = poRandomSolids(100 + nSeed, 30);
        std::vector<int> aiComponent;
        const std::vector<uint64_t> anSizes = anFloodComponents(*poField, nSolidEdge, &aiComponent);
        const uint64_t nLargest = *std::max_element(anSizes.begin(), anSizes.end());
        // The threshold 2 drops single voxels, and nLargest leaves only solids of the largest
        // size, because a solid exactly as large as the threshold stays.
        for (const uint64_t nMin : {uint64_t(2), uint64_t(5), nLargest})
        {
            std::shared_ptr<CDensityInstance> poResult;
            // The voxel count can be passed as the volume because the field has one voxel per
            // millimetre, so a voxel fills one cubic millimetre.
            ASSERT_TRUE(bRunShaper("RemoveSmallSolids", {{"input", poInstance(poField)}},
                                   {{"denInput", "input"}, {"fMinVolume", QString::number(nMin)}}, &poResult));
            ASSERT_TRUE(poResult);
            int nWrong = 0;
            for (int z = 0; z < nSolidEdge; ++z)
                for (int y = 0; y < nSolidEdge; ++y)
                    for (int x = 0; x < nSolidEdge; ++x)
                    {
                        const int c = aiComponent[size_t((z * nSolidEdge + y) * nSolidEdge + x)];
                        const bool bKept = c >= 0 && anSizes[size_t(c)] >= nMin;
                        const unsigned short t = poResult->poField()->tGetValue({x, y, z});
                        // A kept voxel must have its exact input value and a removed one must be
                        // 0, not merely below the threshold. Voxels outside the solids are not
                        // compared, as the flood fill assigns them to none.
                        if (c >= 0)
                            nWrong += bKept ? t != poField->tGetValue({x, y, z}) : t != 0;
                    }
            EXPECT_EQ(nWrong, 0) << "seed " << nSeed << " min " << nMin;
        }
    }
}

TEST(SolidSelection, KeepLargestCases)
{
    struct SCase
    {
        const char* pszName;
        std::vector<std::array<int, 6>> aoCubes;
        uint64_t nKept;
        TY3IntVector<int> vecKept; // a voxel of the kept solid
    };
    // In the first row the second cube wins, as it starts at z = 9 against 10, so list order
    // cannot decide. In the second row both start at z = 5 and y = 2 beats y = 12, although that
    // cube has the larger x.
    const SCase aCases[] = {
        // Equal sizes: the cube whose first voxel comes first in z, then y, then x.
        {"equal", {{20, 2, 10, 4, 4, 4}, {2, 20, 9, 4, 4, 4}}, 64, {3, 21, 10}},
        {"equal in one layer", {{12, 2, 5, 4, 4, 4}, {2, 12, 5, 4, 4, 4}}, 64, {13, 3, 6}},
        // Along an edge only: two solids; the larger stays.
        {"edge", {{4, 4, 4, 4, 4, 4}, {8, 8, 4, 5, 5, 4}}, 100, {9, 9, 5}},
    };
    for (const SCase& o : aCases)
    {
        const auto poField = poFieldOf(32, 1.0f, fnCubes(o.aoCubes));
        std::shared_ptr<CDensityInstance> poResult;
        ASSERT_TRUE(bRunShaper("KeepLargestSolid", {{"input", poInstance(poField)}}, {{"denInput", "input"}},
                               &poResult))
            << o.pszName;
        ASSERT_TRUE(poResult);
        EXPECT_EQ(nInside(*poResult->poField()), o.nKept) << o.pszName;
        EXPECT_EQ(poResult->poField()->tGetValue(o.vecKept), 65535) << o.pszName;
        // The input must still hold both solids after the run: 64 + 64 = 128 voxels, or 64 + 5 * 5
        // * 4 = 164 in the edge case.
        EXPECT_EQ(nInside(*poField), 128u + (o.nKept == 100 ? 36u : 0u)) << o.pszName;
    }
}

TEST(SolidSelection, NothingToRemoveSharesTheInput)
{
    const auto poField = poFieldOf(32, 1.0f, fnCubes({{4, 4, 4, 6, 6, 6}, {20, 20, 20, 2, 2, 2}}));
    const auto poSingle = poFieldOf(32, 1.0f, fnCubes({{4, 4, 4, 6, 6, 6}}));
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunShaper("KeepLargestSolid", {{"input", poInstance(poSingle)}}, {{"denInput", "input"}}, &poResult));
    // The same field object is expected, not just equal values: with nothing to remove, no copy is
    // made.
    EXPECT_EQ(poResult->poField(), poSingle);
    ASSERT_TRUE(bRunShaper("RemoveSmallSolids", {{"input", poInstance(poField)}},
                           {{"denInput", "input"}, {"fMinVolume", "0"}}, &poResult));
    EXPECT_EQ(poResult->poField(), poField);
    // Every solid below the threshold: nothing inside remains.
    ASSERT_TRUE(bRunShaper("RemoveSmallSolids", {{"input", poInstance(poField)}},
                           {{"denInput", "input"}, {"fMinVolume", "217"}}, &poResult));
    EXPECT_EQ(nInside(*poResult->poField()), 0u);
    // The cubes have 216 and 8 voxels. A threshold of 217 removes both, while 216 keeps the larger
    // one, which shows that the limit is inclusive.
    ASSERT_TRUE(bRunShaper("RemoveSmallSolids", {{"input", poInstance(poField)}},
                           {{"denInput", "input"}, {"fMinVolume", "216"}}, &poResult));
    EXPECT_EQ(nInside(*poResult->poField()), 216u);
}

TEST(SolidSelection, FringeGoesWithItsSolid)
{
    // Two spheres with the standard ramp around them, apart by more than their ramps: the
    // result is the large one alone, its own fringe included, value for value.
    auto fnLarge = [](int x, int y, int z) { return tDensityOfDistance(dSphere(x, y, z, 8, 12)); };
    // Shifting the coordinates by 14 puts the centre at 26 on each axis. The centres are then
    // about 24.2 voxels apart, which leaves about 13.2 between surfaces of radius 8 and 3.
    auto fnSmall = [](int x, int y, int z) { return tDensityOfDistance(dSphere(x - 14, y - 14, z - 14, 3, 12)); };
    const auto poBoth = poFieldOf(36, 1.0f, [&](int x, int y, int z) { return std::max(fnLarge(x, y, z), fnSmall(x, y, z)); });
    const auto poLarge = poFieldOf(36, 1.0f, fnLarge);
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunShaper("KeepLargestSolid", {{"input", poInstance(poBoth)}}, {{"denInput", "input"}}, &poResult));
    const TYIntegerBox<int> oBox({0, 0, 0}, {36, 36, 36});
    // Comparing raw values also catches leftovers of the small sphere's ramp below 0x8000, which a
    // count of inside voxels would miss.
    EXPECT_EQ(atValues(*poResult->poField(), oBox), atValues(*poLarge, oBox));
}

TEST(SolidSelection, ArgumentsEmptyInputAndAbort)
{
    const auto poField = poFieldOf(32, 1.0f, fnCubes({{4, 4, 4, 6, 6, 6}, {20, 20, 20, 2, 2, 2}}));
    TestSupport::CErrorRecorder oErrors;
    std::shared_ptr<CDensityInstance> poResult;
    for (const char* psz : {"-1", "text"})
    {
        EXPECT_FALSE(bRunShaper("RemoveSmallSolids", {{"input", poInstance(poField)}},
                                {{"denInput", "input"}, {"fMinVolume", psz}}, &poResult));
        // The list must hold a message before back() is called, which is undefined on an empty
        // list.
        ASSERT_FALSE(oErrors.astrErrors.isEmpty());
        EXPECT_EQ(oErrors.astrErrors.back(), "Remove Small Solids: missing or invalid value for parameter 'fMinVolume'.");
    }

    // Empty here means that no voxel reaches 0x8000; the layers x < 4 still hold a density of
    // 0x4000.
    const auto poEmpty = poFieldOf(32, 1.0f, [](int x, int, int) { return (unsigned short)(x < 4 ? 0x4000 : 0); });
    ASSERT_TRUE(bRunShaper("KeepLargestSolid", {{"input", poInstance(poEmpty)}}, {{"denInput", "input"}}, &poResult));
    ASSERT_TRUE(poResult);
    // Unlike the case with nothing to remove, the input is not shared: the result is another
    // field, in which the faint density is gone.
    EXPECT_NE(poResult->poField(), poEmpty);
    EXPECT_EQ(poResult->poField()->tGetValue({1, 1, 1}), 0);
    EXPECT_EQ(YEnvironment::oGlobal().poVariable("Warning", true)->strValue(),
              "Keep Largest Solid: returning empty density because input density is also empty.");
    // The variable belongs to the global environment, so it is reset lest later tests find this
    // warning.
    YEnvironment::oGlobal().poVariable("Warning", true)->SetValue(QString());

    // Aborts in the labelling, the marking and the copy: false, nothing stored, no message.
    for (int nChecks : {0, 3, 40, 54})
    {
        // The rejected arguments above left their messages in the recorder, which would make the
        // check for silence fail.
        oErrors.astrErrors.clear();
        TestSupport::CAbortAfter oAbort(nChecks);
        EXPECT_FALSE(bRunShaper("KeepLargestSolid", {{"input", poInstance(poField)}}, {{"denInput", "input"}},
                                &poResult, 1.0f, &oAbort))
            << nChecks;
        // poResult still held the result of the earlier run, so a null pointer here shows that an
        // aborted run leaves no old result behind.
        EXPECT_FALSE(poResult);
        EXPECT_TRUE(oErrors.astrErrors.isEmpty());
    }
}

TEST(SolidSelection, StaleBoxesAndAReplayThatDoesNotMatch)
{
    // A solid written after the last simplification lies outside the field's boxes: the
    // shaper labels a simplified copy and still finds it.
    auto poField = poFieldOf(32, 1.0f, fnCubes({{2, 2, 2, 3, 3, 3}}));
    for (int z = 20; z < 26; ++z)
        for (int y = 20; y < 26; ++y)
            for (int x = 20; x < 26; ++x)
                poField->bSetValue({x, y, z}, 65535);
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bRunShaper("KeepLargestSolid", {{"input", poInstance(poField)}}, {{"denInput", "input"}}, &poResult));
    // The late cube has 6 * 6 * 6 = 216 voxels and the first one 27. Had the late cube been
    // missed, the small one would have been kept instead.
    EXPECT_EQ(nInside(*poResult->poField()), 216u);
    EXPECT_EQ(poResult->poField()->tGetValue({3, 3, 3}), 0);

    // The marking replayed on a field with more solids than the table holds stops with a
    // message instead of reading past the table.
    const auto poOne = poFieldOf(32, 1.0f, fnCubes({{2, 2, 2, 3, 3, 3}}));
    const auto poTwo = poFieldOf(32, 1.0f, fnCubes({{2, 2, 2, 3, 3, 3}, {10, 10, 10, 3, 3, 3}}));
    TSolidTable aoTable;
    ASSERT_TRUE(bLabelSolids(poOne, aoTable, nullptr));
    // The table must have exactly one entry, so that the second cube of poTwo has none to refer
    // to.
    ASSERT_EQ(aoTable.size(), 1u);
    auto poMask = std::make_shared<TRemovalMask>(poTwo->oDataWindow(), poTwo->oVoxelSize());
    poMask->Clear(0);
    TestSupport::CErrorRecorder oErrors;
    // The removal flags hold one value for the table's single entry, and the mask spans the window
    // of poTwo, so only the number of solids is at odds.
    EXPECT_FALSE(bMarkRemovedSolids(poTwo, aoTable, {true}, poMask, "KeepLargestSolid", nullptr));
    ASSERT_EQ(oErrors.astrErrors.size(), 1);
    EXPECT_TRUE(oErrors.astrErrors[0].startsWith("KeepLargestSolid: ")) << oErrors.astrErrors[0].toStdString();
}
