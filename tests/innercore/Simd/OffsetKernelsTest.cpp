// The chamfer offset kernels at every level against the scalar rule, written here from the
// weight table of the three-dimensional chamfer (no code shared with the kernels).
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/OffsetKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace SimdTest;

namespace
{

// The sentinels are exclusive bounds: in a dilation a value is valid only above iLowUnset, in an
// erosion only below iHighUnset. At 2^30 they stand far enough from the ends of int32 that taking
// a weight off a sentinel, as in -1073741824 - 18918, does not overflow.
constexpr int32_t iLowUnset = -(1 << 30);
constexpr int32_t iHighUnset = 1 << 30;

// The weight of a step of (|dx|, |dy|, |dz|) voxels; 0 for steps outside the chamfer.
int32_t iChamferWeight(int dx, int dy, int dz)
{
    // Only the size of a step counts, so one table entry serves all its mirror images: (-1, -1, 1)
    // becomes (1, 1, 1) and weighs 42303.
    dx = std::abs(dx), dy = std::abs(dy), dz = std::abs(dz);
    struct SStep
    {
        int a, b, c;
        int32_t w;
    };
    // Permutations of the axes are listed one by one, since the lookup takes off signs but does
    // not sort. Steps such as (2, 0, 0), (2, 2, 0) and (0, 0, 0) are absent and fall through to 0.
    static const SStep s_a[] = {{1, 0, 0, 18918}, {0, 1, 0, 18918}, {0, 0, 1, 18918}, {1, 1, 0, 26755},
                                {1, 0, 1, 26755}, {0, 1, 1, 26755}, {2, 1, 0, 42303}, {1, 2, 0, 42303},
                                {2, 0, 1, 42303}, {0, 2, 1, 42303}, {1, 1, 1, 42303}, {1, 0, 2, 42303},
                                {0, 1, 2, 42303}, {2, 1, 1, 46341}, {1, 2, 1, 46341}, {1, 1, 2, 46341},
                                {2, 2, 1, 56756}, {2, 1, 2, 56756}, {1, 2, 2, 56756}};
    for (const SStep& o : s_a)
        if (o.a == dx && o.b == dy && o.c == dz)
            return o.w;
    // 0 is a marker and not a free step: a caller that loops over a whole neighbourhood has to
    // skip it, or the neighbour's value would be taken over at no cost.
    return 0;
}

// A slice of int32 values with rows of W and the density rows beside it.
struct SSlices
{
    // The tests work on row 4 from column 2 on, so the two rows and two columns that the chamfer
    // reaches on each side stay inside the slice. A longer run or another start row must keep that
    // margin.
    static constexpr int W = 64, H = 9;
    std::vector<int32_t> aPrev1 = std::vector<int32_t>(W * H), aPrev2 = std::vector<int32_t>(W * H);
    std::vector<int32_t> aValues = std::vector<int32_t>(W * H);
    std::vector<uint16_t> aDensity = std::vector<uint16_t>(W * H);
};

// Values for one direction, weighted towards the decisions the kernels make: the sentinel itself,
// values close to it on both sides, plain densities, and in half of the draws a wide range. For
// erosions that range is moved up by 65535, giving -134465 to 265534.
int32_t iRandomValue(std::mt19937& o, bool bDilate)
{
    const int32_t iUnset = bDilate ? iLowUnset : iHighUnset;
    switch (o() % 6)
    {
    case 0:
        return iUnset;
    case 1:
        // From 20000 below the sentinel to 19999 above it, so some values are valid by so little
        // that one step of 18918 makes them unset again.
        return iUnset + int32_t(o() % 40000) - 20000;
    case 2:
        return int32_t(o() % 65536);
    default:
        return int32_t(o() % 400000) - 200000 + (bDilate ? 0 : 65535);
    }
}

// Half the draws are 0 or 65535, the two densities that select a branch of the rules, and a
// quarter are 1 or 65534, which must not be mistaken for them.
uint16_t tRandomDensity(std::mt19937& o)
{
    switch (o() % 4)
    {
    case 0:
        return 0;
    case 1:
        return 65535;
    case 2:
        return o() % 2 ? 1 : 65534;
    default:
        return uint16_t(o());
    }
}

// All four arrays draw from the one generator in a fixed order per voxel, so a seed gives the same
// slices each time. Another draw in between changes every case after it.
SSlices oRandomSlices(std::mt19937& o, bool bDilate)
{
    SSlices s;
    for (int i = 0; i < SSlices::W * SSlices::H; ++i)
    {
        s.aPrev1[i] = iRandomValue(o, bDilate);
        s.aPrev2[i] = iRandomValue(o, bDilate);
        s.aValues[i] = iRandomValue(o, bDilate);
        s.aDensity[i] = tRandomDensity(o);
    }
    return s;
}

// The row initialisation of one voxel at index i of the slices.
int32_t iRowReference(const SSlices& s, int i, bool bDilate)
{
    // The density picks one of three results: the sentinel at one extreme, the density itself in
    // between, and at the other extreme the best value reachable from the two previous slices.
    const uint16_t d = s.aDensity[i];
    if (d == (bDilate ? 65535 : 0))
        return bDilate ? iLowUnset : iHighUnset;
    if (d != (bDilate ? 0 : 65535))
        return d;
    // Starting at the end of int64 lets the first neighbour replace it whatever its value, unset
    // ones included. With only iLowUnset around, the result is therefore iLowUnset - 18918, from
    // the cheapest step (0, 0, 1), and not the sentinel.
    int64_t t = bDilate ? INT64_MIN : INT64_MAX;
    for (int dz = 1; dz <= 2; ++dz)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                // In the nearer slice all 25 steps have a weight. In the farther one 16 do: the
                // straight step (0, 0, 2) and those with only 0 and 2 as their parts are passed
                // over.
                const int32_t w = iChamferWeight(dx, dy, dz);
                if (w == 0)
                    continue;
                const int32_t n = (dz == 1 ? s.aPrev1 : s.aPrev2)[i + dx + dy * SSlices::W];
                t = bDilate ? std::max<int64_t>(t, int64_t(n) - w) : std::min<int64_t>(t, int64_t(n) + w);
            }
    // The result fits int32: the inputs lie at most 20000 beyond a sentinel and the largest weight
    // is 56756.
    return int32_t(t);
}

