#include "quenta/util/zeroed_vector.h"

#include <sys/mman.h>
#include <unistd.h>

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quenta::util
{

namespace
{

// Below this, the faults cost less than the calls and handing pieces out.
constexpr std::size_t min_touched_bytes = std::size_t(4) << 20;

// The whole pages inside [data, data + bytes): begin and end, or an empty range.
std::pair<std::uintptr_t, std::uintptr_t> whole_pages(void* data, std::size_t bytes)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (address + page - 1) / page * page;
    const std::uintptr_t end = (address + bytes) / page * page;
    return {begin, std::max(begin, end)};
}

} // namespace

void advise_huge_pages(void* data, std::size_t bytes)
{
    if (bytes < min_touched_bytes)
    {
        return;
    }
    const auto [begin, end] = whole_pages(data, bytes);
    if (end > begin)
    {
        // A failure (no huge pages on this system) leaves the range as it was.
        static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
    }
}

void touch_pages_on_pool(void* data, std::size_t bytes)
{
    const int threads = omp_get_max_threads();
    if (bytes < min_touched_bytes || threads < 2 || omp_in_parallel())
    {
        return;
    }
    const auto [begin, end] = whole_pages(data, bytes);
    if (end <= begin)
    {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t pages = (end - begin) / page;
    const auto pieces =
        static_cast<std::int64_t>(std::min<std::uintptr_t>(pages, std::uintptr_t(threads) * 4));
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t i = 0; i < pieces; ++i)
    {
        const std::uintptr_t first =
            begin + pages * static_cast<std::uintptr_t>(i) / static_cast<std::uintptr_t>(pieces) * page;
        const std::uintptr_t last =
            begin + pages * static_cast<std::uintptr_t>(i + 1) / static_cast<std::uintptr_t>(pieces) * page;
        // A failure (an older system) leaves the faults to the fill.
        static_cast<void>(madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE));
    }
}

} // namespace quenta::util
