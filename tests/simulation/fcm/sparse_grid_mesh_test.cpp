/*
 * Checks how the active cells of a Cartesian grid are found, numbered and turned into a mesh. A
 * table with one entry per flat cell, x running fastest, holds an element number or NoId;
 * SparseGrid and ActiveFilter must read it alike, and make_filter_map must produce it from a voxel
 * domain just as a plain search over the voxels does. SparseGridMesh then joins such a table to a
 * geometry with the same cell counts.
 */
#include "quenta/fcm/sparse_grid_mesh.h"

#include "../util/log_capture.h"
#include "fixtures.h"
#include "quenta/fcm/multi_index.h"

#include <gtest/gtest.h>

namespace
{

using namespace quenta::fcm;

TEST(SparseGrid, TablesAndNumberings)
{
    // Element numbers from 7 (a later mesh of an assembly) at flat cells 2, 5 and 9.
    std::vector<std::uint64_t> table(3 * 2 * 2, NoId);
    table[2] = 7;
    table[5] = 8;
    table[9] = 9;
    const SparseGrid<3> grid = grid_of<3>({3, 2, 2}, {2, 5, 9}, 7);
    EXPECT_EQ(grid.num_elements(), 3u);
    // cell_index goes from position to flat cell, active_index from flat cell to element number.
    // The first number 7 shifts just the latter: position 1 is cell 5, which is element 8.
    EXPECT_EQ(grid.cell_index(1), 5u);
    EXPECT_EQ(grid.active_index(5), 8u);
    EXPECT_EQ(grid.cell_multi_index(2), (Ijk{0, 1, 1}));
    EXPECT_FALSE(grid.is_active(4));
    // 11 = 2 + 1 * 3 + 1 * 6, so the strides 1, 3 and 6 lead back to the same flat index.
    EXPECT_EQ(grid.unravel(11), (Ijk{2, 1, 1}));
    EXPECT_EQ(ravel(grid.unravel(11), Ijk{1, 3, 6}), 11u);

    const ActiveFilter<3> filter(table);
    for (std::uint64_t flat = 0; flat < table.size(); ++flat)
    {
        EXPECT_EQ(filter.active_index(flat), grid.active_index(flat));
        EXPECT_EQ(filter.is_active(flat), grid.is_active(flat));
    }

    // The 12 cells end at flat index 11. An index past them throws, whereas an inactive cell such
    // as 4 is an ordinary false.
    EXPECT_THROW(grid.active_index(12), std::out_of_range);
    EXPECT_THROW(grid.is_active(12), std::out_of_range);
    EXPECT_THROW(filter.is_active(12), std::out_of_range);
    EXPECT_THROW(grid.cell_index(3), std::out_of_range);

    const SparseGrid<3> empty(Ijk{3, 2, 2}, std::vector<std::uint64_t>(12, NoId));
    EXPECT_EQ(empty.num_elements(), 0u);
}

TEST(SparseGridMesh, GridMustMatchSparsity)
{
    const GridGeometry<3> grid({0, 0, 0}, {2, 2, 2}, {2, 2, 2});
    // The table fits its own 2 × 2 × 3 cells, so the failure comes from comparing the counts along
    // z, 2 against 3.
    expect_failure(
        [&] {
            SparseGridMesh<3>(grid, SparseGrid<3>(Ijk{2, 2, 3}, std::vector<std::uint64_t>(12, NoId)));
        },
        "grid_.num_cells()[d] == sparsity_.num_cells()[d]", "grid must match sparsity");
    const SparseGridMesh<3> mesh(grid, std::vector<std::uint64_t>(8, NoId));
    EXPECT_EQ(mesh.sparsity().num_cells(), grid.num_cells());
}

// The filter map by its definition: an element is active when one of its voxels inside the domain
// is inside, numbered in flat element order.
std::vector<std::uint64_t> brute_force_filter_map(const quenta::util::VoxelDomain<3>& domain,
                                                  const Ijk& elements, const Ijk& voxels, std::uint64_t first)
{
    std::vector<std::uint64_t> table;
    for (std::uint64_t k = 0; k < elements[2]; ++k)
        for (std::uint64_t j = 0; j < elements[1]; ++j)
            for (std::uint64_t i = 0; i < elements[0]; ++i)
            {
                bool active = false;
                for (std::uint64_t z = k * voxels[2]; z < (k + 1) * voxels[2]; ++z)
                    for (std::uint64_t y = j * voxels[1]; y < (j + 1) * voxels[1]; ++y)
                        for (std::uint64_t x = i * voxels[0]; x < (i + 1) * voxels[0]; ++x)
                        {
                            // The third of three 4-voxel elements covers voxels 8 to 11 of a
                            // 10-voxel domain; 10 and 11 are passed over without asking the
                            // domain.
                            const Ijk& n = domain.num_voxels();
                            if (x < n[0] && y < n[1] && z < n[2])
                                active = active || domain.inside(Ijk{x, y, z});
                        }
                // first moves on for active elements alone, so their numbers stay consecutive
                // across the gaps.
                table.push_back(active ? first++ : NoId);
            }
    return table;
}

TEST(SparseGridMesh, FilterMapAgainstBruteForce)
{
    std::mt19937 random(32);
    struct Case
    {
        Ijk voxels;
        Ijk elements;
        Ijk element_voxels;
        double probability;
    };
    // Element grids that reach past the domain (10 voxels, 3 elements of 4) among them.
    const Case cases[] = {{{10, 10, 10}, {3, 3, 3}, {4, 4, 4}, 0.002},
                          {{10, 10, 10}, {3, 3, 3}, {4, 4, 4}, 0.02},
                          {{10, 10, 10}, {3, 3, 3}, {4, 4, 4}, 0.0},
                          {{7, 5, 9}, {3, 5, 2}, {3, 1, 5}, 0.03},
                          {{8, 8, 8}, {2, 2, 2}, {4, 4, 4}, 1.0}};
    for (const Case& c : cases)
    {
        for (std::uint64_t first : {0u, 13u})
        {
            const auto domain = random_domain(random, {0, 0, 0}, c.voxels, c.probability);
            EXPECT_EQ(make_filter_map<3>(*domain, c.elements, c.element_voxels, first),
                      brute_force_filter_map(*domain, c.elements, c.element_voxels, first));
        }
    }

    // Only the element's last visited voxel inside, and only voxels past the domain: inside by the
    // domain's own answer, never through the overhang.
    const auto last = make_domain({0, 0, 0}, {10, 10, 10}, [](const Ijk& v) { return v == Ijk{7, 7, 7}; });
    // Voxel 7 is the last of the voxels 4 to 7, so the element is (1, 1, 1) with flat index 1 + 3
    // + 9 = 13.
    const std::vector<std::uint64_t> table = make_filter_map<3>(*last, {3, 3, 3}, {4, 4, 4}, 0);
    for (std::uint64_t flat = 0; flat < table.size(); ++flat)
    {
        EXPECT_EQ(table[flat], flat == 13 ? 0u : NoId);
    }
}

TEST(SparseGridMesh, ElementGridReachesPastTheDomain)
{
    const auto domain = make_domain(
        {2, 0, 0}, {10, 10, 10}, [](const Ijk& v) { return v[0] >= 8; }, 0.5);
    const SparseGridMesh<3> mesh = make_sparse_grid_mesh<3>(*domain, {3, 3, 3}, {4, 4, 4}, 5);
    for (int d = 0; d < 3; ++d)
    {
        // Three elements of four voxels of 0.5 give 6, past the domain's own length of 5.
        EXPECT_DOUBLE_EQ(mesh.grid().lengths()[d], 6.0);
    }
    EXPECT_EQ(mesh.grid().origin(), (Point{1, 0, 0}));
    EXPECT_EQ(mesh.grid().num_cells(), (Ijk{3, 3, 3}));
    // The last layer of elements along x (voxels 8 to 11) holds the inside voxels 8 and 9.
    EXPECT_EQ(mesh.sparsity().num_elements(), 9u);
    // Flat cells 2 and 26 are the first and last of the nine in the layer x = 2, so they carry 5
    // and 5 + 8 = 13.
    EXPECT_EQ(mesh.sparsity().active_index(2), 5u);
    EXPECT_EQ(mesh.sparsity().active_index(26), 13u);
    // Along x 2 * 4 + 3 = 11, which is not cut at the domain's 10 voxels.
    EXPECT_EQ(to_voxel_domain_ijk<3>({2, 1, 0}, {4, 4, 4}, {3, 0, 1}), (Ijk{11, 4, 1}));
}

} // namespace