// One pass over count voxels from index iFirst (pass A: the voxels before it, descending; pass
// B: from it, ascending) in the scan order of the rule; below 8 voxels, none.
void PassReference(std::vector<int32_t>& a, const std::vector<uint16_t>& aDensity, int iFirst, int nCount,
                   bool bDilate, bool bPassA)
{
    // Mirrors the contract of the pass kernels, which do nothing below 8 voxels and hand the whole
    // count back to the caller.
    const int nDo = nCount < 8 ? 0 : nCount;
    // Pass A looks at rows of higher index and at the voxel to the right, pass B at rows of lower
    // index and the voxel to the left. The scan runs away from that in-row neighbour, so it has
    // been settled before it is read.
    const int r = bPassA ? SSlices::W : -SSlices::W;
    const int iInRow = bPassA ? 1 : -1;
    for (int k = 0; k < nDo; ++k)
    {
        // In pass A iFirst is one past the run: with iFirst = 100 and 8 voxels it visits 99 down
        // to 92. Pass B would visit 100 up to 107.
        const int i = bPassA ? iFirst - 1 - k : iFirst + k;
        // Only voxels at density 0 in a dilation, or 65535 in an erosion, may change. The others
        // keep their value but are still read as neighbours.
        if (aDensity[i] != (bDilate ? 0 : 65535))
            continue;
        // The voxel's own value is the first candidate, so a pass can raise a value in a dilation
        // or lower it in an erosion, but not the reverse.
        int64_t t = a[i];
        auto Take = [&](int j, int32_t w)
        { t = bDilate ? std::max<int64_t>(t, int64_t(a[j]) - w) : std::min<int64_t>(t, int64_t(a[j]) + w); };
        // This reads the array being written, so a result from the previous k goes straight into
        // this one. That dependence makes a value travel along the row, and a kernel working on
        // several voxels at once has to reproduce it.
        Take(i + iInRow, iChamferWeight(1, 0, 0));
        for (int dx = -2; dx <= 2; ++dx)
            Take(i + r + dx, iChamferWeight(dx, 1, 0));
        // Two rows away only the columns beside the voxel count, as the table has (1, 2, 0) but
        // neither (0, 2, 0) nor (2, 2, 0).
        for (int dx = -1; dx <= 1; dx += 2)
            Take(i + 2 * r + dx, iChamferWeight(dx, 2, 0));
        // An unset result is not stored, even where it differs from the old value. With a[i] at
        // iLowUnset - 18918 and a neighbour at iLowUnset + 100, t becomes iLowUnset - 18818 and
        // a[i] stays as it was.
        if (bDilate ? t > iLowUnset : t < iHighUnset)
            a[i] = int32_t(t);
    }
}

uint16_t tClamp(int64_t v)
{
    return uint16_t(std::clamp<int64_t>(v, 0, 65535));
}

} // namespace

