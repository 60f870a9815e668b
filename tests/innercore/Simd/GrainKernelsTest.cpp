/*
 * Runs the per-voxel operations, the narrowing conversion, copies, swap and fills on grains of
 * 4096 values and compares the results with scalar code. Two tables pair a kernel with a scalar
 * function for one voxel, and a parameterised test for each table applies both to the grains of
 * aGrains. In those kernels the first argument is input and output at once, so it is loaded again
 * before each comparison. Later tests pick grains by their index in aGrains, so the order there
 * matters.
 */
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/GrainKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace SimdTest;

namespace
{

constexpr size_t nGrainValues = 4096;

// The grains every check runs on: zeros, all FFFFh, and mixes of random and edge values.
std::vector<std::vector<unsigned short>> aGrains()
{
    // The zeros and the FFFFh grain get indices 0 and 1, the mixes 2 to 5. One generator with a
    // fixed seed serves all four mixes, so each draws from where the one before stopped.
    std::mt19937 oRandom(4);
    std::vector<std::vector<unsigned short>> a;
    a.emplace_back(nGrainValues, 0);
    a.emplace_back(nGrainValues, 0xFFFF);
    for (int k = 0; k < 4; ++k)
    {
        a.emplace_back(nGrainValues);
        FillEdge(a.back().data(), nGrainValues, oRandom);
    }
    return a;
}

// The last two exceed 16 bits. Kernels receive the full word but must use only its low half, so
// 5A5A5h acts as A5A5h and FFFF0001h as 1.
const uint32_t s_auConstants[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x1234, 0x5A5A5, 0xFFFF0001};

using PFnPair = void (*)(unsigned short*, const unsigned short*);
using PFnConst = void (*)(unsigned short*, uint32_t);

// Ties a kernel over whole grains to the function that gives one voxel of its result: d is the
// destination voxel before the call, s the source voxel.
struct SPairCase
{
    const char* pszName;
    PFnPair pfn;
    unsigned short (*pfnScalar)(unsigned short d, unsigned short s);
};

struct SConstCase
{
    const char* pszName;
    PFnConst pfn;
    unsigned short (*pfnScalar)(unsigned short d, unsigned short v);
};

// Subtract and SubSat differ: for d = 50000 and s = 40000 the first gives min(50000, 25535) =
// 25535, the second 10000. AbsDiff gives 10000 too, and still does with d and s exchanged, where
// SubSat gives 0.
const SPairCase s_aPairCases[] = {
    {"UnionGrainU16", YSimd::UnionGrainU16,
     [](unsigned short d, unsigned short s) { return std::max(d, s); }},
    {"SubtractGrainU16", YSimd::SubtractGrainU16,
     [](unsigned short d, unsigned short s) { return std::min<unsigned short>(d, 65535 - s); }},
    {"IntersectGrainU16", YSimd::IntersectGrainU16,
     [](unsigned short d, unsigned short s) { return std::min(d, s); }},
    {"AbsDiffGrainU16", YSimd::AbsDiffGrainU16,
     [](unsigned short d, unsigned short s) { return static_cast<unsigned short>(d > s ? d - s : s - d); }},
    {"SubSatGrainU16", YSimd::SubSatGrainU16,
     [](unsigned short d, unsigned short s) { return static_cast<unsigned short>(d > s ? d - s : 0); }},
};

// The scalar functions take the value already cut to 16 bits, so they can use the same formulas as
// the pair table.
const SConstCase s_aConstCases[] = {
    {"UnionGrainU16Const", YSimd::UnionGrainU16Const,
     [](unsigned short d, unsigned short v) { return std::max(d, v); }},
    {"IntersectGrainU16Const", YSimd::IntersectGrainU16Const,
     [](unsigned short d, unsigned short v) { return std::min(d, v); }},
    {"AbsDiffGrainU16Const", YSimd::AbsDiffGrainU16Const,
     [](unsigned short d, unsigned short v) { return static_cast<unsigned short>(d > v ? d - v : v - d); }},
    {"SubSatGrainU16Const", YSimd::SubSatGrainU16Const,
     [](unsigned short d, unsigned short v) { return static_cast<unsigned short>(d > v ? d - v : 0); }},
};

// Each table needs its own fixture, because TestWithParam fixes the parameter type.
class GrainPair : public ::testing::TestWithParam<SPairCase>
{
};
class GrainConst : public ::testing::TestWithParam<SConstCase>
{
};

} // namespace

