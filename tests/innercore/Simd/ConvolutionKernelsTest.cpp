// The convolution's row filters and write-back, the grain tests, octant classes, volume texture
// kernels and the 8- and 32-bit uniformity tests: every variant against plain scalar rules.
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/ConvolutionKernels.h"
#include "Simd/GrainAnalysis.h"
#include "Simd/GrainTests.h"
#include "Simd/VolumeTextureKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace SimdTest;

namespace
{

// A box filter in plain arithmetic, the yardstick for ConvolveRowA. The row is n groups of 16
// values and each of the 16 lanes is filtered on its own, so lane l of group i averages lane l of
// groups i - r to i + r, with the end group repeated past either end. s is the reciprocal of the
// window length scaled by 65536.
std::vector<uint32_t> anRowAReference(const std::vector<uint32_t>& a, uint32_t r, uint32_t n, uint32_t s)
{
    std::vector<uint32_t> o(a.size());
    for (int64_t i = 0; i < n; ++i)
        for (int l = 0; l < 16; ++l)
        {
            // Window length times s is at most 65538 for the radii tested, so the weighted sum of
            // 32-bit values stays near 2^48 and cannot overflow here.
            uint64_t S = 0;
            // j has to be signed: at i = 0 the window starts at -r, which the clamp turns into
            // group 0 instead of a huge index.
            for (int64_t j = i - r; j <= i + int64_t(r); ++j)
                S += a[size_t(16 * std::clamp<int64_t>(j, 0, n - 1) + l)];
            // Adding 32767 instead of 32768 makes an exact half round down. The cap is needed at r
            // = 4: s is 7282, 9 * 7282 is 65538, and a window of full-scale values would otherwise
            // exceed 32 bits.
            o[size_t(16 * i + l)] = uint32_t(std::min<uint64_t>((S * s + 32767) >> 16, 0xFFFFFFFFu));
        }
    return o;
}

// The yardstick for ConvolveRowB: a weighted sum over the groups around i, lane by lane, with the
// end groups repeated. Weights are not mirrored, so w[0] belongs to the leftmost group, i - c.
// Output is packed, which matches a stride of 1.
std::vector<uint32_t> anRowBReference(const std::vector<uint32_t>& a, uint32_t n,
                                      const std::vector<uint32_t>& w)
{
    std::vector<uint32_t> o(a.size());
    // The centre weight of an odd-length kernel: 11 weights give c = 5, so the window runs from i
    // - 5 to i + 5.
    const int64_t c = int64_t(w.size() - 1) / 2;
    for (int64_t i = 0; i < n; ++i)
        for (int l = 0; l < 16; ++l)
        {
            uint64_t A = 0;
            for (int64_t k = 0; k < int64_t(w.size()); ++k)
                A += uint64_t(w[size_t(k)]) * a[size_t(16 * std::clamp<int64_t>(i + k - c, 0, n - 1) + l)];
            // The kernels used with this reference sum to 65536, so A stays below 2^48 and the
            // shifted value fits 32 bits without a cap.
            o[size_t(16 * i + l)] = uint32_t(A >> 16);
        }
    return o;
}

// Widened densities, full-scale values and small ones.
std::vector<uint32_t> anRandomRow(uint32_t n, std::mt19937& oRandom)
{
    std::vector<uint32_t> a(16 * size_t(n));
    // About a quarter of the values are full scale to provoke carries and saturation, a quarter
    // fit 16 bits, and the rest are arbitrary.
    for (uint32_t& u : a)
        switch (oRandom() % 4)
        {
        case 0:
            u = 0xFFFFFFFFu;
            break;
        case 1:
            u = oRandom() & 0xFFFF;
            break;
        default:
            u = oRandom();
        }
    return a;
}

// The rule for one element of ScaleU32ToU16Row: the high 32 bits of a * f, plus the offset o,
// clamped to 16 bits. With f = 65536 the product step is just a >> 16.
unsigned short tScaleReference(uint32_t a, uint32_t f, int32_t o)
{
    // The sum is formed unsigned so that it wraps modulo 2^32, and only then read as signed. For a
    // = 2^31, f = 0xFFFFFFFF and o = 0x7FFFFFFF the high half is 0x7FFFFFFF, the sum 0xFFFFFFFE
    // reads as -2, and the result is 0 and not 65535.
    const int32_t v = int32_t(uint32_t((uint64_t(a) * f) >> 32) + uint32_t(o));
    return static_cast<unsigned short>(std::clamp(v, 0, 65535));
}

} // namespace