TEST(OffsetKernels, RowInitialisationMatchesTheRuleAndWritesOnlyItsVoxels)
{
    std::mt19937 oRandom(11);
    for (const bool bDilate : {true, false})
    {
        // The slices are drawn outside the lambda, so each run of it sees the same inputs and a
        // failing case number means the same data.
        std::vector<SSlices> aCases;
        for (int i = 0; i < 30; ++i)
            aCases.push_back(oRandomSlices(oRandom, bDilate));
        RunAtEveryLevel(bDilate ? "DilateRowI32" : "ErodeRowI32",
                        [&]
                        {
                            for (size_t c = 0; c < aCases.size(); ++c)
                            {
                                const SSlices& s = aCases[c];
                                // Lengths run from 1 to 56: case 1 has 2 voxels, case 3 has 1 + 3
                                // + 28 = 32, case 27 has 56. The longest run ends in column 57 and
                                // reads up to column 59 of 64.
                                const int nCount = 1 + int(c % 29) + (c % 3 == 0 ? 28 : 0);
                                const int i0 = 4 * SSlices::W + 2;
                                // The filler marks voxels the kernel must leave alone. The loop
                                // below goes over the whole slice, so a stray write before the
                                // run, after it or in another row is found.
                                std::vector<int32_t> aDst(SSlices::W * SSlices::H, 0x5A5A5A5A);
                                (bDilate ? YSimd::DilateRowI32 : YSimd::ErodeRowI32)(
                                    aDst.data() + i0, s.aPrev1.data() + i0, s.aPrev2.data() + i0,
                                    s.aDensity.data() + i0, SSlices::W * 4, uint32_t(nCount));
                                for (int i = 0; i < SSlices::W * SSlices::H; ++i)
                                {
                                    const bool bInside = i >= i0 && i < i0 + nCount;
                                    ASSERT_EQ(aDst[i], bInside ? iRowReference(s, i, bDilate) : 0x5A5A5A5A)
                                        << "case " << c << " voxel " << i;
                                }
                            }
                        });
    }
}

TEST(OffsetKernels, RowInitialisationCases)
{
    RunAtEveryLevel("DilateRowI32",
                    [&]
                    {
                        // A case worked out by hand, to check the kernel without relying on
                        // iRowReference. Density 0 everywhere makes each voxel look at its
                        // neighbours, apart from the two changed below.
                        SSlices s;
                        std::fill(s.aPrev1.begin(), s.aPrev1.end(), iLowUnset);
                        std::fill(s.aPrev2.begin(), s.aPrev2.end(), iLowUnset);
                        std::fill(s.aDensity.begin(), s.aDensity.end(), 0);
                        const int i0 = 4 * SSlices::W + 10;
                        // The only valid neighbour lies at (-1, -1) in the previous slice.
                        s.aPrev1[i0 - 1 - SSlices::W] = 30000;
                        s.aDensity[i0 + 2] = 65535;
                        s.aDensity[i0 + 3] = 777;
                        std::vector<int32_t> aDst(SSlices::W * SSlices::H, 99);
                        YSimd::DilateRowI32(aDst.data() + i0, s.aPrev1.data() + i0, s.aPrev2.data() + i0,
                                            s.aDensity.data() + i0, SSlices::W * 4, 5);
                        // The step is (-1, -1, 1) with weight 42303, which gives -12303: results
                        // of a dilation may be negative.
                        EXPECT_EQ(aDst[i0], 30000 - 42303);
                        // Nothing valid around: one step below the sentinel, itself unset.
                        EXPECT_EQ(aDst[i0 + 4], iLowUnset - 18918);
                        // A density of 65535 gives exactly the sentinel and 777 is copied as it
                        // is, both without regard to the slices around them.
                        EXPECT_EQ(aDst[i0 + 2], iLowUnset);
                        EXPECT_EQ(aDst[i0 + 3], 777);
                        // Exactly five voxels written.
                        EXPECT_EQ(aDst[i0 + 5], 99);
                        EXPECT_EQ(aDst[i0 - 1], 99);
                    });
}

