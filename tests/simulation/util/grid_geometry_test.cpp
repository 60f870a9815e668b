/*
 * Checks how GridGeometry and GridTopology translate between points, cell indices and flat
 * indices, mostly on grids small enough to work out by hand. Points on, just past and far past the
 * border, and points that are not finite, show where find and contains agree and where they part.
 * Each cell of one uneven grid then makes the round trip through flat index, midpoint and local
 * coordinates. Refused input is matched by both its condition and its message.
 */
#include "log_capture.h"

#include "quenta/util/grid_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace
{

using namespace quenta::fcm;
using Point = std::array<double, 3>;
using Ijk = std::array<Index, 3>;

const GridGeometry<3> unit_grid({0, 0, 0}, {1, 1, 1}, {4, 4, 4});

// Points located on the unit grid of 4³ cells: the cell, or nothing where find fails with the
// out-of-bounds message and condition.
TEST(GridGeometry, FindAndContains)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        Point point;
        // Without a value, contains must be false and find must fail with the condition and
        // message below.
        std::optional<Ijk> cell;
        const char* condition = "";
        const char* message = "";
    };
    // Cells are 0.25 wide. A point on an inner face belongs to the upper cell, so 0.25 gives 1
    // while 0.2499 gives 0. The end point 1 would give index 4 and is held to the last cell, 3.
    // Points 5e-7 outside either end still count as contained and go to the border cell.
    const Case cases[] = {
        {{1, 1, 1}, Ijk{3, 3, 3}},
        {{0.25, 0, 0}, Ijk{1, 0, 0}},
        {{0.2499, 0.5, 0.75}, Ijk{0, 2, 3}},
        {{1.0000005, 0.5, 0.5}, Ijk{3, 2, 2}},
        {{-5e-7, 0, 0}, Ijk{0, 0, 0}},
        {{1.01, 0.5, 0.5}, std::nullopt, "this->contains( xyz )", "point (1.01, 0.5, 0.5) is out of bounds"},
        {{0.5, -0.01, 0.5},
         std::nullopt,
         "this->contains( xyz )",
         "point (0.5, -0.01, 0.5) is out of bounds"},
        {{NaN, 0.5, 0.5}, std::nullopt, "this->contains( xyz )", "point (nan, 0.5, 0.5) is out of bounds"},
        {{0.5, Inf, 0.5}, std::nullopt, "this->contains( xyz )", "point (0.5, inf, 0.5) is out of bounds"},
        {{0.5, 0.5, -Inf}, std::nullopt, "this->contains( xyz )", "point (0.5, 0.5, -inf) is out of bounds"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(unit_grid.contains(c.point), c.cell.has_value());
        if (c.cell)
        {
            EXPECT_EQ(unit_grid.find(c.point), *c.cell);
        }
        else
        {
            expect_failure([&] { unit_grid.find(c.point); }, c.condition, c.message);
        }
    }

    // Far from the origin the mixed tolerance is relative: a point just past the end but more than
    // a cell beyond it is contained, yet has no cell.
    const GridGeometry<3> far({1e6, 0, 0}, {1, 1, 1}, {100, 1, 1});
    // The grid ends at 1e6 + 1 and its cells are 0.01 wide, so this point lies 0.5, or 50 cells,
    // past the end.
    EXPECT_TRUE(far.contains(Point{1e6 + 1.5, 0.5, 0.5}));
    // The condition differs from the cases above: contains lets the point through, and the index
    // check stops it. The message shows x rounded to 1e+06.
    expect_failure(
        [&] {
            far.find({1e6 + 1.5, 0.5, 0.5});
        },
        "ijk[d] < num_cells()[d]", "point (1e+06, 0.5, 0.5) is out of bounds");
    // Below the origin the same excess does not fail; the point is held to cell 0.
    EXPECT_EQ(far.find({1e6 - 0.5, 0.5, 0.5}), (Ijk{0, 0, 0}));
}

