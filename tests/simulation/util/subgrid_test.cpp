/*
 * Tests for fitting boxes and smaller grids to the cells of a main grid: checking that a subgrid
 * lies on its lattice, choosing the cells that cover a box, counting voxels and padding boxes
 * outwards. The shared main grid has ten unit cells per axis, so cell n starts at coordinate n and
 * expected values can be read off directly. Refusals are checked for both condition and message.
 */
#include "log_capture.h"

#include "quenta/util/subgrid.h"

#include <gtest/gtest.h>

namespace
{

using namespace quenta::util;
using quenta::fcm::GridGeometry;
using Point = std::array<double, 3>;
using Counts = std::array<std::uint64_t, 3>;
using Box = AxisAlignedBox<3, double>;

const GridGeometry<3> grid({0, 0, 0}, {10, 10, 10}, {10, 10, 10});

TEST(Subgrid, MatchingChecks)
{
    // A match returns quietly, so these two calls pass if nothing is thrown.
    check_matching_subgrid(grid, GridGeometry<3>({2, 2, 2}, {3, 3, 3}, {3, 3, 3}), "main", "part");
    // Within the tolerance of the lattice.
    check_matching_subgrid(grid, GridGeometry<3>({2.005, 2, 2}, {3, 3, 3}, {3, 3, 3}), "main", "part");

    struct Case
    {
        GridGeometry<3> subgrid;
        const char* condition;
        std::string message;
    };
    // Some subgrids break several rules, so the expected condition also fixes the order of the
    // checks. A z length of 3.5 rounds to 4 cells instead of 3, yet the length is reported and not
    // the count. With the origin at z = 7 the same length ends at 10.5, and then the bounds are
    // reported first.
    const Case cases[] = {
        {GridGeometry<3>({2, 2, 2}, {3, 3, 3}, {6, 3, 3}),
         "subgrid.num_cells().at( d ) == static_cast<size_t>( std::round( subgrid.lengths().at( d ) / "
         "grid.cell_size( d "
         ") ) )",
         "The number of cells of geometry 'part' does not match the specified lengths. The voxel dimensions "
         "may be "
         "different from the ones of 'main'."},
        {GridGeometry<3>({2.5, 2, 2}, {3, 3, 3}, {3, 3, 3}),
         "util::is_multiple( xyz.at( d ) - grid.origin().at( d ), grid.cell_size( d ), MatchingGridTol )",
         "The geometry 'part' contains a point [(2.5, 2, 2)] which is not matching the geometry 'main' "
         "alignment along "
         "the 0-direction. The voxel dimensions may differ among the domains specified."},
        {GridGeometry<3>({2, 2, 2}, {3, 3, 3.5}, {3, 3, 3}),
         "util::is_multiple( subgrid.lengths().at( d ), grid.cell_size( d ), MatchingGridTol )",
         "The geometry 'part' lengths do not match the size of the geometry 'main' grid cell size, making "
         "the amount of "
         "voxels per direction a non-integer value. Check that the discretization of two geometries is the "
         "same."},
        {GridGeometry<3>({2, 2, 7}, {3, 3, 3.5}, {3, 3, 3}),
         "util::in_range( subgrid.end().at( d ), grid.origin().at( d ), grid.end().at( d ), MatchingGridTol "
         ")",
         "The end (5, 5, 10.5) of geometry 'part' is out of bounds [(0, 0, 0) - (10, 10, 10)] of the  "
         "geometry 'main' "
         "domain"},
        {GridGeometry<3>({2, -1, 2}, {3, 3, 3}, {3, 3, 3}),
         "util::in_range( subgrid.origin().at( d ), grid.origin().at( d ), grid.end().at( d ), "
         "MatchingGridTol )",
         "origin (2, -1, 2) of geometry 'part' is out of bounds [(0, 0, 0) - (10, 10, 10)] of the geometry "
         "'main' "
         "domain"},
    };
    for (const auto& c : cases)
    {
        expect_failure([&] { check_matching_subgrid(grid, c.subgrid, "main", "part"); }, c.condition,
                       c.message);
    }
}

TEST(Subgrid, MatchingSubgridOfABox)
{
    struct Case
    {
        Point max;
        Point lengths;
    };
    // The box starts at 2.2, in cell 2, so the subgrid starts at 2. An upper corner at 4.7 lies in
    // cell 4, which ends at 5: length 3. At 5 the last cell is 5 and the length 4; at 10 it is
    // cell 9 and the length 8.
    const Case cases[] = {
        {{4.7, 4.7, 4.7}, {3, 3, 3}},
        {{5, 5, 5}, {4, 4, 4}},    // the face at 5 belongs to cell 5
        {{10, 10, 10}, {8, 8, 8}}, // the far boundary folds into the last cell
    };
    for (const auto& c : cases)
    {
        const auto sub = matching_subgrid(grid, Box({2.2, 2.2, 2.2}, c.max), "main", "part");
        EXPECT_EQ(sub.origin(), (Point{2, 2, 2}));
        EXPECT_EQ(sub.lengths(), c.lengths);
        EXPECT_EQ(sub.num_cells(), (Counts{std::uint64_t(c.lengths[0]), std::uint64_t(c.lengths[1]),
                                           std::uint64_t(c.lengths[2])}));
    }
    // A box that sticks out of the grid is refused, not clipped.
    expect_failure(
        [] {
            matching_subgrid(grid, Box({1, 1, 1}, {11, 5, 5}), "main", "part");
        },
        "this->contains( xyz )", "point (11, 5, 5) is out of bounds");
}

TEST(Subgrid, VoxelCountsAndPadding)
{
    EXPECT_EQ(get_num_voxels<3>(Box({0, 0, 0}, {1, 2, 3}), {0.5, 0.5, 0.5}), (Counts{2, 4, 6}));
    // Shared by two failures below, as pad_to_num_voxels refuses an uneven box through the same
    // condition.
    const std::string uneven_condition =
        "util::is_multiple( bbox.max_vertex()[d] - bbox.min_vertex()[d], voxel_size[d], MatchingGridTol )";
    expect_failure(
        [] {
            get_num_voxels<3>(Box({0, 0, 0}, {1, 2, 3}), {0.4, 0.5, 0.5});
        },
        uneven_condition, "subdomain bounding box dimensions do not match the number of voxels along 0 axis");

    struct PadCase
    {
        Box box;
        Box padded;
    };
    // A side ends up outside the grid by the whole cells that cover its distance to the grid's
    // side: 3.2 becomes 4, while 0.005 is within the tolerance and becomes 0. The distance counts
    // without its sign, so 8 against 10 gives 12.
    const PadCase pads[] = {
        {Box({-3.2, 0, 0}, {12, 10, 10}), Box({-4, 0, 0}, {12, 10, 10})},
        {Box({-0.005, 0, 0}, {10, 10, 10.004}), Box({0, 0, 0}, {10, 10, 10})},
        // A side inside the grid widens the result just the same.
        {Box({0.5, 0, 0}, {10, 8, 10}), Box({-1, 0, 0}, {10, 12, 10})},
    };
    for (const auto& c : pads)
    {
        const auto padded = pad_fixed_grid(c.box, grid);
        EXPECT_EQ(padded.min_vertex(), c.padded.min_vertex());
        EXPECT_EQ(padded.max_vertex(), c.padded.max_vertex());
    }

    const GridGeometry<3> unit({0, 0, 0}, {4, 4, 4}, {4, 4, 4});
    // The two missing voxels are added at the upper end alone: the maximum goes from 4 to 6 and
    // the minimum stays.
    const auto grown = pad_to_num_voxels(Box({0, 0, 0}, {4, 4, 4}), unit, {6, 4, 4});
    EXPECT_EQ(grown.min_vertex(), (Point{0, 0, 0}));
    EXPECT_EQ(grown.max_vertex(), (Point{6, 4, 4}));
    expect_failure(
        [&] {
            pad_to_num_voxels(Box({0, 0, 0}, {4, 4, 4}), unit, {3, 4, 4});
        },
        "current_num_voxels[d] <= target_num_voxels[d]",
        "The number of specified voxels (3) along axis (0) is smaller than the number of voxels in the "
        "domain "
        "(4). Increase the number of elements or the number of voxels per element.");
    // The target of 6 is large enough for a side of 4.5, so what fails is counting the voxels of
    // an uneven side.
    expect_failure(
        [&] {
            pad_to_num_voxels(Box({0, 0, 0}, {4, 4.5, 4}), unit, {6, 6, 6});
        },
        uneven_condition, "subdomain bounding box dimensions do not match the number of voxels along 1 axis");
}

} // namespace
