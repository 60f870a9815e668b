/*
 * Checks grid sizes, steps between neighbouring cells on flat indices, and converts between boxes
 * and grids. The topology constructor refuses empty axes and cell counts that overflow the index
 * type, and the neighbour lookup builds on that.
 */
#include "quenta/util/grid_geometry.h"

#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <string>

namespace quenta::fcm
{
namespace detail
{

void fail_invalid_axis(std::size_t axis, std::size_t dimension)
{
    util::assertion_failed("axis < D",
                           "invalid axis [axis=" + std::to_string(axis) + ", D=" + std::to_string(dimension));
}

template <std::size_t D> void fail_out_of_bounds(const char* condition, const std::array<double, D>& xyz)
{
    util::assertion_failed(condition, "point " + util::to_log_str(xyz) + " is out of bounds");
}

template void fail_out_of_bounds<2>(const char*, const std::array<double, 2>&);
template void fail_out_of_bounds<3>(const char*, const std::array<double, 3>&);

} // namespace detail

template <std::size_t D>
GridTopology<D>::GridTopology(const Ijk& num_cells)
    : num_cells_(num_cells), offsets_(size_to_offset(num_cells))
{
    Index prev = 1;
    for (std::size_t d = 0; d < D; ++d)
    {
        if (num_cells_.at(d) == 0)
        {
            util::assertion_failed("num_cells_.at( d ) != 0", "grid cannot have zero size");
        }
        // Dividing the product gives back the old value unless the multiplication wrapped. The
        // zero check above must come first, as it keeps this division defined.
        Index flat_num_cells = prev * num_cells_.at(d);
        if (flat_num_cells / num_cells_.at(d) != prev)
        {
            util::assertion_failed("flat_num_cells / num_cells_.at( d ) == prev", "flat index overflow");
        }
        prev = flat_num_cells;
    }
}

template <std::size_t D>
Index GridTopology<D>::neighbor(Index index, std::size_t axis, AxisDirection direction) const
{
    if (index == NoCell)
    {
        util::assertion_failed("element_index_check != NoCell", "invalid index");
    }
    if (!(index < flat_num_cells()))
    {
        util::assertion_failed("element_index_check < flat_num_cells()", "invalid index");
    }
    // The coordinate along the axis shows whether the cell sits at the grid's edge, which the flat
    // index alone does not. With 4 cells on an axis of offset 1, index 3 has no positive
    // neighbour, although 4 can be a valid index in the next row.
    Index c = unravel(index, offsets_, axis);
    switch (direction)
    {
    case AxisDirection::Positive:
        return c + 1 != num_cells_[axis] ? index + offsets_[axis] : NoCell;
    case AxisDirection::Negative:
        return c != 0 ? index - offsets_[axis] : NoCell;
    }
    return NoCell;
}

template class GridTopology<2>;
template class GridTopology<3>;

GridGeometry<3> make_grid(const util::AxisAlignedBox<3, double>& box, const std::array<Index, 3>& num_cells)
{
    auto lo = box.min_vertex();
    auto hi = box.max_vertex();
    // The grid takes an origin and edge lengths, not two corners: a box from 1 to 3 becomes origin
    // 1 and length 2.
    return GridGeometry<3>(lo, {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}, num_cells);
}

util::AxisAlignedBox<3, double> get_cell_bounding_box(const GridGeometry<3>& grid,
                                                      const std::array<Index, 3>& ijk)
{
    // Local coordinates run from -1 to 1 across a cell, so these two points are its lowest and
    // highest corners.
    return {grid.xyz(ijk, {-1.0, -1.0, -1.0}), grid.xyz(ijk, {1.0, 1.0, 1.0})};
}

} // namespace quenta::fcm