TEST(OffsetKernels, PassesMatchTheRuleAndLeaveOnlyRunsBelowEight)
{
    std::mt19937 oRandom(12);
    // The four kernels share one signature: values changed in place, densities, the distance in
    // bytes to the next row to read, and the count. They return how many voxels they left undone.
    struct SPass
    {
        const char* pszName;
        uint32_t (*pfn)(int32_t*, const uint16_t*, ptrdiff_t, uint32_t);
        bool bDilate, bPassA;
    };
    const SPass aPasses[] = {{"OffsetMaxPassA", YSimd::OffsetMaxPassA, true, true},
                             {"OffsetMaxPassB", YSimd::OffsetMaxPassB, true, false},
                             {"OffsetMinPassA", YSimd::OffsetMinPassA, false, true},
                             {"OffsetMinPassB", YSimd::OffsetMinPassB, false, false}};
    for (const SPass& oPass : aPasses)
    {
        std::vector<SSlices> aCases;
        for (int i = 0; i < 40; ++i)
            aCases.push_back(oRandomSlices(oRandom, oPass.bDilate));
        RunAtEveryLevel(
            oPass.pszName,
            [&]
            {
                for (size_t c = 0; c < aCases.size(); ++c)
                {
                    // Every fourth case has 0 or 4 voxels, which the kernel must refuse. The
                    // others have 14 to 52, mostly not multiples of 8, so the end of a run that
                    // fills no whole step is covered too.
                    const uint32_t nCount = uint32_t(c % 4 == 0 ? c % 8 : 13 + c % 45);
                    const int iRow = 4 * SSlices::W;
                    // Both passes cover the same columns, from 2 on; pass A is given the end of
                    // the run because it works downwards from there.
                    const int iFirst = oPass.bPassA ? iRow + 2 + int(nCount) : iRow + 2;
                    std::vector<int32_t> a = aCases[c].aValues, aRef = a;
                    PassReference(aRef, aCases[c].aDensity, iFirst, int(nCount), oPass.bDilate, oPass.bPassA);
                    // The kernels take bytes where PassReference counts elements, hence the factor
                    // 4 for int32. The sign must agree with the pass: positive for A, negative for
                    // B.
                    const ptrdiff_t r = oPass.bPassA ? SSlices::W * 4 : -SSlices::W * 4;
                    const uint32_t nLeft =
                        oPass.pfn(a.data() + iFirst, aCases[c].aDensity.data() + iFirst, r, nCount);
                    // A run of 8 or more is finished completely, whatever its remainder; a shorter
                    // one is returned whole.
                    ASSERT_EQ(nLeft, nCount < 8 ? nCount : 0) << "case " << c;
                    // Comparing the entire slices also shows writes outside the run and changes to
                    // voxels that are not eligible.
                    ASSERT_EQ(a, aRef) << "case " << c << " count " << nCount;
                }
            });
    }
    // Count 13: all thirteen processed, the chain carried through the last step over them,
    // nothing beyond; below 8 nothing is written.
    RunAtEveryLevel(
        "OffsetMaxPassB",
        [&]
        {
            std::vector<int32_t> a(SSlices::W * SSlices::H, iLowUnset);
            std::vector<uint16_t> d(a.size(), 0);
            const int i0 = 4 * SSlices::W + 2;
            // The only valid value sits just before the run, so each voxel can get its value only
            // from its left neighbour: 31082, 12164, -6754 and so on down to -195934 at the
            // thirteenth.
            a[i0 - 1] = 50000;
            EXPECT_EQ(0u, YSimd::OffsetMaxPassB(a.data() + i0, d.data() + i0, -SSlices::W * 4, 13));
            for (int k = 0; k < 13; ++k)
                EXPECT_EQ(a[i0 + k], 50000 - 18918 * (k + 1)) << k;
            EXPECT_EQ(a[i0 + 13], iLowUnset);
            std::vector<int32_t> b(SSlices::W * SSlices::H, iLowUnset);
            b[i0 - 1] = 50000;
            // Seven voxels come back as seven left over, and the first stays unset although a
            // valid neighbour lies right beside it.
            EXPECT_EQ(7u, YSimd::OffsetMaxPassB(b.data() + i0, d.data() + i0, -SSlices::W * 4, 7));
            EXPECT_EQ(b[i0], iLowUnset);
        });
}

// Chains along a row: runs of eligible voxels longer than a vector step, broken by a few
// that are not, with valid values only here and there, so that one value travels through
// whole steps and into the next; the rule decides every voxel.
TEST(OffsetKernels, PassesCarryChainsThroughWholeSteps)
{
    std::mt19937 oRandom(14);
    struct SCase
    {
        int iBreakEvery; // one voxel in so many is not eligible (0: none)
        int iSeedEvery;  // one voxel in so many holds a valid value
    };
    // The pairs go from an unbroken row with few seeds, where values travel far, to rows broken at
    // about every third voxel. A seed rate of 1 leaves all the random values in place, since a
    // remainder by 1 is 0.
    const SCase aCases[] = {{0, 40}, {0, 7}, {23, 11}, {9, 5}, {3, 13}, {17, 1}};
    for (const bool bDilate : {true, false})
        for (const bool bPassA : {true, false})
            for (const SCase& oCase : aCases)
            {
                SSlices s = oRandomSlices(oRandom, bDilate);
                const int32_t iUnset = bDilate ? iLowUnset : iHighUnset;
                for (int i = 0; i < SSlices::W * SSlices::H; ++i)
                {
                    // The test for 0 must come first, as it keeps the remainder from dividing by
                    // zero. A voxel picked here gets a random density, which may still happen to
                    // be the eligible one.
                    const bool bBreak =
                        oCase.iBreakEvery > 0 && int(oRandom() % unsigned(oCase.iBreakEvery)) == 0;
                    s.aDensity[i] = bBreak ? tRandomDensity(oRandom) : (bDilate ? 0 : 65535);
                    // The voxels that are not seeds become unset in two ways, as the sentinel or
                    // one straight step beyond it, the value row initialisation leaves where
                    // nothing valid is near. A pass must treat both as unset.
                    if (oRandom() % unsigned(oCase.iSeedEvery) != 0)
                        s.aValues[i] = oRandom() % 5 == 0 ? iUnset + (bDilate ? -18918 : 18918) : iUnset;
                }
                // 56 voxels from column 2 end at column 57, leaving room for the reach of two
                // columns.
                const uint32_t nCount = 56;
                const int iRow = 4 * SSlices::W;
                const int iFirst = bPassA ? iRow + 2 + int(nCount) : iRow + 2;
                const char* pszName = bDilate ? (bPassA ? "OffsetMaxPassA" : "OffsetMaxPassB")
                                              : (bPassA ? "OffsetMinPassA" : "OffsetMinPassB");
                auto pfn = bDilate ? (bPassA ? YSimd::OffsetMaxPassA : YSimd::OffsetMaxPassB)
                                   : (bPassA ? YSimd::OffsetMinPassA : YSimd::OffsetMinPassB);
                RunAtEveryLevel(pszName,
                                [&]
                                {
                                    std::vector<int32_t> a = s.aValues, aRef = a;
                                    PassReference(aRef, s.aDensity, iFirst, int(nCount), bDilate, bPassA);
                                    const ptrdiff_t r = bPassA ? SSlices::W * 4 : -SSlices::W * 4;
                                    const uint32_t nLeft =
                                        pfn(a.data() + iFirst, s.aDensity.data() + iFirst, r, nCount);
                                    EXPECT_EQ(nLeft, 0u);
                                    EXPECT_EQ(a, aRef) << oCase.iBreakEvery << " " << oCase.iSeedEvery;
                                });
            }
}

