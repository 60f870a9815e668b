/*
 * Checks how tBoolean combines two 16-bit densities for each operation code. Fixed numbers pin the
 * codes and one worked pair, then iReference, a plain int version of the same table, is compared
 * with tBoolean over edge values and a coarse sweep of the range.
 */
#include "DensityField/BooleanOp.h"

#include <gtest/gtest.h>

#include <algorithm>

using Kv::EBooleanOp;
using Kv::tBoolean;

// An independent reading of the code table, in wide signed arithmetic.
static int iReference(int a, int b, int iCode)
{
    switch (iCode)
    {
    case 0:
        return std::max(a, b);
    case 1:
        // 65535 - b is the complement of b, so this intersects a with everything outside b. Code 4
        // subtracts instead: 40000 and 30000 give 35535 here but 10000 there.
        return std::min(a, 65535 - b);
    case 2:
        return std::min(a, b);
    case 3:
        return a > b ? a - b : b - a;
    case 4:
        return a > b ? a - b : 0;
    default:
        return 0;
    }
}

TEST(BooleanOp, CodesHaveTheirFixedValues)
{
    EXPECT_EQ(0, Kv::BOOLEAN_UNION);
    EXPECT_EQ(1, Kv::BOOLEAN_DIFFERENCE);
    EXPECT_EQ(2, Kv::BOOLEAN_INTERSECTION);
    EXPECT_EQ(3, Kv::BOOLEAN_EXCLUSION);
    EXPECT_EQ(4, Kv::BOOLEAN_DIFFERENCE_SMOOTH);
}

TEST(BooleanOp, WorkedExample)
{
    const unsigned short a = 40000, b = 30000;
    EXPECT_EQ(40000, tBoolean<unsigned short>(a, b, Kv::BOOLEAN_UNION));
    EXPECT_EQ(35535, tBoolean<unsigned short>(a, b, Kv::BOOLEAN_DIFFERENCE));
    EXPECT_EQ(30000, tBoolean<unsigned short>(a, b, Kv::BOOLEAN_INTERSECTION));
    EXPECT_EQ(10000, tBoolean<unsigned short>(a, b, Kv::BOOLEAN_EXCLUSION));
    EXPECT_EQ(10000, tBoolean<unsigned short>(a, b, Kv::BOOLEAN_DIFFERENCE_SMOOTH));
    // A code outside the table yields 0, not a.
    EXPECT_EQ(0, tBoolean<unsigned short>(a, b, EBooleanOp(5)));
    EXPECT_EQ(0, tBoolean<unsigned short>(a, 65535, Kv::BOOLEAN_DIFFERENCE));
    EXPECT_EQ(a, tBoolean<unsigned short>(a, 0, Kv::BOOLEAN_DIFFERENCE));
}

TEST(BooleanOp, MatchesTheTableOnEdgeAndSampledValues)
{
    // The values crowd around both ends and the half-density limit 0x8000, where wrapping or
    // signed 16-bit arithmetic would show. Codes -1, 5 and 6 cover the default case.
    const int aiValues[] = {0, 1, 2, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 30000, 40000, 65534, 65535};
    for (int a : aiValues)
        for (int b : aiValues)
            for (int iCode = -1; iCode <= 6; ++iCode)
                EXPECT_EQ(iReference(a, b, iCode),
                          tBoolean<unsigned short>((unsigned short)a, (unsigned short)b, EBooleanOp(iCode)))
                    << a << " " << b << " code " << iCode;
    for (int a = 0; a < 65536; a += 97)
        for (int b = 0; b < 65536; b += 89)
            for (int iCode = 0; iCode < 5; ++iCode)
                ASSERT_EQ(iReference(a, b, iCode),
                          tBoolean<unsigned short>((unsigned short)a, (unsigned short)b, EBooleanOp(iCode)));
}
