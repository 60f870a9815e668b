/*
 * Checks how nodes get their ids: places at the same lattice point, in the same field and mesh,
 * share one id, and others do not. Ids are given in the order in which elements first reach a
 * node, starting from a chosen first id, and are written into the rows of a location map. Small
 * grids are compared with ids worked out by hand, then random assemblies with a brute-force table
 * keyed by mesh, field and lattice point.
 */
#include "quenta/fcm/node_numbering.h"

#include "../util/log_capture.h"
#include "quenta/fcm/multi_index.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <tuple>

namespace
{

using namespace quenta::fcm;
using Ids = std::vector<std::uint64_t>;

// Sizes a map with one row per active element, has it numbered from the given first id and returns
// the flat ids.
template <std::size_t D>
Ids number(const SparseGrid<D>& grid, std::uint64_t p, std::uint64_t fields, std::uint64_t first)
{
    LocationMap map(grid.num_elements(), fields, num_element_nodes<D>(p));
    make_location_map(grid, p, map.view(), first);
    return map.vector();
}

Ids shifted(Ids ids, std::uint64_t by)
{
    for (std::uint64_t& id : ids)
        id += by;
    return ids;
}

TEST(NodeNumbering, Examples)
{
    // The three grids differ in what their two cells share: an edge in the row, just one corner in
    // the diagonal and a face in the column.
    const auto row = grid_of<2>({2, 1}, {0, 1});
    const auto diagonal = grid_of<2>({2, 2}, {0, 3});
    const auto column = grid_of<3>({1, 1, 2}, {0, 1});
    struct Case
    {
        const char* name;
        Ids got;
        Ids expected;
    };
    // In the row with p = 1 the second cell reuses ids 1 and 3 and adds 4 and 5, six in all. A
    // second field repeats the pattern 6 higher, stored after the first field within each element.
    // With p = 2 the shared edge has three nodes, 2, 5 and 8, so 9 + 6 = 15 ids result.
    const Case cases[] = {
        {"one cell", number(grid_of<2>({1, 1}, {0}), 1, 1, 0), {0, 1, 2, 3}},
        {"two cells", number(row, 1, 1, 0), {0, 1, 2, 3, 1, 4, 3, 5}},
        {"two fields", number(row, 1, 2, 0), {0, 1, 2, 3, 6, 7, 8, 9, 1, 4, 3, 5, 7, 10, 9, 11}},
        {"p = 2", number(row, 2, 1, 0), {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 10, 5, 11, 12, 8, 13, 14}},
        {"corner only", number(diagonal, 1, 1, 0), {0, 1, 2, 3, 3, 4, 5, 6}},
        {"3D", number(column, 1, 1, 0), {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"first id 100", number(row, 1, 2, 100),
         shifted({0, 1, 2, 3, 6, 7, 8, 9, 1, 4, 3, 5, 7, 10, 9, 11}, 100)},
        {"3D p = 2 first id 100", number(column, 2, 1, 100), shifted(number(column, 2, 1, 0), 100)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }

    // Two meshes of one element each, neighbours in space: disjoint ids, the second's from 4.
    MeshAssembly<2> assembly(GridGeometry<2>({0, 0}, {2, 1}, {2, 1}));
    assembly.add(SparseGridMesh<2>(GridGeometry<2>({0, 0}, {1, 1}, {1, 1}), Ids{0}));
    // The active number 1 continues the count of the first mesh and selects the second row of the
    // common map.
    assembly.add(SparseGridMesh<2>(GridGeometry<2>({1, 0}, {1, 1}, {1, 1}), Ids{1}));
    const LocationMap map = make_location_map(assembly, 1, 1);
    EXPECT_EQ(map.vector(), (Ids{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(map.num_ids(), 8u);
    // Numbering alone does not say which ids are free, so the count is still unset.
    EXPECT_THROW(map.view().num_global_dofs(), std::runtime_error);
}

TEST(NodeNumbering, ZeroDegreeFails)
{
    const auto grid = grid_of<2>({1, 1}, {0});
    // Filled with a recognisable value, so that any write before the failure would show.
    Ids ids(4, 5);
    expect_failure([&] { make_location_map(grid, 0, LocationMapView(ids, NoId, 1, 4), 0); }, "p > 0",
                   "p has to be a positive integer. Invalid value passed : 0");
    EXPECT_EQ(ids, Ids(4, 5)) << "the view is not touched";
}

// Places (element, field, node) share an id exactly when they are the same lattice point of the
// same field of the same mesh; ids run 0 .. n-1 without gaps.
TEST(NodeNumbering, RandomAssembliesAgainstBruteForce)
{
    std::mt19937 random(32);
    for (int round = 0; round < 12; ++round)
    {
        // Degrees cycle through 1, 2, 3 and field counts through 1, 2, so twelve rounds meet each
        // of the six pairs twice.
        const std::uint64_t p = 1 + round % 3;
        const std::uint64_t fields = 1 + round % 2;
        std::uniform_int_distribution<std::uint64_t> size(1, 5);
        MeshAssembly<3> assembly(GridGeometry<3>({0, 0, 0}, {1, 1, 1}, {1, 1, 1}));
        std::uint64_t first = 0;
        for (int m = 0; m < 3; ++m)
        {
            const Ijk cells{size(random), size(random), size(random)};
            Ids active;
            std::bernoulli_distribution coin(0.4);
            for (std::uint64_t flat = 0; flat < cells[0] * cells[1] * cells[2]; ++flat)
                if (coin(random))
                    active.push_back(flat);
            // Active numbers run on through the assembly, so each grid starts where the previous
            // one ended; a grid without active cells leaves the count as it is.
            const SparseGrid<3> grid = grid_of<3>(cells, active, first);
            first += grid.num_elements();
            // The meshes fill the same unit cube, so ids wrongly shared between meshes at equal
            // points would be noticed.
            assembly.add(SparseGridMesh<3>(GridGeometry<3>({0, 0, 0}, {1, 1, 1}, cells), grid));
        }
        const LocationMap map = make_location_map(assembly, p, fields);
        const LocationMapView view = map;

        // The key of each place: mesh, field and lattice point.
        std::map<std::tuple<std::uint64_t, std::uint64_t, Ijk>, std::uint64_t> key_to_id;
        std::set<std::uint64_t> ids;
        std::uint64_t row = 0;
        for (std::uint64_t m = 0; m < assembly.num_grids(); ++m)
        {
            const SparseGrid<3>& grid = assembly.domain(m).sparsity();
            for_each_active_element<3>(
                grid,
                [&](const ActiveIndex<3>& element)
                {
                    // The loop's position restarts at 0 in each mesh; adding the rows of the
                    // earlier meshes gives the stored number and the row in the map.
                    EXPECT_EQ(grid.active_index(element.flat_index), row + element.active_index);
                    for (std::uint64_t f = 0; f < fields; ++f)
                        for_each_element_id<3>(
                            p,
                            [&](const MultiIndex<3>& node)
                            {
                                Ijk point;
                                // Neighbouring cells meet at the same point: with p = 2, node 2 of
                                // cell 0 and node 0 of cell 1 both give 2.
                                for (int d = 0; d < 3; ++d)
                                    point[d] = p * element.cell[d] + node.index[d];
                                const std::uint64_t id =
                                    view.entry(row + element.active_index, f, node.flat_index);
                                // An existing key keeps its first id, so the next check compares
                                // this place with the first one seen at the same point.
                                const auto [it, added] = key_to_id.try_emplace({m, f, point}, id);
                                EXPECT_EQ(it->second, id);
                                // A new place needs a new id.
                                EXPECT_EQ(added, ids.insert(id).second);
                            });
                });
            row += grid.num_elements();
        }
        ASSERT_EQ(row, view.num_elements());
        EXPECT_EQ(ids.size(), key_to_id.size());
        // The random draw may leave all three meshes empty, and an empty set has no last element
        // to read.
        if (!ids.empty())
        {
            // The ids are distinct and not negative, so a largest one of n - 1 among n leaves no
            // room for a gap.
            EXPECT_EQ(*ids.rbegin() + 1, ids.size()) << "ids without gaps";
        }
    }
}

} // namespace