TEST(OffsetKernels, StoresMatchTheRule)
{
    std::mt19937 oRandom(13);
    // Exactly one of the two pointers is set, and it tells the kinds apart. A select writes every
    // voxel, taking the source density where the value is unset. A merge leaves such voxels alone
    // and otherwise keeps the larger density in a dilation, the smaller in an erosion.
    struct SStore
    {
        const char* pszName;
        void (*pfnSelect)(uint16_t*, const int32_t*, int32_t, uint32_t, const uint16_t*);
        void (*pfnMerge)(uint16_t*, const int32_t*, int32_t, uint32_t);
        bool bDilate;
    };
    const SStore aStores[] = {
        {"OffsetStoreClampA", YSimd::OffsetStoreClampA, nullptr, true},
        {"OffsetStoreClampB", YSimd::OffsetStoreClampB, nullptr, false},
        {"OffsetStoreMaxA", nullptr, YSimd::OffsetStoreMaxA, true},
        {"OffsetStoreMinA", nullptr, YSimd::OffsetStoreMinA, false},
    };
    // Offsets of 70000 and more exceed the density range, so they push many sums past its ends:
    // 2000 + 70000 is stored as 65535, 2000 - 70000 as 0.
    const int32_t aiOffsets[] = {0, 18918, -18918, 70000, -70000, 123457, -1};
    for (const SStore& o : aStores)
    {
        RunAtEveryLevel(o.pszName,
                        [&]
                        {
                            for (int c = 0; c < 42; ++c)
                            {
                                // Counts are 32, 64 and 96. With seven offsets and 42 cases, each
                                // offset meets each count twice.
                                const uint32_t nCount = 32u * uint32_t(1 + c % 3);
                                auto paValues = paAligned<int32_t>(nCount);
                                // The extra room holds the guard value written at index nCount,
                                // which has to survive the call.
                                auto paDst = paAligned<uint16_t>(nCount + 32);
                                auto paSrc = paAligned<uint16_t>(nCount);
                                // Some steps all valid, some all unset, most mixed.
                                for (uint32_t i = 0; i < nCount; ++i)
                                {
                                    // The first kind lies between -2000 and 67999: valid in both
                                    // directions, yet beyond both ends of the density range, so
                                    // the clamp matters even with a small offset.
                                    paValues[i] = c % 7 == 1   ? int32_t(oRandom() % 70000) - 2000
                                                  : c % 7 == 2 ? (o.bDilate ? iLowUnset : iHighUnset)
                                                               : iRandomValue(oRandom, o.bDilate);
                                    paSrc[i] = uint16_t(oRandom());
                                    paDst[i] = uint16_t(oRandom());
                                }
                                paDst[nCount] = 0x1234;
                                const int32_t iOffset = aiOffsets[c % std::size(aiOffsets)];
                                // The reference starts from the old destination, because a merge
                                // depends on it and must keep it where the value is unset.
                                std::vector<uint16_t> aRef(paDst.get(), paDst.get() + nCount);
                                for (uint32_t i = 0; i < nCount; ++i)
                                {
                                    const int32_t v = paValues[i];
                                    // Validity is decided on the value before the offset is added;
                                    // otherwise an offset could turn a sentinel into a valid
                                    // value.
                                    const bool bValid = o.bDilate ? v > iLowUnset : v < iHighUnset;
                                    const uint16_t t = tClamp(int64_t(v) + iOffset);
                                    if (o.pfnSelect)
                                        aRef[i] = bValid ? t : paSrc[i];
                                    else if (bValid)
                                        aRef[i] = o.bDilate ? std::max(aRef[i], t) : std::min(aRef[i], t);
                                }
                                if (o.pfnSelect)
                                    o.pfnSelect(paDst.get(), paValues.get(), iOffset, nCount, paSrc.get());
                                else
                                    o.pfnMerge(paDst.get(), paValues.get(), iOffset, nCount);
                                ASSERT_EQ(std::vector<uint16_t>(paDst.get(), paDst.get() + nCount), aRef)
                                    << "case " << c;
                                ASSERT_EQ(paDst[nCount], 0x1234);
                            }
                        });
    }
}

