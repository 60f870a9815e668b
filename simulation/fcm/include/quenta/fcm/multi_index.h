#pragma once

// Loops over boxes of indices in the one traversal order of the discretisation: first axis
// fastest, last axis slowest. Element numbering, node numbering and the node order inside an
// element all rest on this order.

#include "quenta/fcm/no_id.h"
#include "quenta/util/grid_geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace quenta::fcm
{

template <std::size_t D> struct MultiIndex
{
    // The running number of this multi-index in the iteration order, from 0.
    std::uint64_t flat_index;
    std::array<std::uint64_t, D> index;
};

template <std::size_t D> struct ActiveIndex
{
    // The flat cell index over the whole grid.
    std::uint64_t flat_index;
    std::array<std::uint64_t, D> cell;
    // The element in the cell (NoId for none). Per-element loops hand out mesh-local positions;
    // values taken from a sparse grid carry its stored (assembly-wide) element numbers.
    std::uint64_t active_index;
};

using IndexRange = std::pair<std::uint64_t, std::uint64_t>;

// Strides of a cube of edge n: (1, n, n²). The form over an array of sizes sits beside the grid.
template <std::size_t N> std::array<std::uint64_t, N> size_to_offset(std::uint64_t n)
{
    std::array<std::uint64_t, N> sizes;
    sizes.fill(n);
    return size_to_offset(sizes);
}

// Flat indices in a square or cube of n per axis, such as the nodes of an element.
inline std::uint64_t ravel(const std::array<std::uint64_t, 2>& ijk, std::uint64_t n)
{
    return ijk[0] + n * ijk[1];
}

inline std::uint64_t ravel(const std::array<std::uint64_t, 3>& ijk, std::uint64_t n)
{
    return ijk[0] + n * (ijk[1] + n * ijk[2]);
}

namespace detail
{

inline IndexRange to_range(std::uint64_t count)
{
    return {0, count};
}

inline IndexRange to_range(const IndexRange& range)
{
    return range;
}

template <typename F> void cartesian_product_loop(F&& f)
{
    f();
}

template <typename F, typename Range, typename... Ranges>
void cartesian_product_loop(F&& f, const Range& range, const Ranges&... ranges)
{
    const auto [begin, end] = to_range(range);
    for (std::uint64_t i = begin; i < end; ++i)
    {
        cartesian_product_loop([&](auto... inner) { f(i, inner...); }, ranges...);
    }
}

} // namespace detail

// Nested loops, the first range outermost. A range is a count n (0 .. n-1) or a [begin, end)
// pair; an empty range makes the whole product empty.
template <typename F, typename... Ranges> void cartesian_product(F&& f, const Ranges&... ranges)
{
    if ((... || (detail::to_range(ranges).first >= detail::to_range(ranges).second)))
    {
        return;
    }
    detail::cartesian_product_loop(f, ranges...);
}

// Every multi-index of a box, first axis fastest; `flat_index` counts the calls from 0.
template <std::size_t D, typename F> void for_each_multi_index(const std::array<IndexRange, D>& ranges, F&& f)
{
    static_assert(D >= 1 && D <= 3);
    for (const IndexRange& range : ranges)
    {
        if (range.first >= range.second)
        {
            return;
        }
    }
    MultiIndex<D> mi{0, {}};
    if constexpr (D == 1)
    {
        cartesian_product(
            [&](std::uint64_t x)
            {
                mi.index = {x};
                f(mi);
                ++mi.flat_index;
            },
            ranges[0]);
    }
    else if constexpr (D == 2)
    {
        cartesian_product(
            [&](std::uint64_t y, std::uint64_t x)
            {
                mi.index = {x, y};
                f(mi);
                ++mi.flat_index;
            },
            ranges[1], ranges[0]);
    }
    else
    {
        cartesian_product(
            [&](std::uint64_t z, std::uint64_t y, std::uint64_t x)
            {
                mi.index = {x, y, z};
                f(mi);
                ++mi.flat_index;
            },
            ranges[2], ranges[1], ranges[0]);
    }
}

template <std::size_t D, typename F>
void for_each_multi_index(const std::array<std::uint64_t, D>& sizes, F&& f)
{
    std::array<IndexRange, D> ranges;
    for (std::size_t d = 0; d < D; ++d)
    {
        ranges[d] = {0, sizes[d]};
    }
    for_each_multi_index<D>(ranges, f);
}

template <std::size_t D, typename F> void for_each_multi_index(std::uint64_t size, F&& f)
{
    std::array<std::uint64_t, D> sizes;
    sizes.fill(size);
    for_each_multi_index<D>(sizes, f);
}

// The number of nodes of an element of degree p: (p+1)^D.
template <std::size_t D> std::uint64_t num_element_nodes(std::uint64_t p)
{
    std::uint64_t n = 1;
    for (std::size_t d = 0; d < D; ++d)
    {
        n *= p + 1;
    }
    return n;
}

// The (p+1)^D nodes of an element; `flat_index` is the local node number.
template <std::size_t D, typename F> void for_each_element_id(std::uint64_t p, F&& f)
{
    for_each_multi_index<D>(p + 1, f);
}

// The active cells of a sparse grid in ascending flat order, with their mesh-local positions.
template <std::size_t D, typename Grid, typename F> void for_each_active_element(const Grid& grid, F&& f)
{
    const std::array<std::uint64_t, D> offsets = size_to_offset(grid.num_cells());
    const std::uint64_t n = grid.num_elements();
    for (std::uint64_t position = 0; position < n; ++position)
    {
        const std::uint64_t flat = grid.cell_index(position);
        f(ActiveIndex<D>{flat, unravel(flat, offsets), position});
    }
}

// The cells of the grid within `radius` of the cell on every axis (the cell itself included),
// first axis fastest.
template <std::size_t D, typename Grid, typename F>
void for_each_neighbor(const std::array<std::uint64_t, D>& cell, const Grid& grid, F&& f,
                       std::uint64_t radius)
{
    const std::array<std::uint64_t, D> n = grid.num_cells();
    std::array<IndexRange, D> ranges;
    for (std::size_t d = 0; d < D; ++d)
    {
        const std::uint64_t begin = cell[d] > radius ? cell[d] - radius : 0;
        const std::uint64_t room = n[d] > cell[d] ? n[d] - cell[d] : 0;
        const std::uint64_t end = radius < room ? cell[d] + radius + 1 : n[d];
        ranges[d] = {begin, end};
    }
    for_each_multi_index<D>(ranges, [&](const MultiIndex<D>& mi) { f(mi.index); });
}

} // namespace quenta::fcm