// Random rows cover the general rule; the hand-computed cases after them pin the end handling, the
// loss in s and the rounding, without relying on the reference.
TEST(ConvolutionKernels, RowAEveryLevelAgainstScalar)
{
    RunAtEveryLevel(
        "ConvolveRowA",
        [&]
        {
            std::mt19937 oRandom(1);
            for (uint32_t n : {1u, 2u, 7u, 16u, 50u})
                for (uint32_t r : {0u, 1u, 2u, 4u, 7u})
                {
                    // A radius equal to n is still tested, so windows can reach past both ends of
                    // the row at once; only larger radii are left out.
                    if (r > n)
                        continue;
                    const auto a = anRandomRow(n, oRandom);
                    // Adding r, half the divisor rounded down, rounds the quotient to nearest: r =
                    // 1 gives 65537 / 3 = 21845 and r = 4 gives 65540 / 9 = 7282.
                    const uint32_t s = (65536 + r) / (2 * r + 1);
                    auto p = paAligned<uint32_t>(a.size());
                    YSimd::ConvolveRowA(p.get(), a.data(), r, n, s);
                    ASSERT_EQ(anRowAReference(a, r, n, s), std::vector<uint32_t>(p.get(), p.get() + a.size()))
                        << "n " << n << " r " << r;
                }
            // The stated cases: n = 1; a constant 65536 row at r = 1 gives 65535; the
            // row 10922, 10923, 10923 at s = 1 gives 0, 0, 1.
            std::vector<uint32_t> a(16, 1000);
            auto p = paAligned<uint32_t>(48);
            // With a single group the whole window clamps to it, so 1000 is counted three times:
            // 3000 * 21845 + 32767 is 65567767, and the shift brings back 1000.
            YSimd::ConvolveRowA(p.get(), a.data(), 1, 1, 21845);
            EXPECT_EQ(uint32_t((3ull * 1000 * 21845 + 32767) >> 16), p[0]);
            // 3 * 21845 is 65535, one short of 65536, so a constant row loses one part in 65536
            // here. Index 16 is lane 0 of the middle group.
            a.assign(48, 65536);
            YSimd::ConvolveRowA(p.get(), a.data(), 1, 3, 21845);
            EXPECT_EQ(65535u, p[16]);
            for (int l = 0; l < 16; ++l)
                a[size_t(l)] = 10922, a[size_t(16 + l)] = 10923, a[size_t(32 + l)] = 10923;
            // Windows of r = 1 with s = 1 only: sums 32766+1, 32768, 32769 (clamped ends).
            YSimd::ConvolveRowA(p.get(), a.data(), 1, 3, 1);
            // Only the last sum crosses the threshold: 32767 + 32767 = 65534 and 32768 + 32767 =
            // 65535 both shift to 0, while 32769 + 32767 = 65536 gives 1. The middle one is an
            // exact half, so a variant that adds 32768 fails there.
            EXPECT_EQ(0u, p[0]);
            EXPECT_EQ(0u, p[16]);
            EXPECT_EQ(1u, p[32]);
        });
}