namespace
{

// The gradient repair's choice for voxel i of a row, written from its description: the
// candidates in order (the row's voxel behind, then the rows behind in y and z), the first of
// largest distance from h; kept when it does not lead away from the surface or is not the
// steepest step around the voxel.
uint8_t nRepairReference(const std::vector<std::vector<uint16_t>>& aRows, int i, int iDir)
{
    // The "back" rows lie behind in the direction of the sweep. For the backward sweep the caller
    // swaps them with the "ahead" rows and passes iDir = -1, so this one function describes both.
    const std::vector<uint16_t>&oRow = aRows[0], &oYBack = aRows[1], &oZBack = aRows[2], &oYAhead = aRows[3],
          &oZAhead = aRows[4];
    const int64_t h = oRow[size_t(i)];
    const int64_t aBack[3] = {oRow[size_t(i - iDir)], oYBack[size_t(i)], oZBack[size_t(i)]};
    int iBest = 0;
    // The strict comparison lets the earlier candidate win a tie: with h = 100 and 90, 110, 95
    // behind it, the distances are 10, 10 and 5 and the row's own voxel is chosen.
    for (int c = 0; c < 3; ++c)
        if (std::llabs(h - aBack[c]) > std::llabs(h - aBack[iBest]))
            iBest = c;
    const int64_t m = aBack[iBest];
    const bool bUpper = h >= 32768;
    // In the upper half the chosen neighbour must be lower than h, in the lower half higher. For h
    // = 40000 a neighbour of 39000 goes on and one of 41000 keeps the voxel.
    if (m == h || (bUpper ? m > h : m < h))
        return YSimd::nRepairKeep;
    const int64_t aAhead[3] = {oRow[size_t(i + iDir)], oYAhead[size_t(i)], oZAhead[size_t(i)]};
    for (const int64_t a : aAhead)
    {
        // An equal step ahead does not stop the forward sweep but does stop the backward one. With
        // 39000 on both sides of 40000, only the forward sweep acts. This asymmetry is why the two
        // never both change a voxel.
        const bool bSteeper =
            iDir > 0 ? std::llabs(h - a) > std::llabs(h - m) : std::llabs(h - a) >= std::llabs(h - m);
        if (bSteeper)
            return YSimd::nRepairKeep;
    }
    // On the same side of the surface the code is the candidate's index, 0 to 2; if the step
    // crosses between 32767 and 32768 it is nRepairAcross.
    return bUpper == (m >= 32768) ? uint8_t(iBest) : YSimd::nRepairAcross;
}

// The step of a voxel the repair rescales (code c, not nRepairKeep), from its description.
double dRepairStepReference(const std::vector<std::vector<uint16_t>>& aRows, int i, int iDir, uint8_t c)
{
    const double h = aRows[0][size_t(i)];
    const double aBack[3] = {double(aRows[0][size_t(i - iDir)]), double(aRows[1][size_t(i)]),
                             double(aRows[2][size_t(i)])};
    // The root cannot be 0 here, because a voxel whose three neighbours behind all equal h is
    // kept. The result is compared exactly, so the order of these operations matters as well.
    const double g = std::sqrt((h - aBack[0]) * (h - aBack[0]) + (h - aBack[1]) * (h - aBack[1]) +
                               (h - aBack[2]) * (h - aBack[2]));
    // The chosen difference is scaled by 18918 over the gradient's length. With h = 40000 and
    // 39000, 40000, 40000 behind, the step is 18918; with a second 39000 it falls to about 13377.
    // Across the surface the difference is taken to 32767 and not to the neighbour.
    return (c == YSimd::nRepairAcross ? h - 32767.0 : h - aBack[c]) * 18918.0 / g;
}

uint16_t tRepairDensity(std::mt19937& o, uint16_t tNear)
{
    switch (o() % 7)
    {
    case 0:
        return tNear; // equal neighbours: ties and flat runs
    case 1:
        return uint16_t(32766 + o() % 4); // either side of the surface
    case 2:
        return o() % 2 ? 0 : 65535;
    case 3:
        return uint16_t(tNear + int(o() % 41) - 20);
    default:
        return uint16_t(o());
    }
}

} // namespace

