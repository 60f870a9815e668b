/*
 * Checks the index arithmetic and the loops that other grid code builds on. Boxes are numbered
 * with the first axis running fastest, and the loops over element nodes, neighbours and active
 * elements follow that same order, so their callbacks can be compared with flat indices. Only the
 * Cartesian product differs, as its last argument runs fastest. Ranges are half-open, and an empty
 * one leads to no callback at all.
 */
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/sparse_grid.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

using namespace quenta::fcm;
using A2 = std::array<std::uint64_t, 2>;
using A3 = std::array<std::uint64_t, 3>;

TEST(MultiIndex, Strides)
{
    // Each stride is the product of the extents before it: 1, 4, 4 * 5 = 20. The last extent does
    // not enter, and a single number stands for equal extents on each axis.
    EXPECT_EQ(size_to_offset(A3{4, 5, 6}), (A3{1, 4, 20}));
    EXPECT_EQ(size_to_offset(std::array<std::uint64_t, 4>{4, 5, 6, 2}),
              (std::array<std::uint64_t, 4>{1, 4, 20, 120}));
    EXPECT_EQ(size_to_offset<3>(3), (A3{1, 3, 9}));
    // With extent 4 on each axis this is 1 + 2 * 4 + 3 * 16 = 57.
    EXPECT_EQ(ravel(A3{1, 2, 3}, 4), 57u);
    EXPECT_EQ(ravel(A2{3, 2}, 5), 13u);
}

TEST(MultiIndex, CartesianProductOrderAndEmptyRanges)
{
    std::vector<std::array<std::uint64_t, 3>> seen;
    // A plain number n stands for the range 0 to n - 1, while IndexRange{3, 5} gives 3 and 4. The
    // expected order shows the middle argument changing before the first.
    cartesian_product(
        [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
            seen.push_back({a, b, c});
        },
        2, IndexRange{3, 5}, 1);
    EXPECT_EQ(seen, (std::vector<std::array<std::uint64_t, 3>>{{0, 3, 0}, {0, 4, 0}, {1, 3, 0}, {1, 4, 0}}));

    int calls = 0;
    cartesian_product([&](std::uint64_t, std::uint64_t) { ++calls; }, 3, 0);
    cartesian_product([&](std::uint64_t, std::uint64_t) { ++calls; }, IndexRange{4, 4}, 3);
    // A range whose end lies before its start counts as empty and must not wrap round to a huge
    // length.
    cartesian_product([&](std::uint64_t) { ++calls; }, IndexRange{5, 2});
    EXPECT_EQ(calls, 0);
}

