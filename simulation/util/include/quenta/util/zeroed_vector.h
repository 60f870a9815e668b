#pragma once

// Large zero-filled vectors on huge pages that the pool touches first. A fresh vector's own fill
// runs on one thread and stalls on a page fault every few kilobytes; with huge pages made present
// on every core beforehand, the fill runs at memory speed.

#include <cstddef>
#include <type_traits>
#include <vector>

namespace quenta::util
{

// Asks the system to back the large range [data, data + bytes) with huge pages where it can: a
// fill then takes one page fault per 2 MiB instead of one per 4 KiB (a hint: nothing happens for
// small ranges or where the system lacks it).
void advise_huge_pages(void* data, std::size_t bytes);

// The pieces in which a team of threads makes the pages of bytes present: none for small ranges
// or a thread alone.
std::size_t num_touch_pieces(std::size_t bytes, int threads);

// Makes piece piece of pieces of the pages wholly inside [data, data + bytes) present and writable
// without writing them (for the threads of a team, one piece each; a hint as below).
void touch_pages(void* data, std::size_t bytes, std::size_t piece, std::size_t pieces);

// Makes the pages wholly inside [data, data + bytes) present and writable, in pieces on the
// pool's threads, without writing them (a hint: nothing happens for small ranges, on one thread,
// inside a parallel region, or where the system lacks it).
void touch_pages_on_pool(void* data, std::size_t bytes);

template <typename T> std::vector<T> zeroed_vector(std::size_t size)
{
    static_assert(std::is_trivial_v<T>);
    std::vector<T> values;
    values.reserve(size);
    advise_huge_pages(values.data(), size * sizeof(T));
    touch_pages_on_pool(values.data(), size * sizeof(T));
    values.resize(size);
    return values;
}

} // namespace quenta::util