TEST(GridGeometry, CellsAndLocalCoordinates)
{
    const GridGeometry<3> grid({-1, 2, 0.5}, {3, 2, 1}, {3, 4, 5});
    EXPECT_EQ(grid.cell_size(), (Point{1, 0.5, 0.2}));
    EXPECT_EQ(grid.end(), (Point{2, 4, 1.5}));
    EXPECT_EQ(grid.flat_num_cells(), 60u);
    // The offsets are 1, 3 and 3 * 4 = 12, which gives 2 + 3 + 36 = 41.
    EXPECT_EQ(grid.ravel({2, 1, 3}), 2u + 3u + 3u * 12u);
    EXPECT_TRUE(grid.contains(Ijk{2, 3, 4}));
    EXPECT_FALSE(grid.contains(Ijk{2, 4, 4}));
    // Half the cell size, because local coordinates run from -1 to 1 across a cell; the midpoint
    // therefore maps to 0 below.
    EXPECT_EQ(grid.jacobian(), (Point{0.5, 0.25, 0.1}));
    EXPECT_DOUBLE_EQ(grid.det_j(), 0.5 * 0.25 * 0.1);

    for (Index flat = 0; flat < grid.flat_num_cells(); ++flat)
    {
        const Ijk ijk = unravel(flat, grid.offsets());
        EXPECT_EQ(grid.ravel(ijk), flat);
        for (std::size_t d = 0; d < 3; ++d)
        {
            EXPECT_EQ(unravel(flat, grid.offsets(), d), ijk[d]);
        }
        EXPECT_EQ(grid.find(grid.midpoint(ijk)), ijk);
        for (double r : grid.rst(ijk, grid.midpoint(ijk)))
        {
            EXPECT_NEAR(r, 0.0, 1e-12);
        }
        const Point local = {-0.75, 0.125, 1.0};
        const Point back = grid.rst(ijk, grid.xyz(ijk, local));
        for (std::size_t d = 0; d < 3; ++d)
        {
            EXPECT_NEAR(back[d], local[d], 1e-12);
        }
        const auto box = get_cell_bounding_box(grid, ijk);
        EXPECT_EQ(box.min_vertex(), grid.cell_origin(ijk));
        // On the last cell this index is one past the end, so cell_origin has to accept it and
        // return the grid's end.
        const Ijk next = {ijk[0] + 1, ijk[1] + 1, ijk[2] + 1};
        for (std::size_t d = 0; d < 3; ++d)
        {
            EXPECT_NEAR(box.max_vertex()[d], grid.cell_origin(next)[d], 1e-12);
        }
    }

    const GridGeometry<2> plane({0, 0}, {2, 3}, {2, 3});
    // x = 1.5 falls in the second cell of width 1, and y = 3.0 is the grid's end, held to the last
    // row.
    EXPECT_EQ(plane.find({1.5, 3.0}), (std::array<Index, 2>{1, 2}));
    expect_failure(
        [&] {
            plane.find({2.5, 0.0});
        },
        "this->contains( xyz )", "point (2.5, 0) is out of bounds");

    expect_failure([&] { grid.cell_size(3); }, "axis < D", "invalid axis [axis=3, D=3");
    // Unlike GridTopology, the geometry accepts a zero count; the cell size is then 1 / 0, which
    // is infinite.
    const auto zero = make_grid({{0, 0, 0}, {1, 2, 3}}, {0, 2, 3});
    EXPECT_EQ(zero.flat_num_cells(), 0u);
    EXPECT_EQ(zero.lengths(), (Point{1, 2, 3}));
    EXPECT_TRUE(std::isinf(zero.cell_size(0)));
}

// Neighbours against index arithmetic on every cell, NoCell at the borders.
TEST(GridTopology, Neighbors)
{
    const GridTopology<3> topology({3, 2, 4});
    EXPECT_EQ(topology.flat_num_cells(), 24u);
    for (Index flat = 0; flat < 24; ++flat)
    {
        const Ijk ijk = unravel(flat, topology.offsets());
        for (std::size_t axis = 0; axis < 3; ++axis)
        {
            Ijk up = ijk, down = ijk;
            ++up[axis];
            --down[axis];
            const Index expected_up =
                up[axis] < topology.num_cells()[axis] ? ravel(up, topology.offsets()) : NoCell;
            // At index 0 the decrement above leaves no valid index, so down is only used after
            // this test.
            const Index expected_down = ijk[axis] > 0 ? ravel(down, topology.offsets()) : NoCell;
            EXPECT_EQ(topology.neighbor(flat, axis, AxisDirection::Positive), expected_up);
            EXPECT_EQ(topology.neighbor(flat, axis, AxisDirection::Negative), expected_down);
        }
    }
    // An unknown direction yields NoCell, whereas a bad axis throws.
    EXPECT_EQ(topology.neighbor(0, 0, static_cast<AxisDirection>(7)), NoCell);
    EXPECT_THROW(topology.neighbor(0, 3, AxisDirection::Positive), std::out_of_range);
    expect_failure([&] { topology.neighbor(NoCell, 0, AxisDirection::Positive); },
                   "element_index_check != NoCell", "invalid index");
    // 24 is the first flat index past the last cell.
    expect_failure([&] { topology.neighbor(24, 0, AxisDirection::Positive); },
                   "element_index_check < flat_num_cells()", "invalid index");
}

TEST(GridTopology, RefusesZeroAndOverflowingCounts)
{
    expect_failure(
        [] {
            GridTopology<3>({0, 5, 5});
        },
        "num_cells_.at( d ) != 0", "grid cannot have zero size");
    expect_failure(
        [] {
            // Zero is refused on the last axis as on the first; the overflow check divides by the
            // count, so it depends on this.
            GridTopology<3>({5, 5, 0});
        },
        "num_cells_.at( d ) != 0", "grid cannot have zero size");
    expect_failure(
        [] {
            // The first two counts give 2^63. Times 3 this wraps back to 2^63, and dividing by 3
            // no longer returns the previous product.
            GridTopology<3>({1ull << 32, 1ull << 31, 3});
        },
        "flat_num_cells / num_cells_.at( d ) == prev", "flat index overflow");
    EXPECT_EQ(GridTopology<3>({1ull << 32, 1ull << 31, 1}).flat_num_cells(), 1ull << 63);
    // The product is 2^64 - 2^32, which still fits in 64 bits.
    EXPECT_EQ(GridTopology<2>({1ull << 32, (1ull << 32) - 1}).flat_num_cells(),
              (1ull << 32) * ((1ull << 32) - 1));
}

} // namespace