// Compares packed output with the reference over several kernel lengths, then checks truncation
// and the output stride by hand.
TEST(ConvolutionKernels, RowBEveryLevelAgainstScalar)
{
    RunAtEveryLevel(
        "ConvolveRowB",
        [&]
        {
            std::mt19937 oRandom(2);
            // Each kernel sums to 65536. The last one is lopsided, so a variant that applies the
            // weights in reverse order is caught, which the symmetric ones cannot show. It is also
            // longer than the shorter rows, so both ends clamp within one window.
            const std::vector<std::vector<uint32_t>> aKernels = {{65536},
                                                                 {0, 65536, 0},
                                                                 {1, 65534, 1},
                                                                 {4433, 56670, 4433},
                                                                 {100, 2000, 61336, 2000, 100},
                                                                 {1, 2, 3, 4, 5, 65521, 0, 0, 0, 0, 0}};
            for (uint32_t n : {1u, 3u, 16u, 37u})
                for (const auto& w : aKernels)
                {
                    const auto a = anRandomRow(n, oRandom);
                    auto p = paAligned<uint32_t>(a.size());
                    YSimd::ConvolveRowB(p.get(), a.data(), n, w.data(), uint32_t(w.size()), 1);
                    ASSERT_EQ(anRowBReference(a, n, w), std::vector<uint32_t>(p.get(), p.get() + a.size()));
                }
            // No rounding: a sum of 65535 gives 0. The identity weights copy.
            std::vector<uint32_t> a(16, 1);
            const uint32_t w1[1] = {65535};
            auto p = paAligned<uint32_t>(64);
            YSimd::ConvolveRowB(p.get(), a.data(), 1, w1, 1, 1);
            EXPECT_EQ(0u, p[0]);
            // Stride 2 leaves the elements between the outputs alone.
            std::fill_n(p.get(), 64, 7u);
            // Two input groups at stride 2 land in output groups 0 and 2, that is at p[0] and
            // p[32]. Group 1 in between has to keep the 7s filled in above.
            a.assign(32, 5);
            const uint32_t w3[3] = {0, 65536, 0};
            YSimd::ConvolveRowB(p.get(), a.data(), 2, w3, 3, 2);
            EXPECT_EQ(5u, p[0]);
            EXPECT_EQ(7u, p[16]);
            EXPECT_EQ(5u, p[32]);
        });
}

// Covers two operations in turn: scaling a whole grain of 4096 values to 16 bits, and zeroing the
// values outside an inclusive range.
TEST(ConvolutionKernels, ScaleAndRangeEveryLevel)
{
    std::mt19937 oRandom(3);
    std::vector<uint32_t> a(4096);
    for (uint32_t& u : a)
        u = oRandom();
    // The first three elements are overwritten with fixed values whose results can be worked out
    // by hand; the rest stay random.
    a[0] = 32768u * 65536u;
    a[1] = 65535u * 65536u;
    a[2] = 0xFFFFFFFFu;
    struct SGain
    {
        uint32_t f;
        int32_t o;
    };
    // Gains 1, 1.5 (the stated case) and 2.2; an offset that wraps a large high half negative.
    const SGain aGains[] = {
        {65536, 0}, {98304, -16384}, {144179, -39321}, {0xFFFFFFFFu, int32_t(0x7FFFFFFF)}};
    RunAtEveryLevel("ScaleU32ToU16Row",
                    [&]
                    {
                        auto p = paAligned<unsigned short>(4096);
                        for (const SGain& g : aGains)
                        {
                            YSimd::ScaleU32ToU16Row(p.get(), a.data(), g.f, g.o);
                            for (size_t i = 0; i < 4096; ++i)
                                ASSERT_EQ(tScaleReference(a[i], g.f, g.o), p[i]) << i << " gain " << g.f;
                        }
                        // With gain 1.5, a[0] has the high half 49152, and 49152 - 16384 is 32768.
                        // a[1] has 98302, which leaves 81918 and saturates to 65535.
                        YSimd::ScaleU32ToU16Row(p.get(), a.data(), 98304, -16384);
                        EXPECT_EQ(32768, p[0]);
                        EXPECT_EQ(65535, p[1]);
                    });
    std::vector<unsigned short> t(4096);
    for (unsigned short& v : t)
        v = usEdgeValue(oRandom);
    RunAtEveryLevel("ZeroOutsideRangeGrainU16",
                    [&]
                    {
                        auto pSrc = paAligned<unsigned short>(4096);
                        auto pDst = paAligned<unsigned short>(4096);
                        std::copy(t.begin(), t.end(), pSrc.get());
                        // The ranges probe the compare: one keeps everything, one straddles 0x8000
                        // where a signed compare would order values wrongly, one has lo above hi
                        // and must clear the whole grain, and the last leaves out just 0xFFFF from
                        // the upper half.
                        const std::pair<unsigned short, unsigned short> aRanges[] = {
                            {0, 65535}, {0x7FFF, 0x8001}, {1, 0}, {0x8000, 0xFFFE}};
                        for (const auto& [lo, hi] : aRanges)
                        {
                            YSimd::ZeroOutsideRangeGrainU16(pDst.get(), pSrc.get(), lo, hi);
                            for (size_t i = 0; i < 4096; ++i)
                                ASSERT_EQ(t[i] >= lo && t[i] <= hi ? t[i] : 0, pDst[i]);
                        }
                        // In place.
                        YSimd::ZeroOutsideRangeGrainU16(pSrc.get(), pSrc.get(), 0x8000, 0xFFFF);
                        for (size_t i = 0; i < 4096; ++i)
                            ASSERT_EQ(t[i] >= 0x8000 ? t[i] : 0, pSrc[i]);
                    });
}

