/*
 * Checks two kinds of point lookup: find_element turns a global point into a cell, its element
 * number and local coordinates from -1 to 1, and find_domain picks the voxel domain nearest to a
 * point. The element tests build meshes of unit cells and compare the result with worked values or
 * with a scan over all cells that share the point. The domain test places voxel domains on one
 * common grid and compares both the returned index and the logged warnings, since a tie between
 * domains still yields an answer.
 */
#include "quenta/fcm/point_location.h"

#include "../util/log_capture.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace quenta::fcm;

// A mesh of unit cells from the origin whose active cells get element numbers from `first`.
SparseGridMesh<3> unit_mesh(const Ijk& cells, const std::vector<Ijk>& active, std::uint64_t first = 0)
{
    // The extent equals the number of cells along each axis, which makes every cell one unit wide.
    const GridGeometry<3> grid({0, 0, 0}, {double(cells[0]), double(cells[1]), double(cells[2])}, cells);
    std::vector<std::uint64_t> table(grid.flat_num_cells(), NoId);
    for (const Ijk& cell : active)
        table[grid.ravel(cell)] = 0;
    // Numbers are handed out in a second pass, in flat order, so they do not depend on the order
    // of `active`, and a cell listed twice gets one number. With first = 10, active cells {1, 0,
    // 0} and {0, 0, 0} get 11 and 10.
    for (std::uint64_t& entry : table)
        if (entry != NoId)
            entry = first++;
    return SparseGridMesh<3>(grid, table);
}

void expect_point(const ElementCoords<3>& found, const Ijk& cell, const Point& rst)
{
    EXPECT_EQ(found.element.cell, cell);
    for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(found.rst[d], rst[d], 1e-12) << d;
}

