/*
 * Checks line buffers, their arithmetic, pixel packing and the line resampler against values
 * worked out by hand or by short scalar formulas. A line either owns storage from bAllocate or
 * borrows it through bAttach, and the tests pin down which calls each kind accepts. Several cases
 * reuse the same lines and some work in place, so the order of fills and calls within a test
 * matters. Only the swap goes through RunAtEveryLevel; one other test sets flags on the line by
 * hand instead.
 */
#include "Simd/FastLine.h"
#include "Simd/CPUInfo.h"
#include "Simd/FastLineScaler.h"
#include "Simd/LineKernels.h"

#include "LevelRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

TEST(FastLine, BuffersAndTheLevelOperations)
{
    YFastLine oLine;
    EXPECT_FALSE(oLine.bAllocate(0, 0, 0));
    EXPECT_FALSE(oLine.bAllocate(100, 0, 0));
    EXPECT_FALSE(oLine.bAllocate(256, 64, 0));
    ASSERT_TRUE(oLine.bAllocate(256, 0, 0));
    EXPECT_EQ(64u, oLine.lnWords);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(oLine.pData) % 64);
    // A line that owns storage can be neither allocated again nor attached, even to its own data.
    EXPECT_FALSE(oLine.bAllocate(256, 0, 0));
    EXPECT_FALSE(oLine.bAttach(oLine.pData, 256));

    alignas(64) unsigned short aus[256] = {};
    YFastLine oBorrowed;
    // An address 32 bytes past a 64-byte boundary is refused, and the failed call leaves the line
    // free to be attached next.
    EXPECT_FALSE(oBorrowed.bAttach(reinterpret_cast<uint8_t*>(aus) + 32, 256));
    ASSERT_TRUE(oBorrowed.bAttach(aus, 512));
    unsigned short usMin = 1, usMax = 1;
    oBorrowed.GetMinMax16(&usMin, &usMax);
    EXPECT_EQ(0, usMin);
    EXPECT_EQ(0, usMax);

    oLine.Fill16(0x1234);
    EXPECT_EQ(0x12341234u, static_cast<uint32_t*>(oLine.pData)[5]);
    unsigned short* p = oLine.pusData();
    p[0] = 1000;
    p[1] = 2000;
    p[2] = 1500;
    p[3] = 3000;
    // In place, with 1000 as the low end and 2000 as the high end: 1500 gives 500 * 65535 / 1000 =
    // 32767 with the half dropped, and 3000 is clamped to 65535.
    oLine.Normalize16To(oLine, 1000, 2000);
    EXPECT_EQ(0, p[0]);
    EXPECT_EQ(65535, p[1]);
    EXPECT_EQ(32767, p[2]);
    EXPECT_EQ(65535, p[3]);

    YFastLine oOther, oOut;
    ASSERT_TRUE(oOther.bAllocate(256, 0, 0));
    ASSERT_TRUE(oOut.bAllocate(256, 0, 0));
    oOther.Fill16(40000);
    oLine.Fill16(20000);
    // The weight of the other line is out of 65536: 0 keeps 20000, 65536 gives 40000, and 16384, a
    // quarter, gives 20000 + 20000 / 4 = 25000.
    oLine.Blend16(oOut, oOther, 0);
    EXPECT_EQ(20000, oOut.pusData()[7]);
    oLine.Blend16(oOut, oOther, 65536);
    EXPECT_EQ(40000, oOut.pusData()[7]);
    oLine.Blend16(oOut, oOther, 16384);
    EXPECT_EQ(25000, oOut.pusData()[7]);
    oLine.pusData()[9] = 50000;
    oLine.Min16(oOut, oOther);
    EXPECT_EQ(40000, oOut.pusData()[9]);
    EXPECT_EQ(20000, oOut.pusData()[8]);
    oLine.Max16(oOut, oOther);
    EXPECT_EQ(50000, oOut.pusData()[9]);
}

