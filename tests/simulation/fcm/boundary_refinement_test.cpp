// Boundary triangles assigned to voxel domains and domains grown until every triangle lies inside
// one. The domains lie on a row of unit voxels along x, so distances are read off the voxel
// numbers.

#include "quenta/fcm/boundary_refinement.h"

#include "../util/log_capture.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

// Domains on a row of n unit voxels; domain d holds the voxels listed for it.
MatchingVoxelizations row_of_domains(std::uint64_t n, const std::vector<std::set<std::uint64_t>>& inside)
{
    MatchingVoxelizations assembly(GridGeometry<3>({0, 0, 0}, {double(n), 1, 1}, {n, 1, 1}));
    for (const auto& voxels : inside)
        assembly.add(
            make_domain({0, 0, 0}, {n, 1, 1}, [&](const Ijk& ijk) { return voxels.contains(ijk[0]); }),
            "grid", "domain");
    return assembly;
}

// Small triangles whose internal points lie at the given x, in the middle of the row's cross section.
util::Triangles<3> triangles_at(const std::vector<double>& xs)
{
    std::vector<double> coordinates;
    for (double x : xs)
        add_triangle_around(coordinates, {x, 0.5, 0.5}, 0.1);
    return util::Triangles<3>(coordinates);
}

TEST(BoundaryRefinement, TriangleNextToSecondDomainIsAssignedAndRefinedThere)
{
    // Voxel 2 is outside both; domain 1 holds voxel 3 next to it, domain 0 only voxel 0.
    MatchingVoxelizations assembly = row_of_domains(6, {{0}, {3}});
    const util::Triangles<3> triangles = triangles_at({2.3});
    const Point p = util::internal_point(triangles.triangle(0));

    EXPECT_FALSE(neighbor_distance(assembly.domain(0), p).has_value());
    ASSERT_TRUE(neighbor_distance(assembly.domain(1), p).has_value());
    EXPECT_NEAR(*neighbor_distance(assembly.domain(1), p), 1.2, 1e-12);
    EXPECT_FALSE(neighbor_distance(assembly.domain(1), {7.0, 0.5, 0.5}).has_value()); // off the grid
    EXPECT_EQ(closest_mesh(assembly, p), 1u);
    EXPECT_EQ(find_closest(assembly, p), (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
    EXPECT_EQ(intersect(assembly, 1, triangles).coordinates(), triangles.coordinates());
    EXPECT_EQ(intersect(assembly, 0, triangles).num_triangles(), 0u);
    EXPECT_EQ(intersect(assembly, 0, util::Triangles<3>({})).num_triangles(), 0u);

    const RefinementResult refinement = find_refinement(triangles, assembly);
    EXPECT_EQ(refinement.first, (std::vector<std::vector<std::uint64_t>>{{}, {2}}));
    EXPECT_FALSE(refinement.second.has_value());

    refine_boundary(triangles, assembly);
    EXPECT_TRUE(assembly.domain(1).inside(Ijk{2, 0, 0}));
    EXPECT_FALSE(assembly.domain(0).inside(Ijk{2, 0, 0}));
    EXPECT_TRUE(find_refinement(triangles, assembly).first[1].empty());
}

TEST(BoundaryRefinement, EqualDistancesGoToTheEarlierDomain)
{
    const MatchingVoxelizations assembly = row_of_domains(6, {{1}, {3}});
    EXPECT_EQ(closest_mesh(assembly, {2.5, 0.5, 0.5}), 0u);
    const MatchingVoxelizations swapped = row_of_domains(6, {{3}, {1}});
    EXPECT_EQ(closest_mesh(swapped, {2.5, 0.5, 0.5}), 0u);
    EXPECT_EQ(closest_mesh(assembly, {2.4, 0.5, 0.5}), 0u);
    EXPECT_EQ(closest_mesh(assembly, {2.6, 0.5, 0.5}), 1u);
}

TEST(BoundaryRefinement, FarSurfaceFailsNamingTheLastFarPoint)
{
    MatchingVoxelizations assembly = row_of_domains(8, {{0, 1}, {2}});
    const util::Triangles<3> triangles = triangles_at({5.5, 2.5, 6.25});
    try
    {
        refine_boundary(triangles, assembly);
        FAIL() << "no exception";
    }
    catch (const PointFarFromDomain<3>& far)
    {
        EXPECT_EQ(far.point(), (Point{6.25, 0.5, 0.5}));
        EXPECT_STREQ(far.what(),
                     "The boundary segment at (6.25, 0.5, 0.5) is more than one voxel away from the "
                     "domain. Check that the boundary has the same coordinate system as the domain, "
                     "and that the boundary segment is on the domain boundary.");
        const PointFarFromDomain<3> copy = far;
        EXPECT_STREQ(copy.what(), far.what());
    }
    // Nothing was added for the near triangle at 2.5 either: it was inside domain 1 already.
    EXPECT_FALSE(assembly.domain(0).inside(Ijk{5, 0, 0}));
    EXPECT_THROW(intersect(assembly, 0, triangles), PointFarFromDomain<3>);
    EXPECT_THROW(closest_mesh(MatchingVoxelizations(assembly.grid()), {0.5, 0.5, 0.5}), std::runtime_error);
    MatchingVoxelizations none(assembly.grid());
    refine_boundary(triangles, none); // nothing to grow
}

TEST(BoundaryRefinement, GrowsOverSeveralPassesAndStopsAfterTen)
{
    // Each pass reaches one voxel further along the chain of triangles.
    MatchingVoxelizations short_chain = row_of_domains(6, {{0}});
    refine_boundary(triangles_at({1.5, 2.5, 3.5}), short_chain);
    for (std::uint64_t i = 0; i < 6; ++i)
        EXPECT_EQ(short_chain.domain(0).inside(Ijk{i, 0, 0}), i <= 3) << i;

    MatchingVoxelizations long_chain = row_of_domains(14, {{0}});
    std::vector<double> xs;
    for (int i = 1; i <= 12; ++i)
        xs.push_back(i + 0.5);
    refine_boundary(triangles_at(xs), long_chain); // returns after ten passes without error
    for (std::uint64_t i = 0; i < 14; ++i)
        EXPECT_EQ(long_chain.domain(0).inside(Ijk{i, 0, 0}), i <= 10) << i;
}

TEST(BoundaryRefinement, SingleDomainSetsTheVoxelOfEveryTriangle)
{
    auto domain = make_domain({0, 0, 0}, {4, 1, 1}, [](const Ijk&) { return false; });
    refine_boundary(triangles_at({0.5, 2.5}), *domain);
    EXPECT_TRUE(domain->inside(Ijk{0, 0, 0}));
    EXPECT_FALSE(domain->inside(Ijk{1, 0, 0}));
    EXPECT_TRUE(domain->inside(Ijk{2, 0, 0}));
    EXPECT_THROW(refine_boundary(triangles_at({5.5}), *domain), std::runtime_error);
}

TEST(BoundaryRefinement, ActiveDomainOfSelectedVoxels)
{
    // Both domains hold voxel 1; domain 1 alone holds voxel 2; voxel 3 belongs to none.
    const MatchingVoxelizations assembly = row_of_domains(4, {{0, 1}, {1, 2}});
    const auto condition = make_domain({0, 0, 0}, {4, 1, 1}, [](const Ijk& ijk) { return ijk[0] >= 1; });
    const util::VoxelDomain<3>& first = assembly.domain(0);
    const util::VoxelDomain<3>& second = assembly.domain(1);
    EXPECT_TRUE(intersects_active_domain(assembly, first, {1, 0, 0}, *condition));
    EXPECT_FALSE(intersects_active_domain(assembly, second, {1, 0, 0}, *condition));
    EXPECT_TRUE(intersects_active_domain(assembly, second, {2, 0, 0}, *condition));
    EXPECT_FALSE(intersects_active_domain(assembly, first, {0, 0, 0}, *condition)); // not selected
    expect_failure(
        [&] {
            intersects_active_domain(assembly, first, {3, 0, 0}, *condition);
        },
        "not( shall_constrain and not found )", "a voxel is outside all domains [xyz=(3.5, 0.5, 0.5)]");
    expect_failure(
        [&] {
            intersects_active_domain(assembly, *condition, {1, 0, 0}, *condition);
        },
        "iterator < domains.end()", "domain is not part of the assembly");
}

} // namespace
