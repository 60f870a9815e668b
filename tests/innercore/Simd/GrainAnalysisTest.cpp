/*
 * Checks the statistics gathered over a grain of 4096 16-bit values, and the routines that tell
 * whether a block holds a single value. A plain loop recomputes the sum, the inside count, the
 * uniformity flag and two bounding boxes, and ExpectStats compares them with the routine's result.
 * Both statistics tests take their grains from one generator that puts the edge cases first; one
 * of them picks grains by index, so their order must not change.
 */
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/GrainAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace SimdTest;

namespace
{

struct SExpected
{
    // Minima start at 15 and maxima at 0, so a box that no voxel enters stays at 15 to 0. The
    // routine must report the same for an empty box.
    uint32_t aOccMin[3] = {15, 15, 15}, aOccMax[3] = {}, aInMin[3] = {15, 15, 15}, aInMax[3] = {};
    uint32_t uSum = 0;
    uint32_t uInside = 0;
    bool bNonUniform = false;
};

SExpected oScalar(const unsigned short* pGrain)
{
    SExpected o;
    for (uint32_t i = 0; i < 4096; ++i)
    {
        const unsigned short v = pGrain[i];
        // The axes are x, y, z: index 2421 = 9 * 256 + 7 * 16 + 5 splits into 5, 7 and 9.
        const uint32_t a[3] = {i & 15, (i >> 4) & 15, i >> 8};
        o.uSum += v;
        // Comparing with voxel 0 alone is enough: if every voxel equals it, the grain is uniform.
        o.bNonUniform |= v != pGrain[0];
        for (int k = 0; k < 3; ++k)
        {
            if (v != 0)
            {
                o.aOccMin[k] = std::min(o.aOccMin[k], a[k]);
                o.aOccMax[k] = std::max(o.aOccMax[k], a[k]);
            }
            if (v >= 0x8000)
            {
                o.aInMin[k] = std::min(o.aInMin[k], a[k]);
                o.aInMax[k] = std::max(o.aInMax[k], a[k]);
            }
        }
        o.uInside += v >= 0x8000;
    }
    return o;
}

void ExpectStats(const SGrainStats& o, const SExpected& e)
{
    for (int k = 0; k < 3; ++k)
    {
        // Only the low 16 bits of each bound are compared, so this test says nothing about higher
        // bits.
        EXPECT_EQ(o.aNonZeroMin[k] & 0xFFFF, e.aOccMin[k]) << "axis " << k;
        EXPECT_EQ(o.aNonZeroMax[k] & 0xFFFF, e.aOccMax[k]) << "axis " << k;
        EXPECT_EQ(o.aInsideMin[k] & 0xFFFF, e.aInMin[k]) << "axis " << k;
        EXPECT_EQ(o.aInsideMax[k] & 0xFFFF, e.aInMax[k]) << "axis " << k;
    }
    EXPECT_EQ(o.uSum, e.uSum);
    EXPECT_EQ(o.usInsideCount, e.uInside);
    EXPECT_EQ(o.bNonUniform, e.bNonUniform ? 1 : 0);
}

// Grains of the edge cases, then sparse ones with values in a random box.
std::vector<std::vector<unsigned short>> aAnalysisGrains()
{
    auto At = [](int x, int y, int z) { return size_t(256 * z + 16 * y + x); };
    std::vector<std::vector<unsigned short>> a;
    a.emplace_back(4096, 0);
    a.emplace_back(4096, 0xFFFF);
    a.emplace_back(4096, 0);
    a.back()[At(5, 7, 9)] = 0x8001;
    a.emplace_back(4096, 0x8000);
    // 7FFFh is just below the inside threshold of 8000h, so 4095 voxels count as inside, while the
    // box still reaches 15 on each axis through other voxels.
    a.back()[At(15, 15, 15)] = 0x7FFF;
    a.emplace_back(4096, 0);
    a.back()[At(3, 12, 1)] = 1;
    a.emplace_back(4096, 0x4000);
    // The odd voxel is the very one that oScalar measures uniformity against, so here every other
    // voxel differs from it.
    a.back()[At(0, 0, 0)] = 0x4001;
    std::mt19937 oRandom(110);
    // Every voxel set: values over the whole range, and values at or above 8000h only, whose
    // sums lean on the inside count most.
    for (const unsigned uLow : {0u, 0x8000u})
    {
        a.emplace_back(4096, 0);
        for (unsigned short& v : a.back())
            v = static_cast<unsigned short>(uLow + oRandom() % (0x10000u - uLow));
    }
    for (int n = 0; n < 12; ++n)
    {
        a.emplace_back(4096, 0);
        int lo[3], hi[3];
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = int(oRandom() % 16);
            // Keeps lo <= hi <= 15: with lo = 13 the remainder is 0 to 2, so hi is 13 to 15.
            hi[k] = lo[k] + int(oRandom() % (16 - lo[k]));
        }
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                    if (oRandom() % 3 == 0)
                        a.back()[At(x, y, z)] = usEdgeValue(oRandom);
    }
    return a;
}

} // namespace

