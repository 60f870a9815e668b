#include "Simd/FastLine.h"
#include "Simd/LineKernels.h"

#include "LevelRunner.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(FastLine, BuffersAndTheLevelOperations)
{
    YFastLine oLine;
    EXPECT_FALSE(oLine.bAllocate(0, 0, 0));
    EXPECT_FALSE(oLine.bAllocate(100, 0, 0));
    EXPECT_FALSE(oLine.bAllocate(256, 64, 0));
    ASSERT_TRUE(oLine.bAllocate(256, 0, 0));
    EXPECT_EQ(64u, oLine.lnWords);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(oLine.pData) % 64);
    EXPECT_FALSE(oLine.bAllocate(256, 0, 0));
    EXPECT_FALSE(oLine.bAttach(oLine.pData, 256));

    alignas(64) uint16_t aus[256] = {};
    YFastLine oBorrowed;
    EXPECT_FALSE(oBorrowed.bAttach(reinterpret_cast<uint8_t*>(aus) + 32, 256));
    ASSERT_TRUE(oBorrowed.bAttach(aus, 512));
    uint16_t usMin = 1, usMax = 1;
    oBorrowed.GetMinMax16(&usMin, &usMax);
    EXPECT_EQ(0, usMin);
    EXPECT_EQ(0, usMax);

    oLine.Fill16(0x1234);
    EXPECT_EQ(0x12341234u, static_cast<uint32_t*>(oLine.pData)[5]);
    uint16_t* p = oLine.pusData();
    p[0] = 1000;
    p[1] = 2000;
    p[2] = 1500;
    p[3] = 3000;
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
                                  for (size_t i = 0; i < nWords + nGuard; ++i)
                                  {
                                      const uint32_t a = uint32_t(i * 2654435761u), b = ~uint32_t(i * 40503u);
                                      ASSERT_EQ(anA[i], i < 67 || i >= nWords ? a : b) << i;
                                  }
                              });
}