// One body serves four operations and picks the element width and count from the operation's name.
// A uniform array must report no difference, and a single changed element must be found wherever
// it sits in the tested length.
TEST(ConvolutionKernels, UniformityTestsOfOtherWidths)
{
    auto p8 = paAligned<uint8_t>(256);
    auto p32 = paAligned<uint32_t>(256);
    for (const char* sz :
         {"bAnyNotEqualU8x256", "bAnyNotEqualU8x16", "bAnyNotEqualU32x256", "bAnyNotEqualU32x16"})
        RunAtEveryLevel(sz,
                        [&]
                        {
                            // Index 13 is the character right after the U in these names: '8' for
                            // the byte versions, '3' for the 32-bit ones. Renaming an operation or
                            // changing its prefix would break this choice.
                            const bool b8 = sz[13] == '8';
                            const size_t n = std::string(sz).find("x256") != std::string::npos ? 256 : 16;
                            std::fill_n(p8.get(), 256, uint8_t(0x5A));
                            std::fill_n(p32.get(), 256, 0x12345678u);
                            const uint8_t v8 = 0x5A;
                            const uint32_t v32 = 0x12345678u;
                            // Captures by reference, so each call sees the current contents of the
                            // buffers.
                            auto Test = [&]
                            {
                                if (b8)
                                    return n == 256 ? YSimd::bAnyNotEqualU8x256(p8.get(), &v8) != 0
                                                    : YSimd::bAnyNotEqualU8x16(p8.get(), &v8) != 0;
                                return n == 256 ? YSimd::bAnyNotEqualU32x256(p32.get(), &v32) != 0
                                                : YSimd::bAnyNotEqualU32x16(p32.get(), &v32) != 0;
                            };
                            EXPECT_FALSE(Test()) << sz;
                            // First, middle and last element; for a count of 16 these are 0, 8 and
                            // 15.
                            for (size_t i : {size_t(0), n / 2, n - 1})
                            {
                                // Just the top bit changes, so a variant that ignores the sign bit
                                // is caught. Both buffers are changed although one is read, which
                                // keeps the loop free of the width, and the second XOR restores
                                // the uniform state for the next position.
                                p8[i] ^= 0x80;
                                p32[i] ^= 0x80000000u;
                                EXPECT_TRUE(Test()) << sz << " at " << i;
                                p8[i] ^= 0x80;
                                p32[i] ^= 0x80000000u;
                            }
                        });
}

