/*
 * Tests the lookup of node ids for cells that carry no element. An inactive cell borrows the ids
 * of the nodes it shares with active neighbours, with NoId for nodes that no active cell touches,
 * and an empty span if it shares none at all. Active cells are answered straight from the location
 * map. Inactive answers live in a buffer that the next call overwrites, so the tests copy spans
 * with to_ids before asking again. Hand-worked cases come first, then random grids compared with a
 * brute-force search.
 */
#include "quenta/fcm/inactive_location_map.h"

#include "quenta/fcm/node_numbering.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using namespace quenta::fcm;
using Ids = std::vector<std::uint64_t>;
using A2 = std::array<std::uint64_t, 2>;
using A3 = std::array<std::uint64_t, 3>;

// Copies the ids, which keeps them valid when a later lookup reuses the buffer behind the span.
Ids to_ids(quenta::util::Span<const std::uint64_t> span)
{
    return Ids(span.begin(), span.end());
}

// Builds the three parts of a cell's index from its coordinates. For an inactive cell the last
// part is NoId, which is how the lookup tells the two kinds apart.
template <std::size_t D>
ActiveIndex<D> cell_index(const SparseGrid<D>& grid, const std::array<std::uint64_t, D>& cell)
{
    const std::uint64_t flat = ravel(cell, size_to_offset(grid.num_cells()));
    return {flat, cell, grid.active_index(flat)};
}

TEST(InactiveLocationMap, Cases)
{
    // Cells 0 and 2 are active and cell 1 lies between them, so each of its nodes has an owner on
    // one side.
    const auto row = grid_of<2>({3, 1}, {0, 2});
    for (std::uint64_t fields : {1u, 2u})
    {
        LocationMap map(2, fields, 4);
        make_location_map(row, 1, map.view(), 0);
        InactiveLocationMap<2> inactive(map.view(), 1);
        if (fields == 1)
        {
            ASSERT_EQ(map.vector(), (Ids{0, 1, 2, 3, 4, 5, 6, 7}));
            // Nodes run along x first. The left nodes of cell 1 are the right ones of element 0,
            // ids 1 and 3; its right nodes are the left ones of element 1, ids 4 and 6.
            EXPECT_EQ(to_ids(inactive.element(row, cell_index(row, A2{1, 0}))), (Ids{1, 4, 3, 6}));
        }
        else
        {
            // Field 1 follows after the 8 ids of field 0, so its ids are those of field 0 plus 8.
            EXPECT_EQ(to_ids(inactive.element(row, cell_index(row, A2{1, 0}))),
                      (Ids{1, 4, 3, 6, 9, 12, 11, 14}));
            EXPECT_EQ(to_ids(inactive.field(row, cell_index(row, A2{1, 0}), 1)), (Ids{9, 12, 11, 14}));
        }
        // An active cell answers from the map itself.
        const auto active = inactive.element(row, cell_index(row, A2{2, 0}));
        // Comparing pointers, not values, proves that no copy is made for an active cell.
        EXPECT_EQ(active.data(), map.view().element(1).data());
        EXPECT_EQ(inactive.field(row, cell_index(row, A2{2, 0}), fields - 1).data(),
                  map.view().field(1, fields - 1).data());
        // Given without its element number, an active cell is found through its own block.
        EXPECT_EQ(to_ids(inactive.element(row, {2, A2{2, 0}, NoId})), to_ids(active));
    }

    // Cell (0, 0) meets the only active cell (1, 1) in one point: its last local node is the
    // neighbour's first, id 0.
    const auto corner = grid_of<2>({2, 2}, {3});
    LocationMap corner_map(1, 1, 4);
    make_location_map(corner, 1, corner_map.view(), 0);
    InactiveLocationMap<2> corner_inactive(corner_map.view(), 1);
    EXPECT_EQ(to_ids(corner_inactive.element(corner, cell_index(corner, A2{0, 0}))),
              (Ids{NoId, NoId, NoId, 0}));

    const auto far = grid_of<2>({3, 3}, {0});
    LocationMap far_map(1, 1, 4);
    make_location_map(far, 1, far_map.view(), 0);
    InactiveLocationMap<2> far_inactive(far_map.view(), 1);
    // Cell (2, 2) is two cells away from the active one, so they share no node. The answer is an
    // empty span, not a list of NoId.
    const auto nothing = far_inactive.element(far, cell_index(far, A2{2, 2}));
    EXPECT_EQ(nothing.size(), 0u);
    EXPECT_EQ(nothing.data(), nullptr);

    // The span of an inactive cell holds until the next call.
    const auto first = corner_inactive.element(corner, cell_index(corner, A2{0, 0}));
    corner_inactive.element(corner, cell_index(corner, A2{1, 0}));
    // The older span now shows the ids of cell (1, 0), whose two upper nodes are the lower nodes 0
    // and 1 of the active cell.
    EXPECT_EQ(to_ids(first), (Ids{NoId, NoId, 0, 1}));
}

