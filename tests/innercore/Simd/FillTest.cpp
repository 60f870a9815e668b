/*
 * Checks that YFill sets exactly the elements asked for, with four-byte colours and with bytes, by
 * comparing the whole vector element by element.
 */
#include "Simd/Fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(Fill, PackedColoursAndBytesAgainstAPlainLoop)
{
    struct SColor
    {
        unsigned char r, g, b, a;
        bool operator==(const SColor&) const = default;
    };
    const SColor oValue{1, 2, 3, 4}, oZero{0, 0, 0, 0};
    for (size_t nOffset : {0, 1, 3})
        for (size_t nCount : {0, 1, 7, 16, 33, 100, 1000})
        {
            // Eight spare elements leave at least five zeros after the filled run, and offsets 1
            // and 3 leave some before it, so a write on either side shows.
            std::vector<SColor> aColors(nCount + 8, oZero);
            YFill(aColors.data() + nOffset, oValue, nCount);
            for (size_t i = 0; i < aColors.size(); ++i)
                ASSERT_EQ(aColors[i], (i >= nOffset && i < nOffset + nCount) ? oValue : oZero)
                    << nCount << " " << i;

            std::vector<unsigned char> aBytes(nCount + 8, 0);
            YFill(aBytes.data() + nOffset, 0xAB, nCount);
            for (size_t i = 0; i < aBytes.size(); ++i)
                ASSERT_EQ(aBytes[i], (i >= nOffset && i < nOffset + nCount) ? 0xAB : 0) << nCount << " " << i;
        }
}