TEST(FastLine, SwapWithExchangesWholeLinesAtEveryLevel)
{
    // 1280 bytes: five whole 256-byte groups; a borrowed pair of 64-byte aligned lines
    // followed by guard words that no level may touch.
    constexpr size_t nWords = 320, nGuard = 16;
    alignas(64) static uint32_t anA[nWords + nGuard], anB[nWords + nGuard];
    SimdTest::RunAtEveryLevel("LineSwap",
                              [&]
                              {
                                  // Filled again on each run, because the swaps leave the arrays
                                  // changed. Words from 320 on are the guard and must keep these
                                  // values.
                                  for (size_t i = 0; i < nWords + nGuard; ++i)
                                  {
                                      anA[i] = uint32_t(i * 2654435761u);
                                      anB[i] = ~uint32_t(i * 40503u);
                                  }
                                  YFastLine oA, oB;
                                  ASSERT_TRUE(oA.bAttach(anA, nWords * 4));
                                  ASSERT_TRUE(oB.bAttach(anB, nWords * 4));
                                  oA.SwapWith(oB);
                                  for (size_t i = 0; i < nWords + nGuard; ++i)
                                  {
                                      const uint32_t a = uint32_t(i * 2654435761u), b = ~uint32_t(i * 40503u);
                                      ASSERT_EQ(anA[i], i < nWords ? b : a) << i;
                                      ASSERT_EQ(anB[i], i < nWords ? a : b) << i;
                                  }
                                  // Word counts that end inside a group take the scalar tail.
                                  YSimd::LineSwap(anA, anB, 67);
                                  // The second swap has put the first 67 words back: one group of
                                  // 64 words and a tail of 3. Words 67 to 319 still hold what the
                                  // first swap gave them.
                                  for (size_t i = 0; i < nWords + nGuard; ++i)
                                  {
                                      const uint32_t a = uint32_t(i * 2654435761u), b = ~uint32_t(i * 40503u);
                                      ASSERT_EQ(anA[i], i < 67 || i >= nWords ? a : b) << i;
                                  }
                              });
}

TEST(FastLine, WindowsOfOwnedAndBorrowedLines)
{
    YFastLine oOwned;
    ASSERT_TRUE(oOwned.bAllocate(512, 256, 256));
    EXPECT_EQ(1024u, oOwned.lnCapacity);
    EXPECT_EQ(1024u + 318u, oOwned.lnAllocSize);
    EXPECT_TRUE(oOwned.bSetWindow(512, 256));  // unchanged
    EXPECT_FALSE(oOwned.bSetWindow(768, 512)); // past the capacity
    EXPECT_FALSE(oOwned.bSetWindow(256, 100));
    // The window now ends exactly at the capacity, 768 + 256 = 1024, so the step of 256 tried
    // below would leave it.
    ASSERT_TRUE(oOwned.bSetWindow(256, 768));
    EXPECT_EQ(static_cast<uint8_t*>(oOwned.pBase) + 768, oOwned.pData);
    EXPECT_EQ(64u, oOwned.lnWords);
    EXPECT_FALSE(oOwned.bAdvance(256));

    alignas(64) static uint8_t ab[1024];
    YFastLine oBorrowed;
    ASSERT_TRUE(oBorrowed.bAttach(ab, 256));
    // A step of 64 is refused, one of 512 accepted. A borrowed line moves by bAdvance or a new
    // bAttach; setting a window or allocating is refused.
    EXPECT_FALSE(oBorrowed.bAdvance(64));
    ASSERT_TRUE(oBorrowed.bAdvance(512));
    EXPECT_EQ(ab + 512, oBorrowed.pData);
    EXPECT_FALSE(oBorrowed.bSetWindow(512, 0));
    EXPECT_FALSE(oBorrowed.bAllocate(256, 0, 0));
    EXPECT_TRUE(oBorrowed.bAttach(ab + 256, 256));
}