// Against brute force: a node of an inactive cell carries the id that any active element of the
// same mesh with the same lattice point gives it (their ids agree), NoId when none has it. The
// map belongs to a second mesh of an assembly, so element numbers start past 0.
TEST(InactiveLocationMap, RandomGridsAgainstBruteForce)
{
    // A fixed seed keeps the sequence of grids the same from run to run.
    std::mt19937 random(32);
    for (std::uint64_t p : {1u, 2u})
    {
        const A3 cells{5, 4, 3};
        Ids active;
        std::bernoulli_distribution coin(0.3);
        for (std::uint64_t flat = 0; flat < 60; ++flat)
            if (coin(random))
                active.push_back(flat);
        MeshAssembly<3> assembly(GridGeometry<3>({0, 0, 0}, {1, 1, 1}, cells));
        // This mesh contributes elements 0 and 1, so the grid under test is numbered from 2.
        const auto before = grid_of<3>({1, 1, 2}, {0, 1});
        assembly.add(SparseGridMesh<3>(GridGeometry<3>({0, 0, 0}, {1, 1, 2}, {1, 1, 2}), before));
        const auto grid = grid_of<3>(cells, active, before.num_elements());
        assembly.add(SparseGridMesh<3>(GridGeometry<3>({0, 0, 0}, {5, 4, 3}, cells), grid));
        const LocationMap map = make_location_map(assembly, p, 2);
        const LocationMapView view = map;
        InactiveLocationMap<3> inactive(view, p);

        for_each_multi_index<3>(
            cells,
            [&](const MultiIndex<3>& cell)
            {
                // Same layout as the lookup's answer: all nodes of field 0, then all of field 1.
                Ids expected(2 * view.num_element_ids(), NoId);
                for (std::uint64_t n = 0; n < grid.num_elements(); ++n)
                {
                    const A3 other = grid.cell_multi_index(n);
                    // n counts within this grid, while the map is indexed by the number in the
                    // whole assembly, so n must not be used for view.entry.
                    const std::uint64_t e = grid.active_index(grid.cell_index(n));
                    for_each_element_id<3>(
                        p,
                        [&](const MultiIndex<3>& mine)
                        {
                            for_each_element_id<3>(
                                p,
                                [&](const MultiIndex<3>& theirs)
                                {
                                    bool same = true;
                                    // Compares positions on the node lattice of the mesh. For p =
                                    // 2, node 2 of cell 0 and node 0 of cell 1 both lie at 2 and
                                    // so are the same point.
                                    for (int d = 0; d < 3; ++d)
                                        same = same && p * cell.index[d] + mine.index[d] ==
                                                           p * other[d] + theirs.index[d];
                                    if (same)
                                        for (std::uint64_t f = 0; f < 2; ++f)
                                            expected[f * view.num_element_ids() + mine.flat_index] =
                                                view.entry(e, f, theirs.flat_index);
                                });
                        });
                }
                const auto index = cell_index(grid, cell.index);
                const Ids got = to_ids(inactive.element(grid, index));
                // The loop visits active cells as well; those match at least themselves, so only
                // inactive cells without an active neighbour end up here.
                if (std::all_of(expected.begin(), expected.end(),
                                [](std::uint64_t id) { return id == NoId; }))
                {
                    EXPECT_TRUE(got.empty());
                }
                else
                {
                    EXPECT_EQ(got, expected);
                    // The second half of the expected ids belongs to field 1. got is a copy, so
                    // the extra lookup below cannot disturb it.
                    const Ids second(expected.begin() + view.num_element_ids(), expected.end());
                    EXPECT_EQ(to_ids(inactive.field(grid, index, 1)), second);
                }
            });
    }
}

} // namespace
