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

// The bytes one page table maps (2 MiB with 4 KiB pages). Threads that fault pages under one
// table take turns at its lock, so the pieces that threads touch at once lie in different tables.
std::uintptr_t table_span()
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return page * (page / sizeof(std::uint64_t));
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

std::size_t num_touch_pieces(std::size_t bytes, int threads)
{
    if (bytes < min_touched_bytes || threads < 2)
    {
        return 0;
    }
    return std::min(bytes / table_span() + 1, static_cast<std::size_t>(threads) * 4);
}

void touch_pages(void* data, std::size_t bytes, std::size_t piece, std::size_t pieces)
{
    const auto [begin, end] = whole_pages(data, bytes);
    if (end <= begin || piece >= pieces)
    {
        return;
    }
    // Pieces meet at the ends of page tables.
    const std::uintptr_t span = table_span();
    const std::uintptr_t first_table = begin / span;
    const std::uintptr_t tables = (end + span - 1) / span - first_table;
    const auto boundary = [&](std::size_t k)
    { return std::clamp((first_table + tables * k / pieces) * span, begin, end); };
    const std::uintptr_t first = boundary(piece);
    const std::uintptr_t last = boundary(piece + 1);
    if (last > first)
    {
        // A failure (an older system) leaves the faults to the fill.
        static_cast<void>(madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE));
    }
}

void touch_pages_on_pool(void* data, std::size_t bytes)
{
    if (omp_in_parallel())
    {
        return;
    }
    const auto pieces = static_cast<std::int64_t>(num_touch_pieces(bytes, omp_get_max_threads()));
#pragma omp parallel for schedule(dynamic, 1) if (pieces > 1)
    for (std::int64_t i = 0; i < pieces; ++i)
    {
        touch_pages(data, bytes, static_cast<std::size_t>(i), static_cast<std::size_t>(pieces));
    }
}

} // namespace quenta::util