TEST(FastLine, MethodsOnEdgeValues)
{
    YFastLine oA, oB, oOut;
    ASSERT_TRUE(oA.bAllocate(256, 0, 0));
    ASSERT_TRUE(oB.bAllocate(256, 0, 0));
    ASSERT_TRUE(oOut.bAllocate(1024, 0, 0));

    oA.Fill16(0);
    oA.pusData()[1] = 32767;
    oA.pusData()[2] = 40000;
    // Each value becomes 2 * v + 1, capped at 65535: 0 gives 1, 32767 gives exactly 65535, and
    // 40000 would give 80001 and is capped.
    oA.DoubleAddSat16To(oOut);
    EXPECT_EQ(1, oOut.pusData()[0]);
    EXPECT_EQ(65535, oOut.pusData()[1]);
    EXPECT_EQ(65535, oOut.pusData()[2]);

    // Minimum and maximum without SSE4.1 come from the scalar loop, with the same answer.
    oA.pusData()[100] = 7;
    for (uint8_t bSSE41 : {uint8_t(1), uint8_t(0)})
    {
        oA.bHasSSE41 = bSSE41;
        unsigned short usMin = 1, usMax = 1;
        oA.GetMinMax16(&usMin, &usMax);
        EXPECT_EQ(0, usMin);
        EXPECT_EQ(40000, usMax);
    }

    oA.Fill32(0x80402010u);
    oB.Fill32(0x00FF00FFu);
    for (uint8_t bAvoid : {uint8_t(0), uint8_t(1)})
    {
        oA.bAvoid512 = bAvoid;
        // The weight is out of 256 and applies to each byte alone, with fractions dropped. At 128,
        // 40h and FFh give (64 + 255) / 2 = 159, or 9Fh, and 10h and FFh give 135, or 87h.
        oA.Blend8(oOut, oB, 0);
        EXPECT_EQ(0x80402010u, oOut.pnData()[63]);
        oA.Blend8(oOut, oB, 256);
        EXPECT_EQ(0x00FF00FFu, oOut.pnData()[63]);
        oA.Blend8(oOut, oB, 128);
        EXPECT_EQ(0x409F1087u, oOut.pnData()[63]);
    }

    // A byte line whose only non-zero byte is byte 5 (or 4): mask FFh looks at byte 0 of each
    // word only, and n = 6 stops before byte 6.
    std::memset(oA.pData, 0, 256);
    oA.pbData()[5] = 1;
    EXPECT_TRUE(oA.bNoneHasBits(0xFF, 6));
    EXPECT_FALSE(oA.bNoneHasBits(0xFF00, 6));
    oA.pbData()[4] = 1;
    EXPECT_FALSE(oA.bNoneHasBits(0xFF, 6));
    std::memset(oA.pData, 0, 256);
    oA.pbData()[6] = 1;
    oA.pbData()[255] = 0x10;
    EXPECT_TRUE(oA.bNoneHasBits(0xFFFFFFFF, 6));
    EXPECT_FALSE(oA.bNoneHasBits(0xFFFFFFFF, 7));
    // A count of 0 takes in the whole line: byte 255 is byte 3 of word 63 and meets FF000000h,
    // while byte 6 is byte 2 of word 1 and meets 00FFFFFFh.
    EXPECT_FALSE(oA.bNoneHasBits(0xFF000000, 0));
    EXPECT_FALSE(oA.bNoneHasBits(0x00FFFFFF, 0));

    // Planes R, G, B (and A) interleaved and packed give R5 G5 B5 0 and R4 G4 B4 A4.
    YFastLine oPlanes, oPixels;
    ASSERT_TRUE(oPlanes.bAllocate(1024, 0, 0));
    ASSERT_TRUE(oPixels.bAllocate(256, 0, 0));
    for (int k = 0; k < 64; ++k)
    {
        oPlanes.pbData()[k] = uint8_t(4 * k);         // R
        oPlanes.pbData()[256 + k] = uint8_t(255 - k); // G
        oPlanes.pbData()[512 + k] = uint8_t(3 * k);   // B
        oPlanes.pbData()[768 + k] = uint8_t(k + 100); // A
    }
    oPlanes.InterleavePlanes3(oPixels, 256);
    oPixels.Pack5551(oPixels);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ(((4 * k) >> 3) << 11 | ((255 - k) >> 3) << 6 | ((3 * k) >> 3) << 1, oPixels.pusData()[k])
            << k;
    // Interleaved afresh, since packing in place has overwritten the pixels. For k = 10 the top
    // four bits of R, G, B, A are 2, 15, 1 and 6, giving 2F16h.
    oPlanes.InterleavePlanes4(oPixels, 256);
    oPixels.Pack4444(oPixels);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ(((4 * k) >> 4) << 12 | ((255 - k) >> 4) << 8 | ((3 * k) >> 4) << 4 | ((k + 100) >> 4),
                  oPixels.pusData()[k])
            << k;
}

