#include "quenta/util/zeroed_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace
{

using namespace quenta::util;

// Sizes below and above the size from which the pool touches the pages, and an unaligned range:
// every entry is zero, and touching pages already written keeps what they hold.
TEST(ZeroedVector, EveryEntryIsZeroAndTouchedPagesKeepTheirValues)
{
    for (const std::size_t size : {std::size_t(0), std::size_t(1000), std::size_t(3) << 20})
    {
        const std::vector<double> values = zeroed_vector<double>(size);
        ASSERT_EQ(values.size(), size);
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double value) { return value == 0.0; }))
            << size;
    }
    std::vector<std::uint64_t> written(std::size_t(3) << 20);
    std::iota(written.begin(), written.end(), std::uint64_t(7));
    touch_pages_on_pool(written.data() + 3, (written.size() - 3) * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], i + 7) << i;
}

} // namespace