TEST(FindElement, FaceCases)
{
    // Numbering from 10 keeps the element number distinct from the flat index, which is 0 for this
    // cell.
    const auto one = unit_mesh({3, 3, 3}, {{0, 0, 0}}, 10);
    const ElementCoords<3> inside = find_element({0.25, 0.5, 0.75}, one);
    // The local coordinate in a unit cell is 2 * (x - cell) - 1, so 0.25 becomes -0.5 and 0.75
    // becomes 0.5.
    expect_point(inside, {0, 0, 0}, {-0.5, 0, 0.5});
    EXPECT_EQ(inside.element.active_index, 10u);
    EXPECT_EQ(inside.element.flat_index, 0u);
    // The result refers to the mesh by address, so the mesh has to outlive it.
    EXPECT_EQ(inside.mesh, &one);
    EXPECT_EQ(inside.xyz, (Point{0.25, 0.5, 0.75}));

    const ElementCoords<3> inactive = find_element({1.5, 2.5, 0.5}, one);
    expect_point(inactive, {1, 2, 0}, {0, 0, 0});
    EXPECT_EQ(inactive.element.active_index, NoId);
    // A point in an inactive cell is still located: 1 + 3 * 2 + 9 * 0 = 7, with NoId as its
    // element number.
    EXPECT_EQ(inactive.element.flat_index, 7u);

    // The face between inactive (1, 0, 0) and active (0, 0, 0).
    expect_point(find_element({1, 0.5, 0.5}, one), {0, 0, 0}, {1, 0, 0});

    // Faces between two active cells: across x the lower cell, across y the one find gives.
    const auto three = unit_mesh({3, 3, 3}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    expect_point(find_element({1, 0.5, 0.5}, three), {0, 0, 0}, {1, 0, 0});
    expect_point(find_element({0.5, 1, 0.5}, three), {0, 1, 0}, {0, -1, 0});

    // The far boundary belongs to the last cell; no step past the grid.
    expect_point(find_element({3, 0.5, 0.5}, one), {2, 0, 0}, {1, 0, 0});
    EXPECT_THROW(find_element({3.5, 0.5, 0.5}, one), std::runtime_error);
}

// Random points on the half-unit lattice (many on faces, edges and corners): the cell found holds
// the point and is active whenever one of the cells sharing the point is.
TEST(FindElement, RandomPointsPreferActiveCells)
{
    // The fixed seed repeats the same points and active cells on every run.
    std::mt19937 random(32);
    const Ijk cells{4, 3, 5};
    std::bernoulli_distribution coin(0.3);
    std::vector<Ijk> active;
    for (std::uint64_t k = 0; k < cells[2]; ++k)
        for (std::uint64_t j = 0; j < cells[1]; ++j)
            for (std::uint64_t i = 0; i < cells[0]; ++i)
                if (coin(random))
                    active.push_back({i, j, k});
    const auto mesh = unit_mesh(cells, active, 3);
    for (int round = 0; round < 2000; ++round)
    {
        Point xyz;
        // The draw includes both ends: for 4 cells it runs from 0 to 8, giving 0.0 to 4.0 in half
        // steps. Even draws lie on a cell face, including the outer boundary.
        for (int d = 0; d < 3; ++d)
            xyz[d] = std::uniform_int_distribution<int>(0, int(2 * cells[d]))(random) * 0.5;
        const ElementCoords<3> found = find_element(xyz, mesh);

        bool any_active = false;
        std::array<std::uint64_t, 3> lo, hi;
        for (int d = 0; d < 3; ++d)
        {
            const double x = xyz[d];
            const bool on_face = x == std::floor(x);
            // lo and hi bound the cells that touch the point along this axis. With 4 cells, x = 2
            // gives 1 and 2, x = 2.5 gives 2 and 2, and x = 4 is clipped to the last cell, so both
            // are 3.
            hi[d] = std::min<std::uint64_t>(std::uint64_t(x), cells[d] - 1);
            lo[d] = on_face && x > 0 ? std::uint64_t(x) - 1 : hi[d];
            EXPECT_GE(found.element.cell[d], lo[d]);
            EXPECT_LE(found.element.cell[d], hi[d]);
            EXPECT_GE(found.rst[d], -1 - 1e-12);
            EXPECT_LE(found.rst[d], 1 + 1e-12);
        }
        // Scans every cell sharing the point: one for an inner point, up to eight at a grid
        // corner.
        for (std::uint64_t k = lo[2]; k <= hi[2]; ++k)
            for (std::uint64_t j = lo[1]; j <= hi[1]; ++j)
                for (std::uint64_t i = lo[0]; i <= hi[0]; ++i)
                    any_active = any_active || mesh.sparsity().is_active(mesh.grid().ravel({i, j, k}));
        // Equality tests both directions: an active cell must be found if there is one, and no
        // element number may appear if there is none.
        EXPECT_EQ(found.element.active_index != NoId, any_active);
        EXPECT_EQ(found.element.active_index, mesh.sparsity().active_index(found.element.flat_index));
        EXPECT_EQ(found.element.flat_index, mesh.grid().ravel(found.element.cell));
    }
}

const GridGeometry<3> location_grid({0, 0, 0}, {20, 20, 20}, {20, 20, 20});

// Builds the whole captured record, including its level prefix. The distance is passed as text and
// is the plain distance, not its square.
std::string tie_warning(const std::string& point, const std::string& distance, int a, int b)
{
    return "user_log|warning|Point " + point + " has the same distance (" + distance +
           ") to the meshes with index " + std::to_string(a) + " and " + std::to_string(b) +
           ": inaccurate results possible. Specify the mesh to remove this warning.";
}

TEST(FindDomain, NearestInsideVoxelsAndTies)
{
    auto block = [](const Ijk& offset, const Ijk& n)
    { return make_domain(offset, n, [](const Ijk&) { return true; }); };
    {
        MatchingVoxelizations domains(location_grid);
        domains.add(block({0, 0, 0}, {4, 4, 4}), "common", "a");
        domains.add(block({10, 0, 0}, {4, 4, 4}), "common", "b");
        domains.add(block({2, 0, 0}, {4, 4, 4}), "common", "c");
        LogCapture capture;
        // Only "b", covering x from 10 to 14, holds this point, so there is no tie.
        EXPECT_EQ(find_domain({11.5, 1.5, 1.5}, domains, 1, 0.005), 1u);
        EXPECT_TRUE(capture.records().empty());
        // Both "a" (x from 0 to 4) and "c" (x from 2 to 6) hold the point at distance 0. The lower
        // index wins and the tie is logged.
        EXPECT_EQ(find_domain({3.5, 1.5, 1.5}, domains, 1, 0.005), 0u);
        EXPECT_EQ(capture.records(), (std::vector<std::string>{tie_warning("(3.5, 1.5, 1.5)", "0", 0, 2)}));
        EXPECT_EQ(find_active_domain(domains, {3.5, 1.5, 1.5}), 0u);
        EXPECT_EQ(find_active_domain(domains, {8.5, 1.5, 1.5}), std::nullopt);
        // Voxel 8 lies between "c", ending at 6, and "b", starting at 10; a radius of 1 reaches
        // only voxels 7 to 9, all outside.
        EXPECT_EQ(find_domain({8.5, 1.5, 1.5}, domains, 1, 0.005), std::nullopt);
        EXPECT_EQ(capture.records().size(), 1u) << "find_active_domain never warns";
    }

    // Squared distances within the tolerance of each other warn (absolute below it).
    for (const auto& [d2, warns] : {std::pair{0.004, true}, std::pair{0.01, false}})
    {
        MatchingVoxelizations domains(location_grid);
        domains.add(block({0, 0, 0}, {3, 1, 1}), "common", "inside");
        domains.add(make_domain({0, 0, 0}, {6, 1, 1}, [](const Ijk& v) { return v[0] == 3; }), "common",
                    "near");
        LogCapture capture;
        // The point is inside domain 0, at squared distance 0, and d2 is its squared distance to
        // the other domain's voxel, which starts at x = 3. With a tolerance of 0.005, 0.004 counts
        // as a tie and 0.01 does not; domain 0 is returned either way.
        EXPECT_EQ(find_domain({3 - std::sqrt(d2), 0.5, 0.5}, domains, 1, 0.005), 0u);
        EXPECT_EQ(capture.records().size(), warns ? 1u : 0u) << d2;
    }

    // The only inside voxel two voxels away: a window of radius 2 reaches it at distance 1.5
    // (squared 2.25), here in two equal domains so that the tie names the distance.
    MatchingVoxelizations far(location_grid);
    for (int i = 0; i < 2; ++i)
        far.add(make_domain({0, 0, 0}, {10, 10, 10},
                            [](const Ijk& v) {
                                return v == Ijk{7, 5, 5};
                            }),
                "common", "far");
    LogCapture capture;
    // The point is in voxel 5, so a radius of 1 ends at voxel 6 and misses voxel 7. Finding
    // nothing is no tie and logs nothing.
    EXPECT_EQ(find_domain({5.5, 5.5, 5.5}, far, 1, 0.005), std::nullopt);
    EXPECT_EQ(find_domain({5.5, 5.5, 5.5}, far, 0, 0.005), std::nullopt);
    EXPECT_TRUE(capture.records().empty());
    EXPECT_EQ(find_domain({5.5, 5.5, 5.5}, far, 2, 0.005), 0u);
    EXPECT_EQ(capture.records(), (std::vector<std::string>{tie_warning("(5.5, 5.5, 5.5)", "1.5", 0, 1)}));
}

} // namespace