// Runs the yes-or-no grain tests on three fillings and compares each answer with a plain loop over
// the 4096 voxels.
TEST(GrainTests, TestsAgainstScalar)
{
    std::mt19937 oRandom(4);
    auto pA = paAligned<unsigned short>(4096);
    auto pB = paAligned<unsigned short>(4096);
    auto p8 = paAligned<uint8_t>(4096);
    // Grains: below half everywhere, one voxel at half in the last place, random.
    auto Fill = [&](int nCase)
    {
        for (size_t i = 0; i < 4096; ++i)
        {
            // 0x7FFF is the largest value below half, so in case 0 an off-by-one threshold would
            // already report a voxel.
            pA[i] = nCase == 2 ? usEdgeValue(oRandom) : 0x7FFF;
            pB[i] = nCase == 2 ? usEdgeValue(oRandom) : 0x7FFF;
            p8[i] = nCase == 2 ? uint8_t(oRandom() % 3) : 0;
        }
        // The last voxel is the hardest to reach for a variant that stops early. A and B both get
        // it, so here the first-only test must say no while the in-both test says yes; the 0xFF
        // satisfies both byte tests.
        if (nCase == 1)
            pA[4095] = 0x8000, pB[4095] = 0x8000, p8[4095] = 0xFF;
    };
    // The body checks all five operations whichever name is passed.
    for (const char* sz : {"bAnyAboveHalfGrainU16", "bAnyAboveHalfOnlyInFirstU16", "bAnyAboveHalfInBothU16",
                           "bAnyNonZeroGrainU8", "bAnyEqualGrainU8"})
        RunAtEveryLevel(sz,
                        [&]
                        {
                            for (int nCase = 0; nCase < 3; ++nCase)
                            {
                                // The generator runs on from one call to the next, so case 2
                                // brings new data each time; that is why the expected answers are
                                // recomputed right after the fill.
                                Fill(nCase);
                                bool bAbove = false, bOnly = false, bBoth = false, bNonZero = false,
                                     bEqual = false;
                                for (size_t i = 0; i < 4096; ++i)
                                {
                                    bAbove |= pA[i] >= 0x8000;
                                    bOnly |= pA[i] >= 0x8000 && pB[i] < 0x8000;
                                    bBoth |= pA[i] >= 0x8000 && pB[i] >= 0x8000;
                                    bNonZero |= p8[i] != 0;
                                    bEqual |= p8[i] == 0xFF;
                                }
                                EXPECT_EQ(bAbove, YSimd::bAnyAboveHalfGrainU16(pA.get())) << nCase;
                                EXPECT_EQ(bOnly, YSimd::bAnyAboveHalfOnlyInFirstU16(pA.get(), pB.get()))
                                    << nCase;
                                EXPECT_EQ(bBoth, YSimd::bAnyAboveHalfInBothU16(pA.get(), pB.get())) << nCase;
                                // Passing the same grain twice has known answers: no voxel can be
                                // both at least half and below half, and the in-both test reduces
                                // to the plain above-half test.
                                EXPECT_FALSE(YSimd::bAnyAboveHalfOnlyInFirstU16(pA.get(), pA.get()));
                                EXPECT_EQ(bAbove, YSimd::bAnyAboveHalfInBothU16(pA.get(), pA.get()));
                                EXPECT_EQ(bNonZero, YSimd::bAnyNonZeroGrainU8(p8.get())) << nCase;
                                // Only the low byte of the value counts: 1FFh asks for FFh.
                                EXPECT_EQ(bEqual, YSimd::bAnyEqualGrainU8(p8.get(), 0x1FF)) << nCase;
                            }
                        });
}

// Checks the per-octant kernels: the three classifiers, which differ in how many top bits they
// look at, and the masks that show where an octant is not uniform.
TEST(GrainTests, OctantClassesAndDifferences)
{
    auto p = paAligned<unsigned short>(4096);
    auto p8 = paAligned<uint8_t>(4096);
    // Maps a voxel index x + 16y + 256z to its octant: bit 0 is set for x >= 8, bit 1 for y >= 8,
    // bit 2 for z >= 8. Index 2449 is x = 1, y = 9, z = 9 and so octant 6.
    auto Octant = [](size_t i)
    { return ((i & 15) >> 3) | ((((i >> 4) & 15) >> 3) << 1) | (((i >> 8) >> 3) << 2); };
    // Octant k holds one value everywhere: the stated cases of each form.
    struct SCase
    {
        const char* szOperation;
        void (*pfn)(uint32_t*, const unsigned short*);
        unsigned short at[8];
        uint32_t an[8];
    };
    // For uniform octants the expected word is 1 when the examined top bits are all zero, 4 for
    // other values below half, 64 from half upwards, and 16 when those bits are all ones. The
    // first four values of each row sit on either side of the two outer limits: with 8 bits, 255
    // gives 1 and 256 gives 4, 0xFF00 gives 16 and 0xFEFF gives 64.
    const SCase aCases[] = {
        {"ClassifyOctantsU16Top8",
         YSimd::ClassifyOctantsU16Top8,
         {255, 256, 0xFF00, 0xFEFF, 0, 0x8000, 0xFFFF, 0x7FFF},
         {1, 4, 16, 64, 1, 64, 16, 4}},
        {"ClassifyOctantsU16Top5",
         YSimd::ClassifyOctantsU16Top5,
         {0x07FF, 0x0800, 0xF800, 0xF7FF, 0, 0x8000, 0xFFFF, 0x7FFF},
         {1, 4, 16, 64, 1, 64, 16, 4}},
        {"ClassifyOctantsU16Top4",
         YSimd::ClassifyOctantsU16Top4,
         {0x0FFF, 0x1000, 0xF000, 0xEFFF, 0, 0x8000, 0xFFFF, 0x7FFF},
         {1, 4, 16, 64, 1, 64, 16, 4}},
    };
    for (const SCase& o : aCases)
        RunAtEveryLevel(
            o.szOperation,
            [&]
            {
                for (size_t i = 0; i < 4096; ++i)
                    p[i] = o.at[Octant(i)];
                uint32_t an[8] = {};
                o.pfn(an, p.get());
                EXPECT_EQ(std::vector<uint32_t>(o.an, o.an + 8), std::vector<uint32_t>(an, an + 8))
                    << o.szOperation;
                // A mixed octant: one voxel below half among full ones (octant 6).
                p[256 * 9 + 16 * 9 + 1] = 0x7000;
                // an still holds the words of the first call, so the kernel must overwrite them:
                // adding 64 to the old 16 would give 80.
                o.pfn(an, p.get());
                EXPECT_EQ(64u, an[6]);
            });
    RunAtEveryLevel("OctantDiffMasksU8",
                    [&]
                    {
                        // Each octant is uniform but differs from its neighbours (0, 17, 34 up to
                        // 119), so a variant that compares voxels across an octant border reports
                        // a false difference.
                        for (size_t i = 0; i < 4096; ++i)
                            p8[i] = uint8_t(17 * Octant(i));
                        uint64_t an[8];
                        YSimd::OctantDiffMasksU8(an, p8.get());
                        for (int k = 0; k < 8; ++k)
                            EXPECT_EQ(0u, an[k]) << k;
                        for (int k = 0; k < 8; ++k)
                        {
                            // One differing voxel in octant k, at its far corner.
                            const size_t i =
                                (8 * (k & 1) + 7) + 16 * (8 * ((k >> 1) & 1) + 7) + 256 * (8 * (k >> 2) + 7);
                            // The voxel at offset (7, 7, 7) within its octant, index 1911 for k =
                            // 0 and 4095 for k = 7. It changes by the lowest bit alone, the
                            // smallest possible difference.
                            p8[i] ^= 1;
                            YSimd::OctantDiffMasksU8(an, p8.get());
                            // Exactly word k may become nonzero. Which bits are set inside it is
                            // left open.
                            for (int j = 0; j < 8; ++j)
                                EXPECT_EQ(j == k, an[j] != 0) << "changed " << k << " word " << j;
                            p8[i] ^= 1;
                        }
                    });
}

