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