TEST(OffsetKernels, RepairCandidatesMatchTheRuleInBothDirections)
{
    std::mt19937 oRandom(14);
    constexpr int nLength = 72;
    struct SCase
    {
        std::vector<std::vector<uint16_t>> aRows; // row, y back, z back, y ahead, z ahead
        int nCount;
    };
    std::vector<SCase> aCases;
    for (int c = 0; c < 60; ++c)
    {
        // Cases 0, 20 and 40 have no voxels, and the others 2 to 60. Starting at index 3 of 72,
        // this leaves neighbours and guard elements on both sides.
        SCase o{std::vector<std::vector<uint16_t>>(5, std::vector<uint16_t>(nLength)),
                c % 20 == 0 ? 0 : 1 + c % 61};
        for (int i = 0; i < nLength; ++i)
        {
            // Flat stretches and ramps as well as noise.
            const uint16_t tBase = c % 3 == 0 ? 40000 : uint16_t(20000 + 600 * i);
            // Every fifth case is the bare base in all five rows. On a ramp, voxel 22 has 33200
            // with 32600 behind and 33800 ahead: the equal steps let the forward sweep act, and as
            // 32600 is below 32768 the code is nRepairAcross.
            for (auto& a : o.aRows)
                a[size_t(i)] = c % 5 == 1 ? tBase : tRepairDensity(oRandom, tBase);
        }
        aCases.push_back(std::move(o));
    }
    // The kernel takes the rows below the row as the forward sweep's rows behind it, those
    // above as the backward sweep's.
    auto aBackwardRows = [](const std::vector<std::vector<uint16_t>>& a) {
        // Swaps the y and z rows behind with those ahead. The row itself stays in place, as iDir
        // already turns the direction along it.
        return std::vector<std::vector<uint16_t>>{a[0], a[3], a[4], a[1], a[2]};
    };
    RunAtEveryLevel(
        "RepairCandidates",
        [&]
        {
            for (size_t c = 0; c < aCases.size(); ++c)
                for (const auto& [bForward, bBackward] :
                     {std::pair(true, true), {true, false}, {false, true}})
                {
                    const SCase& o = aCases[c];
                    const auto aBackward = aBackwardRows(o.aRows);
                    const int i0 = 3;
                    // The fillers mark elements outside the run. 0xA5 also serves the last check,
                    // which must not count untouched codes as changes.
                    std::vector<uint8_t> aCode(nLength, 0xA5);
                    std::vector<double> adStep(nLength, -1.0);
                    const bool bChanged = YSimd::RepairCandidates(
                        aCode.data() + i0, adStep.data() + i0, o.aRows[0].data() + i0, o.aRows[1].data() + i0,
                        o.aRows[2].data() + i0, o.aRows[3].data() + i0, o.aRows[4].data() + i0, bForward,
                        bBackward, uint32_t(o.nCount));
                    for (int i = 0; i < nLength; ++i)
                    {
                        const bool bInside = i >= i0 && i < i0 + o.nCount;
                        const uint8_t nCode = aCode[size_t(i)];
                        if (!bInside)
                        {
                            ASSERT_EQ(nCode, 0xA5) << "case " << c << " voxel " << i;
                            ASSERT_EQ(adStep[size_t(i)], -1.0) << "case " << c << " voxel " << i;
                            continue;
                        }
                        // Each sweep's rule on its own: at most one of them changes the voxel.
                        const uint8_t nForward = nRepairReference(o.aRows, i, 1);
                        const uint8_t nBackward = nRepairReference(aBackward, i, -1);
                        // The expected code below relies on this: if both sweeps could change a
                        // voxel, the result would depend on their order.
                        ASSERT_TRUE(nForward == YSimd::nRepairKeep || nBackward == YSimd::nRepairKeep)
                            << "case " << c << " voxel " << i;
                        // A disabled sweep contributes nothing, even where its rule would act. A
                        // change by the backward sweep carries the nRepairBackward bit on top of
                        // its code, so the two directions can be told apart.
                        const uint8_t nExpected = bForward && nForward != YSimd::nRepairKeep ? nForward
                                                  : bBackward && nBackward != YSimd::nRepairKeep
                                                      ? uint8_t(nBackward | YSimd::nRepairBackward)
                                                      : YSimd::nRepairKeep;
                        ASSERT_EQ(nCode, nExpected)
                            << "case " << c << " sweeps " << bForward << bBackward << " voxel " << i;
                        // Bit for bit: the new density is this step plus a density, rounded.
                        if (nCode != YSimd::nRepairKeep)
                        {
                            // The step is checked only where the voxel changes; for a kept voxel
                            // its content is left open.
                            const bool bOfBackward = (nCode & YSimd::nRepairBackward) != 0;
                            ASSERT_EQ(adStep[size_t(i)],
                                      bOfBackward ? dRepairStepReference(aBackward, i, -1, nBackward)
                                                  : dRepairStepReference(o.aRows, i, 1, nForward))
                                << "case " << c << " voxel " << i;
                        }
                    }
                    // The return value must be true exactly when some voxel has a code other than
                    // nRepairKeep, so it is false for an empty run.
                    ASSERT_EQ(bChanged,
                              std::any_of(aCode.begin(), aCode.end(),
                                          [](uint8_t n) { return n != YSimd::nRepairKeep && n != 0xA5; }))
                        << "case " << c;
                }
        });
}