TEST_P(GrainPair, EveryLevelMatchesScalar)
{
    const SPairCase& oCase = GetParam();
    const auto aSet = aGrains();
    auto pDst = paAligned<unsigned short>(nGrainValues);
    auto pSrc = paAligned<unsigned short>(nGrainValues);
    RunAtEveryLevel(oCase.pszName,
                    [&]
                    {
                        for (const auto& aD : aSet)
                            for (const auto& aS : aSet)
                            {
                                // Both buffers are loaded again for each of the 6 * 6 pairs. The
                                // expected values come from aD and aS, which the kernel does not
                                // write to.
                                std::copy(aD.begin(), aD.end(), pDst.get());
                                std::copy(aS.begin(), aS.end(), pSrc.get());
                                oCase.pfn(pDst.get(), pSrc.get());
                                for (size_t i = 0; i < nGrainValues; ++i)
                                    ASSERT_EQ(pDst[i], oCase.pfnScalar(aD[i], aS[i])) << "at " << i;
                                ASSERT_TRUE(std::equal(aS.begin(), aS.end(), pSrc.get()))
                                    << "the source changed";
                            }
                        // Both arguments the same grain.
                        std::copy(aSet[3].begin(), aSet[3].end(), pDst.get());
                        // The expected voxel is now the scalar function of x and x: x for union
                        // and intersection, 0 for AbsDiff and SubSat, and min(x, 65535 - x) for
                        // SubtractGrainU16.
                        oCase.pfn(pDst.get(), pDst.get());
                        for (size_t i = 0; i < nGrainValues; ++i)
                            ASSERT_EQ(pDst[i], oCase.pfnScalar(aSet[3][i], aSet[3][i]))
                                << "in place, at " << i;
                    });
}

// The kernel name becomes part of the test name, so it has to be unique in the table and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Simd, GrainPair, ::testing::ValuesIn(s_aPairCases),
                         [](const auto& o) { return std::string(o.param.pszName); });

TEST_P(GrainConst, EveryLevelMatchesScalar)
{
    const SConstCase& oCase = GetParam();
    const auto aSet = aGrains();
    auto pDst = paAligned<unsigned short>(nGrainValues);
    RunAtEveryLevel(oCase.pszName,
                    [&]
                    {
                        for (const auto& aD : aSet)
                            for (uint32_t uValue : s_auConstants)
                            {
                                std::copy(aD.begin(), aD.end(), pDst.get());
                                oCase.pfn(pDst.get(), uValue);
                                for (size_t i = 0; i < nGrainValues; ++i)
                                    ASSERT_EQ(pDst[i],
                                              oCase.pfnScalar(aD[i], static_cast<unsigned short>(uValue)))
                                        << "value " << uValue << " at " << i;
                            }
                    });
}

INSTANTIATE_TEST_SUITE_P(Simd, GrainConst, ::testing::ValuesIn(s_aConstCases),
                         [](const auto& o) { return std::string(o.param.pszName); });

TEST(GrainKernels, ConvertKeepsHighByte)
{
    auto aSet = aGrains();
    // The mapping edges: 00FFh to 0, 0100h to 1, 8000h to 128, FFFFh to 255.
    std::copy_n(std::vector<unsigned short>{0x00FF, 0x0100, 0x8000, 0xFFFF}.begin(), 4, aSet[2].begin());
    auto pSrc = paAligned<unsigned short>(nGrainValues);
    auto pDst = paAligned<uint8_t>(nGrainValues);
    RunAtEveryLevel("ConvertGrainU16ToU8",
                    [&]
                    {
                        for (const auto& a : aSet)
                        {
                            std::copy(a.begin(), a.end(), pSrc.get());
                            // Preset so that a byte the conversion leaves unwritten shows, unless
                            // A5h is the value expected there.
                            std::fill_n(pDst.get(), nGrainValues, 0xA5);
                            YSimd::ConvertGrainU16ToU8(pDst.get(), pSrc.get());
                            for (size_t i = 0; i < nGrainValues; ++i)
                                ASSERT_EQ(pDst[i], uint8_t(a[i] >> 8)) << "at " << i;
                        }
                        // The loop leaves the last mix in pSrc, so grain 2 is loaded again. Its
                        // first four results are checked against literal numbers, which do not
                        // depend on the shift used above.
                        std::copy(aSet[2].begin(), aSet[2].end(), pSrc.get());
                        YSimd::ConvertGrainU16ToU8(pDst.get(), pSrc.get());
                        EXPECT_EQ(std::vector<uint8_t>(pDst.get(), pDst.get() + 4),
                                  (std::vector<uint8_t>{0, 1, 128, 255}));
                    });
}