// Checks halving a 16 x 16 x 16 grain into one 8 x 8 x 8 octant for both element widths, then
// filling an octant with a constant.
TEST(VolumeTextureKernels, DownsampleAndFillAgainstScalar)
{
    std::mt19937 oRandom(5);
    std::vector<unsigned short> t(4096);
    std::vector<uint8_t> b(4096);
    for (size_t i = 0; i < 4096; ++i)
        t[i] = usEdgeValue(oRandom), b[i] = uint8_t(oRandom());
    // An average that rounds up, so an odd sum gains a half at each of the three stages.
    auto Avg = [](uint32_t x, uint32_t y) { return (x + y + 1) / 2; };
    // Takes the array as auto so that the same rule serves the 16-bit and the 8-bit source. i, j
    // and k are cell coordinates from 0 to 7, each cell covering 2 x 2 x 2 source voxels.
    auto Reference = [&](auto at, size_t i, size_t j, size_t k)
    {
        auto s = [&](size_t x, size_t y, size_t z) { return uint32_t(at[256 * z + 16 * y + x]); };
        const size_t x = 2 * i, y = 2 * j, z = 2 * k;
        // The pairing order, z first, then y, then x, is part of the result because each stage
        // rounds up. Pairing 1 with 0 and 3 with 0 gives 1 and 2, then 2; pairing 1 with 3 and 0
        // with 0 gives 2 and 0, then 1.
        return Avg(
            Avg(Avg(s(x + 1, y, z), s(x + 1, y, z + 1)), Avg(s(x + 1, y + 1, z), s(x + 1, y + 1, z + 1))),
            Avg(Avg(s(x, y, z), s(x, y, z + 1)), Avg(s(x, y + 1, z), s(x, y + 1, z + 1))));
    };
    // Start index of each octant in the destination grain: 8 steps in x, 128 in y, 2048 in z, and
    // 2184 is all three.
    const size_t anOctants[] = {0, 8, 128, 136, 2048, 2056, 2176, 2184};
    RunAtEveryLevel(
        "DownsampleGrainU16",
        [&]
        {
            auto pSrc = paAligned<unsigned short>(4096);
            auto pDst = paAligned<unsigned short>(4096);
            std::copy(t.begin(), t.end(), pSrc.get());
            for (size_t o : anOctants)
            {
                // A marker value, so that any write outside the target octant shows up in the
                // comparison below.
                std::fill_n(pDst.get(), 4096, 0xA5A5);
                YSimd::DownsampleGrainU16(pDst.get() + o, pSrc.get());
                for (size_t v = 0; v < 4096; ++v)
                {
                    const size_t x = v & 15, y = (v >> 4) & 15, z = v >> 8;
                    // Wraps to a huge value when v is before o, which is harmless because bIn
                    // tests v >= o first and d is used as a cell position just where bIn holds.
                    const size_t d = v - o;
                    const bool bIn = v >= o && (d & 15) < 8 && ((d >> 4) & 15) < 8 && (d >> 8) < 8;
                    (void)x, (void)y, (void)z;
                    ASSERT_EQ(bIn ? Reference(t.data(), d & 15, (d >> 4) & 15, d >> 8) : 0xA5A5u, pDst[v]);
                }
            }
            // A lone 1 in a cell gives 1; a lone 65535 gives 8192.
            std::fill_n(pSrc.get(), 4096, 0);
            // The two voxels fall in neighbouring cells. 1 goes 1, 1, 1 through the three stages,
            // where a true mean would round to 0; 65535 goes 32768, 16384, 8192.
            pSrc[0] = 1;
            pSrc[2 + 16 * 0] = 65535;
            YSimd::DownsampleGrainU16(pDst.get(), pSrc.get());
            EXPECT_EQ(1, pDst[0]);
            EXPECT_EQ(8192, pDst[1]);
        });
    RunAtEveryLevel("DownsampleBlockU8",
                    [&]
                    {
                        auto pSrc = paAligned<uint8_t>(4096);
                        auto pDst = paAligned<uint8_t>(4096);
                        std::copy(b.begin(), b.end(), pSrc.get());
                        YSimd::DownsampleBlockU8(pDst.get() + 2184, pSrc.get());
                        for (size_t k = 0; k < 8; ++k)
                            for (size_t j = 0; j < 8; ++j)
                                for (size_t i = 0; i < 8; ++i)
                                    ASSERT_EQ(Reference(b.data(), i, j, k),
                                              pDst[2184 + 256 * k + 16 * j + i]);
                    });
    for (const char* sz : {"FillOctantU16", "FillOctantU8"})
        RunAtEveryLevel(sz,
                        [&]
                        {
                            auto p16 = paAligned<unsigned short>(4096);
                            auto p8 = paAligned<uint8_t>(4096);
                            std::fill_n(p16.get(), 4096, 0);
                            std::fill_n(p8.get(), 4096, 0);
                            // Both fill values have a bit above the element width, so the kernels
                            // must take the low 16 or 8 bits and not saturate. The + 8 selects the
                            // octant with x from 8 to 15.
                            YSimd::FillOctantU16(p16.get() + 8, 0x1ABCD);
                            YSimd::FillOctantU8(p8.get() + 8, 0x1CD);
                            for (size_t v = 0; v < 4096; ++v)
                            {
                                // The region filled from offset 8, written out per axis;
                                // everything else must still be 0.
                                const bool bIn = (v & 15) >= 8 && ((v >> 4) & 15) < 8 && (v >> 8) < 8;
                                ASSERT_EQ(bIn ? 0xABCD : 0, p16[v]);
                                ASSERT_EQ(bIn ? 0xCD : 0, p8[v]);
                            }
                        });
}