// The seeding's bit masks against the rule per voxel: every count from 0 over two words and a
// half, from unaligned starts, with values at the limits' edges (a limit's neighbours, the
// sentinels, the densities 0, 1, 65534, 65535); the words past the count stay untouched.
TEST(OffsetKernels, BitMasksMatchTheRulePerVoxel)
{
    std::mt19937 oRandom(13);
    // 180 voxels need at most three words, and the fourth is there to show a write past the end.
    constexpr int nLength = 180, nWords = nLength / 64 + 2;
    std::vector<uint16_t> atDensity(nLength);
    for (uint16_t& t : atDensity)
        t = tRandomDensity(oRandom);
    const int32_t aiLimits[] = {-18918, 65535 + 37836, 0};
    std::vector<int32_t> aiValues(nLength);
    for (int i = 0; i < nLength; ++i)
    {
        // Two thirds of the positions are drawn around the upper limit, 103371, and one third
        // around -18918. The values one below, at and one above a limit show whether the
        // comparison is strict.
        const int32_t iLimit = aiLimits[size_t(i) % 3 == 2 ? 0 : 1];
        switch (oRandom() % 4)
        {
        case 0:
            aiValues[size_t(i)] = iLimit + int32_t(oRandom() % 3) - 1;
            break;
        case 1:
            aiValues[size_t(i)] = oRandom() % 2 ? iLowUnset : iHighUnset;
            break;
        default:
            aiValues[size_t(i)] = iRandomValue(oRandom, oRandom() % 2 == 0);
        }
    }
    // Words of bits from fnBit(i) for count voxels from i0 on, and the words the kernel leaves.
    auto fnExpect = [](int i0, int nCount, auto fnBit)
    {
        // Bit k of word w stands for voxel i0 + 64 * w + k. For a count of 70, word 0 is full,
        // word 1 uses bits 0 to 5 with the rest zero, and words 2 and 3 keep the filler.
        std::vector<uint64_t> an(nWords, 0xA5A5A5A5A5A5A5A5ull);
        for (int w = 0; w < (nCount + 63) / 64; ++w)
        {
            an[size_t(w)] = 0;
            for (int k = 0; k < 64 && 64 * w + k < nCount; ++k)
                an[size_t(w)] |= uint64_t(fnBit(i0 + 64 * w + k)) << k;
        }
        return an;
    };
    for (const char* pszOperation : {"OffsetPartialBits", "OffsetLiveBitsMax", "OffsetLiveBitsMin"})
        RunAtEveryLevel(
            pszOperation,
            [&]
            {
                const std::string str = pszOperation;
                // The starts shift the data against the bits, as bit 0 belongs to voxel i0 and not
                // to the start of the array. Counts go up singly to 70, past the first word
                // boundary, and then by 13.
                for (const int i0 : {0, 1, 7})
                    for (int nCount = 0; i0 + nCount <= nLength; nCount += nCount < 70 ? 1 : 13)
                        for (const int32_t iLimit : aiLimits)
                        {
                            std::vector<uint64_t> an(nWords, 0xA5A5A5A5A5A5A5A5ull), anExpected;
                            if (str == "OffsetPartialBits")
                            {
                                YSimd::OffsetPartialBits(an.data(), atDensity.data() + i0, uint32_t(nCount));
                                // The remainder by 65535 is 0 just for the densities 0 and 65535,
                                // so a bit is set for the voxels strictly between them.
                                anExpected = fnExpect(
                                    i0, nCount, [&](int i) { return atDensity[size_t(i)] % 65535 != 0; });
                            }
                            else
                            {
                                // The Max form marks values above the limit and the Min form those
                                // below it. A value equal to the limit is marked by neither.
                                const bool bAbove = str == "OffsetLiveBitsMax";
                                (bAbove ? YSimd::OffsetLiveBitsMax : YSimd::OffsetLiveBitsMin)(
                                    an.data(), aiValues.data() + i0, iLimit, uint32_t(nCount));
                                anExpected = fnExpect(i0, nCount,
                                                      [&](int i)
                                                      {
                                                          const int32_t v = aiValues[size_t(i)];
                                                          return bAbove ? v > iLimit : v < iLimit;
                                                      });
                            }
                            ASSERT_EQ(an, anExpected) << pszOperation << " from " << i0 << " count " << nCount
                                                      << " limit " << iLimit;
                        }
            });
}
