/*
 * Extends a voxelized domain so that it covers the triangles of a boundary surface, each triangle
 * being represented by one internal point. For several subdomains, a point outside all of them
 * goes to the subdomain with the nearest inside voxel, and the voxel holding the point is switched
 * on there. This repeats in passes, since added voxels can bring further triangles within reach.
 * The same nearest-subdomain rule splits a surface among the subdomains in intersect.
 */
#include "quenta/fcm/boundary_refinement.h"

#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/point_location.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <cmath>

namespace quenta::fcm
{

template <std::size_t D>
PointFarFromDomain<D>::PointFarFromDomain(const std::array<double, D>& point)
    : std::runtime_error("The boundary segment at " + util::to_log_str(point) +
                         " is more than one voxel away from the domain. Check that the boundary has the "
                         "same coordinate system as the domain, and that the boundary segment is on the "
                         "domain boundary."),
      point_(point)
{
}

template class PointFarFromDomain<3>;

// Measures from xyz to the centres of inside voxels at most one step from the voxel that holds
// xyz, and returns the smallest distance. The result is empty when xyz lies off the grid or no
// such voxel is inside, which callers read as out of reach.
std::optional<double> neighbor_distance(const util::VoxelDomain<3>& domain, const std::array<double, 3>& xyz)
{
    const GridGeometry<3> grid = domain.grid();
    if (!grid.contains(xyz))
    {
        return std::nullopt;
    }
    std::optional<double> nearest;
    for_each_neighbor<3>(
        grid.find(xyz), grid,
        [&](const std::array<std::uint64_t, 3>& voxel)
        {
            if (!domain.inside(voxel))
            {
                return;
            }
            const std::array<double, 3> centre = grid.xyz(voxel, {0.0, 0.0, 0.0});
            double d2 = 0.0;
            for (std::size_t d = 0; d < 3; ++d)
            {
                d2 += (xyz[d] - centre[d]) * (xyz[d] - centre[d]);
            }
            const double distance = std::sqrt(d2);
            if (!nearest || distance < *nearest)
            {
                nearest = distance;
            }
        },
        1);
    return nearest;
}

// Subdomains out of reach are passed over, and a tie goes to the lower index because the
// comparison is strict: distances (none, 0.8, 0.8) give 1. Throws PointFarFromDomain when no
// subdomain is in reach.
std::uint64_t closest_mesh(const MatchingVoxelizations& assembly, const std::array<double, 3>& xyz)
{
    if (assembly.num_subdomains() == 0)
    {
        util::assertion_failed("first_closest != assembly.end()", "closest_mesh failed");
    }
    std::uint64_t best = 0;
    std::optional<double> best_distance = neighbor_distance(assembly.domain(0), xyz);
    for (std::uint64_t i = 1; i < assembly.num_subdomains(); ++i)
    {
        const std::optional<double> distance = neighbor_distance(assembly.domain(i), xyz);
        if (distance && (!best_distance || *distance < *best_distance))
        {
            best = i;
            best_distance = distance;
        }
    }
    // Here best is still its initial 0, which says nothing about subdomain 0.
    if (!best_distance)
    {
        util::dev_log().error("failed assertion: {:s}",
                              "neighbor_distance( **first_closest, xyz ).has_value()");
        throw PointFarFromDomain<3>(xyz);
    }
    return best;
}

std::pair<std::uint64_t, std::uint64_t> find_closest(const MatchingVoxelizations& assembly,
                                                     const std::array<double, 3>& xyz)
{
    const std::uint64_t index = closest_mesh(assembly, xyz);
    const util::VoxelDomain<3>& domain = assembly.domain(index);
    // The grid of this subdomain is known to contain xyz, as closest_mesh found a distance in it.
    // The voxel returned is the one holding xyz, not the inside neighbour that was measured.
    return {index, domain.ravel(domain.grid().find(xyz))};
}

// A triangle is assigned whole, by its internal point, so it is selected for exactly one index. A
// triangle out of reach of every subdomain makes the call throw.
util::Triangles<3> intersect(const MatchingVoxelizations& assembly, std::uint64_t index,
                             const util::Triangles<3>& triangles)
{
    constexpr std::uint64_t stride = 3 * util::NumTriangleVertices;
    std::vector<double> selected;
    for (std::uint64_t t = 0; t < triangles.num_triangles(); ++t)
    {
        if (closest_mesh(assembly, util::internal_point(triangles.triangle(t))) == index)
        {
            const auto first = triangles.coordinates().begin() + static_cast<std::ptrdiff_t>(stride * t);
            selected.insert(selected.end(), first, first + stride);
        }
    }
    return util::Triangles<3>(std::move(selected));
}

// Leaves the assembly unchanged and returns the voxels to add per subdomain, plus the error for a
// far triangle if there was one. A voxel is listed once per triangle that falls in it, so
// duplicates occur.
RefinementResult find_refinement(const util::Triangles<3>& triangles, const MatchingVoxelizations& assembly)
{
    RefinementResult result(std::vector<std::vector<std::uint64_t>>(assembly.num_subdomains()), std::nullopt);
    for (std::uint64_t t = 0; t < triangles.num_triangles(); ++t)
    {
        const std::array<double, 3> point = util::internal_point(triangles.triangle(t));
        if (find_active_domain(assembly, point))
        {
            continue;
        }
        try
        {
            const auto [index, voxel] = find_closest(assembly, point);
            result.first[index].push_back(voxel);
        }
        catch (const PointFarFromDomain<3>& far)
        {
            // Kept rather than rethrown, so the remaining triangles still contribute voxels. With
            // several far triangles the last one is reported.
            result.second = far;
        }
    }
    return result;
}

void refine_boundary(const util::Triangles<3>& triangles, MatchingVoxelizations& assembly)
{
    // closest_mesh fails on an assembly without subdomains, so it must not be reached.
    if (assembly.num_subdomains() == 0)
    {
        return;
    }
    constexpr int max_passes = 10;
    for (int pass = 0; pass < max_passes; ++pass)
    {
        const RefinementResult refinement = find_refinement(triangles, assembly);
        // Applied after the whole scan, so the outcome of a pass does not depend on the order of
        // the triangles.
        set_inside(assembly, refinement.first);
        bool added = false;
        for (const std::vector<std::uint64_t>& voxels : refinement.first)
        {
            added = added || !voxels.empty();
        }
        // Nothing changed, so another pass would find the same: triangles still far away are now
        // an error.
        if (!added)
        {
            if (refinement.second)
            {
                util::dev_log().error("failed assertion: {:s}", "not point_far");
                throw *refinement.second;
            }
            return;
        }
        if (!refinement.second)
        {
            return;
        }
        // Far triangles may come within reach of the voxels just added: look again.
    }
}

void refine_boundary(const util::Triangles<3>& triangles, util::VoxelDomain<3>& domain)
{
    const GridGeometry<3> grid = domain.grid();
    for (std::uint64_t t = 0; t < triangles.num_triangles(); ++t)
    {
        // With a single domain there is no subdomain to choose, so no distance is measured and the
        // voxel holding the point is switched on directly.
        domain.set(grid.ravel(grid.find(util::internal_point(triangles.triangle(t)))), true);
    }
}

bool intersects_active_domain(const MatchingVoxelizations& assembly, const util::VoxelDomain<3>& domain,
                              const std::array<std::uint64_t, 3>& ijk, const util::VoxelDomain<3>& condition)
{
    const std::array<double, 3> x = domain.grid().midpoint(ijk);
    const bool selected = condition.inside(x);
    const std::uint64_t index = index_of(assembly, domain);
    const std::optional<std::uint64_t> found = find_active_domain(assembly, x);
    // Tested before found, so a voxel outside all subdomains is an error only where the condition
    // selects it.
    if (!selected)
    {
        return false;
    }
    if (!found)
    {
        util::assertion_failed("not( shall_constrain and not found )",
                               "a voxel is outside all domains [xyz=" + util::to_log_str(x) + "]");
    }
    return *found == index;
}

} // namespace quenta::fcm