// Checks the dilation that gives an empty voxel the mean of its nonzero face neighbours and keeps
// the others. The Min2 variant also needs at least two such neighbours. Input comes in two slabs
// because the neighbours of a border voxel lie outside the grain.
TEST(VolumeTextureKernels, DilationAgainstExactMean)
{
    // The slabs around grain G: x-slab rows of 48 bytes (x -16..31), yz-slab slices of 48 rows.
    std::vector<uint8_t> aX(16 * 768 + 64), aYZ(48 * 768 + 64);
    std::mt19937 oRandom(6);
    // Skips the 16 bytes left of x = 0, so pX[-1] is the left neighbour of the first voxel. A
    // slice is 16 rows of 48 bytes, 768 in all.
    uint8_t* pX = aX.data() + 16;
    // Skips 16 slices and 16 rows, so y and z can run from -16 to 31 here. A slice is 48 rows of
    // 16 bytes, again 768.
    uint8_t* pYZ = aYZ.data() + 16 * 768 + 16 * 16;
    // Picks the slab that holds the position: the x-slab outside 0 to 15 in x, the yz-slab
    // otherwise. For voxels of G it refers to the yz-slab's copy alone, so writers have to update
    // the x-slab as well.
    auto Value = [&](int x, int y, int z) -> uint8_t&
    {
        if (x < 0 || x > 15)
            return pX[768 * z + 48 * y + x];
        return pYZ[768 * z + 16 * y + x];
    };
    // About two thirds of the voxels are zero, so empty voxels with none, one and several nonzero
    // neighbours all occur.
    for (uint8_t& u : aX)
        u = oRandom() % 3 ? 0 : uint8_t(oRandom());
    for (uint8_t& u : aYZ)
        u = oRandom() % 3 ? 0 : uint8_t(oRandom());
    // Keep the x-slab's copy of G equal to the yz-slab's (the caller builds both so).
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                pX[768 * z + 48 * y + x] = Value(x, y, z);
    // The stated voxel: neighbours 10 and 20 and four zeros at (5, 5, 5); 10 alone at (9, 9, 9).
    auto SetNeighbours = [&](int x, int y, int z, uint8_t a, uint8_t b)
    {
        Value(x, y, z) = 0;
        pX[768 * z + 48 * y + x] = 0;
        const int d[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        for (int k = 0; k < 6; ++k)
        {
            const uint8_t v = k == 0 ? a : (k == 1 ? b : 0);
            const int nx = x + d[k][0], ny = y + d[k][1], nz = z + d[k][2];
            pX[768 * nz + 48 * ny + nx] = v;
            pYZ[768 * nz + 16 * ny + nx] = v;
        }
    };
    // The two voxels are far enough apart that setting up the second leaves the neighbours of the
    // first alone.
    SetNeighbours(5, 5, 5, 10, 20);
    SetNeighbours(9, 9, 9, 10, 0);
    for (const bool bMin2 : {false, true})
        RunAtEveryLevel(bMin2 ? "DilateMeanGrainU8Min2" : "DilateMeanGrainU8",
                        [&]
                        {
                            auto pDst = paAligned<uint8_t>(4096);
                            (bMin2 ? YSimd::DilateMeanGrainU8Min2 : YSimd::DilateMeanGrainU8)(pDst.get(), pX,
                                                                                              pYZ);
                            for (int z = 0; z < 16; ++z)
                                for (int y = 0; y < 16; ++y)
                                    for (int x = 0; x < 16; ++x)
                                    {
                                        const uint8_t v = Value(x, y, z);
                                        const uint8_t got = pDst[256 * z + 16 * y + x];
                                        if (v != 0)
                                        {
                                            ASSERT_EQ(v, got);
                                            continue;
                                        }
                                        // x neighbours come from the x-slab, y neighbours 16 bytes
                                        // away and z neighbours 768 bytes away from the yz-slab,
                                        // as each slab has its margin in those directions only.
                                        const int a[6] = {
                                            pX[768 * z + 48 * y + x - 1],    pX[768 * z + 48 * y + x + 1],
                                            pYZ[768 * z + 16 * y + x - 16],  pYZ[768 * z + 16 * y + x + 16],
                                            pYZ[768 * z + 16 * y + x - 768], pYZ[768 * z + 16 * y + x + 768]};
                                        // Zeros count neither in the sum nor in the divisor: 10
                                        // and 20 with four zeros give 30 / 2 = 15, not 30 / 6 = 5.
                                        int S = 0, n = 0;
                                        for (int k : a)
                                            S += k, n += k != 0;
                                        if (n == 0 || (bMin2 && n < 2))
                                        {
                                            ASSERT_EQ(0, got);
                                            continue;
                                        }
                                        // Within one of the exact quotient (variants may round near halves
                                        // apart).
                                        ASSERT_LE(std::fabs(double(got) - double(S) / n), 1.0)
                                            << x << " " << y << " " << z;
                                    }
                            EXPECT_EQ(15, pDst[256 * 5 + 16 * 5 + 5]);
                            // A single neighbour of 10 is its own mean, but is one too few for the
                            // Min2 variant, which leaves the voxel empty.
                            EXPECT_EQ(bMin2 ? 0 : 10, pDst[256 * 9 + 16 * 9 + 9]);
                        });
}