TEST(GrainKernels, CopiesAndSwap)
{
    const auto aSet = aGrains();
    auto pA = paAligned<unsigned short>(nGrainValues);
    auto pB = paAligned<unsigned short>(nGrainValues);
    auto pSrc = paAligned<unsigned short>(nGrainValues);
    std::copy(aSet[4].begin(), aSet[4].end(), pSrc.get());
    RunAtEveryLevel("CopyGrainU16",
                    [&]
                    {
                        // Cleared on each run, or the result of the run before would hide a kernel
                        // that copies nothing.
                        std::fill_n(pA.get(), nGrainValues, 0);
                        YSimd::CopyGrainU16(pA.get(), pSrc.get());
                        ASSERT_TRUE(std::equal(aSet[4].begin(), aSet[4].end(), pA.get()));
                    });
    RunAtEveryLevel("CopyGrainU8",
                    [&]
                    {
                        std::fill_n(pA.get(), nGrainValues, 0);
                        YSimd::CopyGrainU8(reinterpret_cast<uint8_t*>(pA.get()),
                                           reinterpret_cast<const uint8_t*>(pSrc.get()));
                        // The byte copy moves 4096 bytes, which are 2048 of these 16-bit values;
                        // the upper half must keep its zeros.
                        ASSERT_TRUE(
                            std::equal(aSet[4].begin(), aSet[4].begin() + nGrainValues / 2, pA.get()));
                        ASSERT_TRUE(std::all_of(pA.get() + nGrainValues / 2, pA.get() + nGrainValues,
                                                [](unsigned short u) { return u == 0; }));
                    });
    RunAtEveryLevel("SwapGrainU16",
                    [&]
                    {
                        // Two different mixes, loaded again on each run, since the swap leaves the
                        // buffers exchanged.
                        std::copy(aSet[2].begin(), aSet[2].end(), pA.get());
                        std::copy(aSet[3].begin(), aSet[3].end(), pB.get());
                        YSimd::SwapGrainU16(pA.get(), pB.get());
                        ASSERT_TRUE(std::equal(aSet[3].begin(), aSet[3].end(), pA.get()));
                        ASSERT_TRUE(std::equal(aSet[2].begin(), aSet[2].end(), pB.get()));
                    });
}

TEST(GrainKernels, Fills)
{
    auto p = paAligned<unsigned short>(nGrainValues + 32);
    RunAtEveryLevel("FillGrainU16",
                    [&]
                    {
                        for (uint32_t uValue : s_auConstants)
                        {
                            // Sets the 32 guard values behind the grain as well; the first of them
                            // is checked after the fill.
                            std::fill_n(p.get(), nGrainValues + 32, 0xA5A5);
                            YSimd::FillGrainU16(p.get(), uValue);
                            ASSERT_TRUE(std::all_of(p.get(), p.get() + nGrainValues,
                                                    [&](unsigned short u)
                                                    { return u == static_cast<unsigned short>(uValue); }));
                            ASSERT_EQ(p[nGrainValues], 0xA5A5) << "wrote past the grain";
                        }
                    });
    // The same storage seen as bytes: 4096 + 32 values are 8256 bytes, enough for a byte grain and
    // its 64 guard bytes.
    auto pBytes = reinterpret_cast<uint8_t*>(p.get());
    RunAtEveryLevel("FillGrainU8",
                    [&]
                    {
                        // Only the low byte may count: 17Fh has to fill with 7Fh and 12345601h
                        // with 01h.
                        for (uint32_t uValue : {0x80u, 0u, 0xFFu, 0x17Fu, 0x12345601u})
                        {
                            std::fill_n(pBytes, nGrainValues + 64, 0xA5);
                            YSimd::FillGrainU8(pBytes, uValue);
                            ASSERT_TRUE(std::all_of(pBytes, pBytes + nGrainValues,
                                                    [&](uint8_t u) { return u == uint8_t(uValue); }));
                            ASSERT_EQ(pBytes[nGrainValues], 0xA5) << "wrote past the grain";
                        }
                    });
}
