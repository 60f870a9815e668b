#include "quenta/util/zeroed_vector.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <tuple>
#include <vector>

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

// A team's pieces of fresh pages, each made present on its own: together they make every whole
// page inside the range present and none outside it, for ranges that start and end inside pages
// and page tables, on teams of several sizes.
TEST(ZeroedVector, TouchedPiecesMakeExactlyTheRangesWholePagesPresent)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t mapped = std::size_t(24) << 20;
    for (const auto& [offset, bytes, threads] : {std::tuple(page + 100, (std::size_t(9) << 20) + 17, 8),
                                                 std::tuple(std::size_t(3) << 20, std::size_t(5) << 20, 2),
                                                 std::tuple(std::size_t(0), std::size_t(16) << 20, 3)})
    {
        void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(map, MAP_FAILED);
        char* data = static_cast<char*>(map) + offset;
        const std::size_t pieces = num_touch_pieces(bytes, threads);
        ASSERT_GT(pieces, 1u);
        for (std::size_t piece = 0; piece < pieces; ++piece)
        {
            touch_pages(data, bytes, piece, pieces);
        }
        std::vector<unsigned char> present(mapped / page);
        ASSERT_EQ(mincore(map, mapped, present.data()), 0);
        const std::size_t first = (offset + page - 1) / page, last = (offset + bytes) / page;
        for (std::size_t p = 0; p < present.size(); ++p)
        {
            ASSERT_EQ((present[p] & 1) != 0, p >= first && p < last) << "page " << p << " of " << bytes;
        }
        munmap(map, mapped);
    }
}

} // namespace