TEST(FastLineScaler, PositionsAndSourceIndices)
{
    // The arguments start with output length, source length and first output. Neither length may
    // be 0, and output 10 is past the last one, 9.
    EXPECT_FALSE(YFastLineScaler::poCreate(0, 10, 0, 1, 0));
    EXPECT_FALSE(YFastLineScaler::poCreate(10, 0, 0, 1, 0));
    EXPECT_FALSE(YFastLineScaler::poCreate(10, 10, 10, 1, 0));

    // Equal lengths: every output but the last takes 1/4096 of its right neighbour; the last
    // is the last sample; a constant line stays constant.
    alignas(64) uint8_t abSource[257] = {};
    for (int i = 0; i < 256; ++i)
        abSource[i] = uint8_t(i * 37);
    auto poScaler = YFastLineScaler::poCreate(256, 256, 0, 1, 0);
    ASSERT_TRUE(poScaler);
    EXPECT_EQ(4096u, poScaler->nStep());
    EXPECT_EQ(2048u, poScaler->nStart());
    // Output i lies at 2048 + 4096 * i, up to this limit. Output 255 would lie at 1046528, one
    // above the limit of 1046527.
    EXPECT_EQ(256u * 4096u - 2049u, poScaler->nLimit());
    YFastLine oOut;
    ASSERT_TRUE(oOut.bAllocate(256, 0, 0));
    oOut.Resample(abSource, *poScaler);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ((abSource[i] * 4095 + abSource[i + 1]) >> 12, oOut.pbData()[i]) << i;
    EXPECT_EQ(abSource[255], oOut.pbData()[255]);
    std::memset(abSource, 200, sizeof abSource);
    oOut.Resample(abSource, *poScaler);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(200, oOut.pbData()[i]);

    EXPECT_EQ(0u, poScaler->iSourceIndex(0));
    // The index names the left sample of a pair, so it stops at 254 and the right neighbour, 255,
    // is still in the source. With 777 samples it may reach 775 for the same reason.
    EXPECT_EQ(254u, poScaler->iSourceIndex(255));
    auto poShrink = YFastLineScaler::poCreate(100, 777, 0, 0, 0);
    EXPECT_LE(poShrink->iSourceIndex(99), 775u);
    auto poOne = YFastLineScaler::poCreate(50, 1, 0, 0, 0);
    EXPECT_EQ(0u, poOne->iSourceIndex(49));

    // The lane table of the widest variant the flags select: even positions first.
    auto poTable = YFastLineScaler::poCreate(1000, 300, 10, 1, 0);
    const uint32_t* t = poTable->pTable;
    const uint32_t nStart = t[34], nStep = t[36];
    EXPECT_EQ(std::min(t[35], 10 * nStep + nStep / 2), nStart);
    if (YCPUInfo::oGlobal().bActive(YCPUInfo::avx2))
    {
        // The even lanes fill the first half, so entry 1 is two steps on, and lane 1, at entry
        // nLanes / 2, is one step on. Entry 2 * nLanes + 1 holds the advance for a whole group:
        // entry 17 for 8 lanes, entry 33 for 16.
        EXPECT_EQ(nStart + 2 * nStep, t[1]);
        const uint32_t nLanes = YCPUInfo::oGlobal().bActive(YCPUInfo::avx512vl) ? 16 : 8;
        EXPECT_EQ(nStart + nStep, t[nLanes / 2]);
        EXPECT_EQ(nLanes * nStep, t[2 * nLanes + 1]);
    }
}