TEST(GrainAnalysis, EdgeGrainsGiveTheStatedFields)
{
    const auto aGrains = aAnalysisGrains();
    auto pGrain = paAligned<unsigned short>(4096);
    SGrainStats oStats;
    std::copy(aGrains[3].begin(), aGrains[3].end(), pGrain.get());
    YSimd::AnalyzeGrainU16(&oStats, pGrain.get(), nullptr);
    EXPECT_EQ(oStats.usInsideCount, 4095);
    EXPECT_EQ(oStats.bNonUniform, 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(oStats.aInsideMax[k] & 0xFFFF, 15u);
    std::copy(aGrains[1].begin(), aGrains[1].end(), pGrain.get());
    YSimd::AnalyzeGrainU16(&oStats, pGrain.get(), nullptr);
    // This is 4096 * 65535, the largest sum a grain can have, and it still fits in 32 bits.
    EXPECT_EQ(oStats.uSum, 268431360u);
    EXPECT_EQ(oStats.usInsideCount, 4096);
    EXPECT_EQ(oStats.bNonUniform, 0);
}

TEST(GrainAnalysis, EveryLevelMatchesScalar)
{
    const auto aGrains = aAnalysisGrains();
    auto pGrain = paAligned<unsigned short>(4096);
    auto pNext = paAligned<unsigned short>(4096);
    RunAtEveryLevel("AnalyzeGrainU16",
                    [&]
                    {
                        for (size_t n = 0; n < aGrains.size(); ++n)
                        {
                            std::copy(aGrains[n].begin(), aGrains[n].end(), pGrain.get());
                            SGrainStats oStats;
                            // Preset with a pattern, so that a field the routine leaves unwritten
                            // does not pass on a right value left over from before.
                            std::memset(&oStats, 0x5A, sizeof oStats);
                            // The prefetch address is a hint only: null, the next grain or a wild one.
                            const void* apPrefetch[] = {nullptr, pNext.get(),
                                                        reinterpret_cast<const void*>(uintptr_t(16))};
                            YSimd::AnalyzeGrainU16(&oStats, pGrain.get(), apPrefetch[n % 3]);
                            SCOPED_TRACE("grain " + std::to_string(n));
                            ExpectStats(oStats, oScalar(pGrain.get()));
                            // ExpectStats uses EXPECT, which goes on after a failure; this stops
                            // at the first bad grain.
                            ASSERT_FALSE(::testing::Test::HasFailure());
                        }
                    });
}

TEST(GrainAnalysis, UniformityTestsAtEveryLevel)
{
    // The farthest word used is 7 + 256 = 263, the one just past the block at the largest offset.
    auto pBuffer = paAligned<unsigned short>(512);
    for (const char* pszName : {"bAnyNotEqualU16x256", "bAnyNotEqualU16x16"})
    {
        const bool b256 = std::string(pszName).ends_with("256");
        const size_t nCount = b256 ? 256 : 16;
        auto pfn = b256 ? YSimd::bAnyNotEqualU16x256 : YSimd::bAnyNotEqualU16x16;
        RunAtEveryLevel(
            pszName,
            [&]
            {
                for (size_t nOffset : {0u, 1u, 7u}) // no alignment is required
                    for (unsigned short usValue :
                         {static_cast<unsigned short>(0), static_cast<unsigned short>(0x8000),
                          static_cast<unsigned short>(0xFFFF), static_cast<unsigned short>(0x1234)})
                    {
                        unsigned short* p = pBuffer.get() + nOffset;
                        std::fill_n(p, nCount, usValue);
                        // For FFFFh the sum wraps to 0, which still differs from the value.
                        p[nCount] =
                            static_cast<unsigned short>(usValue + 1); // just past the block: must not count
                        ASSERT_EQ(pfn(p, &usValue), 0u) << "value " << usValue;
                        for (size_t i : {size_t(0), nCount - 1, nCount / 2 + 3})
                            for (unsigned short usFlip :
                                 {static_cast<unsigned short>(1), static_cast<unsigned short>(0x100),
                                  static_cast<unsigned short>(0x8000)})
                            {
                                p[i] ^= usFlip;
                                ASSERT_NE(pfn(p, &usValue), 0u)
                                    << "difference at " << i << " flip " << usFlip;
                                // Undoes the flip, so that the next difference tried is again the
                                // only one in the block.
                                p[i] ^= usFlip;
                            }
                    }
            });
    }
}
