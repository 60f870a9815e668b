/*
 * Checks and builds boxes and grids that must share the cells of a given grid. Lengths are first
 * tested to be whole multiples of the cell size within MatchingGridTol and only then rounded to a
 * cell count, so rounding never hides a real mismatch. A subgrid cut out of a grid by a box goes
 * through the same bounds and alignment checks as one handed in by a caller. Failed checks are
 * reported through assertion_failed with the axis, points or grid names concerned.
 */
#include "quenta/util/subgrid.h"

#include "quenta/util/logging.h"
#include "quenta/util/text.h"
#include "quenta/util/tolerance.h"

#include <cmath>

namespace quenta::util
{
namespace
{

// The nearest whole number of cells; a negative or non-finite quotient (an inverted box, a zero
// cell size) gives 0 rather than an undefined conversion.
std::uint64_t whole_count(double length, double cell_size)
{
    // Rounded, not truncated: 0.3 / 0.1 is 2.9999999999999996 in doubles and must count as 3
    // cells.
    double count = std::round(length / cell_size);
    // Written as a negated comparison so that NaN, for which every comparison is false, lands here
    // too.
    if (!(count > 0.0) || !std::isfinite(count))
    {
        return 0;
    }
    // The literal is 2^64, the first double beyond the range of the result; converting it or
    // anything larger is undefined, so the count stops at the largest integer.
    return count >= 18446744073709551616.0 ? ~std::uint64_t(0) : static_cast<std::uint64_t>(count);
}

// Refuses a box whose extent along axis d is no whole number of voxels. Callers run it before
// whole_count, which would round 2.5 cells to 3 without a word.
template <std::size_t D>
void check_whole_cells(const AxisAlignedBox<D, double>& box, const std::array<double, D>& voxel_size,
                       std::size_t d)
{
    if (!is_multiple(box.max_vertex()[d] - box.min_vertex()[d], voxel_size[d], MatchingGridTol))
    {
        assertion_failed("util::is_multiple( bbox.max_vertex()[d] - bbox.min_vertex()[d], voxel_size[d], "
                         "MatchingGridTol )",
                         "subdomain bounding box dimensions do not match the number of voxels along " +
                             std::to_string(d) + " axis");
    }
}

} // namespace

// Requires both corners of the subgrid to lie within the grid, up to the tolerance, and then its
// cells to coincide with the grid's. The bounds come first, so a subgrid that is both outside and
// misaligned is reported as out of bounds.
template <std::size_t D>
void check_matching_subgrid(const fcm::GridGeometry<D>& grid, const fcm::GridGeometry<D>& subgrid,
                            const std::string& grid_name, const std::string& subgrid_name)
{
    const auto grid_end = grid.end();
    const auto sub_end = subgrid.end();
    // A lambda, so the text is put together only when a check fails.
    auto grid_bounds = [&] { return "[" + to_log_str(grid.origin()) + " - " + to_log_str(grid_end) + "]"; };
    for (std::size_t d = 0; d < D; ++d)
    {
        if (!in_range(subgrid.origin().at(d), grid.origin().at(d), grid_end.at(d), MatchingGridTol))
        {
            assertion_failed(
                "util::in_range( subgrid.origin().at( d ), grid.origin().at( d ), grid.end().at( d ), "
                "MatchingGridTol )",
                "origin " + to_log_str(subgrid.origin()) + " of geometry '" + subgrid_name +
                    "' is out of bounds " + grid_bounds() + " of the geometry '" + grid_name + "' domain");
        }
        if (!in_range(sub_end.at(d), grid.origin().at(d), grid_end.at(d), MatchingGridTol))
        {
            assertion_failed(
                "util::in_range( subgrid.end().at( d ), grid.origin().at( d ), grid.end().at( d ), "
                "MatchingGridTol )",
                "The end " + to_log_str(sub_end) + " of geometry '" + subgrid_name + "' is out of bounds " +
                    grid_bounds() + " of the  geometry '" + grid_name + "' domain");
        }
    }
    check_grid_aligned(grid, subgrid, grid_name, subgrid_name);
}

// Compares cells only, not bounds: a subgrid outside the grid passes if it lies on the grid's
// lattice continued. Lengths, cell counts and corner positions are each tested, as none of them
// implies the others.
template <std::size_t D>
void check_grid_aligned(const fcm::GridGeometry<D>& grid, const fcm::GridGeometry<D>& subgrid,
                        const std::string& grid_name, const std::string& subgrid_name)
{
    for (std::size_t d = 0; d < D; ++d)
    {
        if (!is_multiple(subgrid.lengths().at(d), grid.cell_size(d), MatchingGridTol))
        {
            assertion_failed(
                "util::is_multiple( subgrid.lengths().at( d ), grid.cell_size( d ), MatchingGridTol )",
                "The geometry '" + subgrid_name + "' lengths do not match the size of the geometry '" +
                    grid_name +
                    "' grid cell size, making the amount of voxels per direction a non-integer value. "
                    "Check that the discretization of two geometries is the same.");
        }
        // Fitting lengths do not settle the cell size: a subgrid of length 1 with 5 cells passes
        // the test above against cells of 0.25, but 1 / 0.25 gives 4, so it is refused here.
        if (subgrid.num_cells().at(d) != whole_count(subgrid.lengths().at(d), grid.cell_size(d)))
        {
            assertion_failed(
                "subgrid.num_cells().at( d ) == static_cast<size_t>( std::round( subgrid.lengths().at( d ) / "
                "grid.cell_size( d ) ) )",
                "The number of cells of geometry '" + subgrid_name +
                    "' does not match the specified lengths. The voxel dimensions may be different from "
                    "the ones of '" +
                    grid_name + "'.");
        }
    }
    // Catches a shifted subgrid: with cells of 0.25, one from 0.1 to 0.6 has a fitting length of
    // 0.5, yet its origin lies 0.4 cells off the lattice.
    for (const auto& xyz : {subgrid.origin(), subgrid.end()})
    {
        for (std::size_t d = 0; d < D; ++d)
        {
            if (!is_multiple(xyz.at(d) - grid.origin().at(d), grid.cell_size(d), MatchingGridTol))
            {
                assertion_failed(
                    "util::is_multiple( xyz.at( d ) - grid.origin().at( d ), grid.cell_size( d ), "
                    "MatchingGridTol )",
                    "The geometry '" + subgrid_name + "' contains a point [" + to_log_str(xyz) +
                        "] which is not matching the geometry '" + grid_name + "' alignment along the " +
                        std::to_string(d) +
                        "-direction. The voxel dimensions may differ among the domains specified.");
            }
        }
    }
}

// Builds the subgrid of whole grid cells from the one found for the box's lower corner through the
// one found for its upper corner. The box need not lie on cell borders; the result does.
template <std::size_t D>
fcm::GridGeometry<D> matching_subgrid(const fcm::GridGeometry<D>& grid, const AxisAlignedBox<D, double>& box,
                                      const std::string& grid_name, const std::string& subgrid_name)
{
    const auto lo = grid.find(box.min_vertex());
    auto hi = grid.find(box.max_vertex());
    // The last cell belongs to the subgrid, so the end is the origin of the cell after it. With
    // cells of 0.25 from 0, indices 1 and 3 become 1 and 4: the subgrid runs from 0.25 to 1 and
    // has 3 cells.
    for (auto& index : hi)
    {
        index += 1;
    }
    const auto origin_xyz = grid.cell_origin(lo);
    const auto end_xyz = grid.cell_origin(hi);
    std::array<double, D> lengths;
    std::array<std::uint64_t, D> num_cells;
    for (std::size_t d = 0; d < D; ++d)
    {
        lengths[d] = end_xyz[d] - origin_xyz[d];
        if (!is_multiple(end_xyz.at(d) - origin_xyz.at(d), grid.cell_size(d), MatchingGridTol))
        {
            assertion_failed(
                "util::is_multiple( end_xyz.at( d ) - origin_xyz.at( d ), grid.cell_size( d ), "
                "MatchingGridTol )",
                "The geometry '" + grid_name +
                    "' origin and end of the grid does not match the cell size. The file maybe corrupted "
                    "or wrongly exported.");
        }
        num_cells[d] = whole_count(lengths[d], grid.cell_size(d));
    }
    // Checked like any foreign subgrid, so a caller gets back only one that fits the grid.
    fcm::GridGeometry<D> subgrid(origin_xyz, lengths, num_cells);
    check_matching_subgrid(grid, subgrid, grid_name, subgrid_name);
    return subgrid;
}

// Counts the voxels along each axis; a box from 0 to 1.5 with voxels of 0.5 has 3. An extent that
// is no multiple of the voxel size is refused, not rounded.
template <std::size_t D>
std::array<std::uint64_t, D> get_num_voxels(const AxisAlignedBox<D, double>& box,
                                            const std::array<double, D>& voxel_size)
{
    std::array<std::uint64_t, D> counts;
    for (std::size_t d = 0; d < D; ++d)
    {
        check_whole_cells(box, voxel_size, d);
        counts[d] = whole_count(box.max_vertex()[d] - box.min_vertex()[d], voxel_size[d]);
    }
    return counts;
}

// Moves the grid's own corners outwards by whole cells, so the padded box stays on the grid's
// lattice. For a grid from 0 with cells of 0.25 and a box starting at -0.3, the distance 0.3 is
// 1.2 cells, rounded up to 2, and the lower corner becomes -0.5.
template <std::size_t D>
AxisAlignedBox<D, double> pad_fixed_grid(const AxisAlignedBox<D, double>& box,
                                         const fcm::GridGeometry<D>& grid)
{
    const auto grid_end = grid.end();
    auto snap = [](double distance, double cell_size)
    {
        // Rounding noise between equal corners must not count as a distance, as ceil would turn it
        // into a full extra cell.
        if (is_zero(distance, MatchingGridTol))
        {
            return 0.0;
        }
        // Kept as it is for the same reason: a quotient a hair above 3 would be rounded up to 4
        // cells.
        if (is_multiple(distance, cell_size, MatchingGridTol))
        {
            return distance;
        }
        return std::ceil(distance / cell_size) * cell_size;
    };
    std::array<double, D> lo, hi;
    for (std::size_t d = 0; d < D; ++d)
    {
        const double h = grid.cell_size(d);
        lo[d] = grid.origin()[d] - snap(std::abs(box.min_vertex()[d] - grid.origin()[d]), h);
        hi[d] = grid_end[d] + snap(std::abs(grid_end[d] - box.max_vertex()[d]), h);
    }
    return {lo, hi};
}

// Enlarges the box to the wanted number of voxels along each axis by moving its upper corner only;
// the lower corner stays, and with it the position of the existing voxels. A target below the
// present count is refused, since the box is never cut.
template <std::size_t D>
AxisAlignedBox<D, double> pad_to_num_voxels(const AxisAlignedBox<D, double>& box,
                                            const fcm::GridGeometry<D>& grid,
                                            const std::array<std::uint64_t, D>& target_num_voxels)
{
    const auto cell_size = grid.cell_size();
    std::array<std::uint64_t, D> current_num_voxels;
    for (std::size_t d = 0; d < D; ++d)
    {
        check_whole_cells(box, cell_size, d);
        current_num_voxels[d] = whole_count(box.max_vertex()[d] - box.min_vertex()[d], cell_size[d]);
    }
    auto lo = box.min_vertex();
    auto hi = box.max_vertex();
    for (std::size_t d = 0; d < D; ++d)
    {
        if (current_num_voxels[d] > target_num_voxels[d])
        {
            assertion_failed("current_num_voxels[d] <= target_num_voxels[d]",
                             "The number of specified voxels (" + std::to_string(target_num_voxels[d]) +
                                 ") along axis (" + std::to_string(d) +
                                 ") is smaller than the number of voxels in the domain (" +
                                 std::to_string(current_num_voxels[d]) +
                                 "). Increase the number of elements or the number of voxels per element.");
        }
        // With the count already met, the upper corner keeps its exact value instead of being
        // recomputed. Otherwise, from 0 with cells of 0.5, a target of 6 puts it at 3.
        if (current_num_voxels[d] < target_num_voxels[d])
        {
            hi[d] = lo[d] + cell_size[d] * target_num_voxels[d];
        }
    }
    return {lo, hi};
}

// The template bodies are in this source file, so other sources can link only against the
// instantiations listed here; another dimension needs its own lines.
template void check_matching_subgrid<3>(const fcm::GridGeometry<3>&, const fcm::GridGeometry<3>&,
                                        const std::string&, const std::string&);
template void check_grid_aligned<3>(const fcm::GridGeometry<3>&, const fcm::GridGeometry<3>&,
                                    const std::string&, const std::string&);
template fcm::GridGeometry<3> matching_subgrid<3>(const fcm::GridGeometry<3>&,
                                                  const AxisAlignedBox<3, double>&, const std::string&,
                                                  const std::string&);
template std::array<std::uint64_t, 3> get_num_voxels<3>(const AxisAlignedBox<3, double>&,
                                                        const std::array<double, 3>&);
template AxisAlignedBox<3, double> pad_fixed_grid<3>(const AxisAlignedBox<3, double>&,
                                                     const fcm::GridGeometry<3>&);
template AxisAlignedBox<3, double> pad_to_num_voxels<3>(const AxisAlignedBox<3, double>&,
                                                        const fcm::GridGeometry<3>&,
                                                        const std::array<std::uint64_t, 3>&);

} // namespace quenta::util