TEST(MultiIndex, BoxOrderFirstAxisFastest)
{
    std::vector<A2> seen;
    std::vector<std::uint64_t> flat;
    for_each_multi_index<2>(A2{2, 3},
                            [&](const MultiIndex<2>& mi)
                            {
                                seen.push_back(mi.index);
                                flat.push_back(mi.flat_index);
                            });
    EXPECT_EQ(seen, (std::vector<A2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(flat, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));

    // Over pairs the running number still starts at 0; over a cube it is the flat index.
    std::vector<A3> pairs;
    // The ranges hold 2, 1 and 2 values, so four calls follow, the first axis again fastest.
    for_each_multi_index<3>(std::array<IndexRange, 3>{IndexRange{1, 3}, IndexRange{4, 5}, IndexRange{2, 4}},
                            [&](const MultiIndex<3>& mi)
                            {
                                // Compared before the push, so the size is the number of earlier
                                // calls.
                                EXPECT_EQ(mi.flat_index, pairs.size());
                                pairs.push_back(mi.index);
                            });
    EXPECT_EQ(pairs, (std::vector<A3>{{1, 4, 2}, {2, 4, 2}, {1, 4, 3}, {2, 4, 3}}));
    for_each_multi_index<3>(4,
                            [&](const MultiIndex<3>& mi) { EXPECT_EQ(mi.flat_index, ravel(mi.index, 4)); });

    int calls = 0;
    // One axis of extent zero is enough to empty the whole box.
    for_each_multi_index<3>(A3{3, 0, 2}, [&](const MultiIndex<3>&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(MultiIndex, ElementNodes)
{
    int calls = 0;
    // The argument is the degree p, which means p + 1 nodes per axis: 2³ = 8 here and 3² = 9 for p
    // = 2 below. Node (1, 1, 0) has the flat index 1 + 1 * 2 = 3.
    for_each_element_id<3>(1,
                           [&](const MultiIndex<3>& mi)
                           {
                               ++calls;
                               if (mi.index == A3{1, 1, 0})
                               {
                                   EXPECT_EQ(mi.flat_index, 3u);
                               }
                           });
    EXPECT_EQ(calls, 8);
    std::uint64_t count = 0;
    for_each_element_id<2>(2,
                           [&](const MultiIndex<2>& mi)
                           {
                               EXPECT_EQ(mi.flat_index, ravel(mi.index, 3));
                               ++count;
                           });
    EXPECT_EQ(count, 9u);
}

TEST(MultiIndex, NeighboursStayInTheGrid)
{
    // No cell is active in this grid, yet neighbours are reported: the loop goes by position
    // alone. Around the corner cell (0, 5) the window is cut to 0..1 and 4..5, and the cell itself
    // is included.
    const SparseGrid<2> grid(A2{10, 6}, std::vector<std::uint64_t>(60, NoId));
    std::vector<A2> seen;
    for_each_neighbor<2>(
        A2{0, 5}, grid, [&](const A2& c) { seen.push_back(c); }, 1);
    EXPECT_EQ(seen, (std::vector<A2>{{0, 4}, {1, 4}, {0, 5}, {1, 5}}));

    // Against brute force over every cell of a 3D grid and several radii.
    const SparseGrid<3> cube(A3{4, 3, 5}, std::vector<std::uint64_t>(60, NoId));
    // Radius 0 leaves only the cell itself, and 7 exceeds each extent, so the window must be cut
    // on both sides and cover the whole grid.
    for (std::uint64_t radius : {0u, 1u, 2u, 7u})
    {
        for_each_multi_index<3>(cube.num_cells(),
                                [&](const MultiIndex<3>& centre)
                                {
                                    std::vector<A3> expected;
                                    for_each_multi_index<3>(
                                        cube.num_cells(),
                                        [&](const MultiIndex<3>& c)
                                        {
                                            bool near = true;
                                            for (int d = 0; d < 3; ++d)
                                            {
                                                // The indices are unsigned, and a difference such as
                                                // 0 - 1 would wrap round, so they are made signed
                                                // before subtracting.
                                                const auto a = static_cast<std::int64_t>(c.index[d]);
                                                const auto b = static_cast<std::int64_t>(centre.index[d]);
                                                // The condition must hold on each axis separately,
                                                // which makes the neighbourhood a box that includes
                                                // diagonal cells.
                                                near = near &&
                                                       std::abs(a - b) <= static_cast<std::int64_t>(radius);
                                            }
                                            if (near)
                                            {
                                                expected.push_back(c.index);
                                            }
                                        });
                                    std::vector<A3> got;
                                    for_each_neighbor<3>(
                                        centre.index, cube, [&](const A3& c) { got.push_back(c); }, radius);
                                    // Comparing the vectors checks the order of the calls as well
                                    // as the cells.
                                    EXPECT_EQ(got, expected);
                                });
    }
}

TEST(MultiIndex, ActiveElementsInFlatOrderWithLocalPositions)
{
    // Element numbers start at 7 (a later mesh of an assembly); the loop hands out 0, 1, 2.
    const SparseGrid<3> grid = grid_of<3>({3, 2, 2}, {2, 5, 9}, 7);
    std::vector<ActiveIndex<3>> seen;
    for_each_active_element<3>(grid, [&](const ActiveIndex<3>& e) { seen.push_back(e); });
    ASSERT_EQ(seen.size(), 3u);
    const std::uint64_t flats[] = {2, 5, 9};
    // For 3 x 2 x 2 cells the strides are 1, 3 and 6, so 5 = 2 + 1 * 3 is cell (2, 1, 0) and 9 = 1
    // * 3 + 1 * 6 is cell (0, 1, 1).
    const A3 cells[] = {{2, 0, 0}, {2, 1, 0}, {0, 1, 1}};
    for (std::uint64_t n = 0; n < 3; ++n)
    {
        EXPECT_EQ(seen[n].flat_index, flats[n]);
        EXPECT_EQ(seen[n].cell, cells[n]);
        // The position counts from 0 within this grid; the number stored in the grid would be 7 +
        // n.
        EXPECT_EQ(seen[n].active_index, n);
    }

    const SparseGrid<3> empty(A3{3, 2, 2}, std::vector<std::uint64_t>(12, NoId));
    int calls = 0;
    for_each_active_element<3>(empty, [&](const ActiveIndex<3>&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
