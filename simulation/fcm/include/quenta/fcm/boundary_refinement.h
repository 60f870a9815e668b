#pragma once

// Boundary surfaces on the voxel domains of a model: which domain each triangle belongs to, and
// growing the domains by the voxels that boundary triangles touch but that are not inside yet.
// A triangle always stands for its internal point.

#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/util/triangles.h"
#include "quenta/util/voxel_domain.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quenta::fcm
{

// A boundary point further than one voxel from every inside voxel of every domain.
template <std::size_t D> class PointFarFromDomain : public std::runtime_error
{
public:
    explicit PointFarFromDomain(const std::array<double, D>& point);

    const std::array<double, D>& point() const { return point_; }
    const std::array<double, D>& xyz() const { return point_; }

private:
    std::array<double, D> point_;
};

extern template class PointFarFromDomain<3>;

// Per domain, the flat voxels to make inside; and the last far point met, if any.
using RefinementResult =
    std::pair<std::vector<std::vector<std::uint64_t>>, std::optional<PointFarFromDomain<3>>>;

// The distance from the point to the centre of the nearest inside voxel among the voxel holding it
// and its neighbours; empty outside the domain's grid or with no such voxel.
std::optional<double> neighbor_distance(const util::VoxelDomain<3>& domain, const std::array<double, 3>& xyz);

// The domain with the smallest neighbor_distance (the earlier one on ties); throws
// PointFarFromDomain when none has one.
std::uint64_t closest_mesh(const MatchingVoxelizations& assembly, const std::array<double, 3>& xyz);

// The closest domain and the flat index of its voxel holding the point.
std::pair<std::uint64_t, std::uint64_t> find_closest(const MatchingVoxelizations& assembly,
                                                     const std::array<double, 3>& xyz);

// The triangles whose closest domain is `index`, in input order.
util::Triangles<3> intersect(const MatchingVoxelizations& assembly, std::uint64_t index,
                             const util::Triangles<3>& triangles);

// For every triangle inside no domain, the voxel of its closest domain that holds it. Far
// triangles add nothing; the last one is reported.
RefinementResult find_refinement(const util::Triangles<3>& triangles, const MatchingVoxelizations& assembly);

// Grows the domains until every triangle lies inside one, in at most ten passes. A far triangle
// fails only once a pass finds nothing to add: growth may bring it within reach.
void refine_boundary(const util::Triangles<3>& triangles, MatchingVoxelizations& assembly);

// Makes the voxel holding each triangle inside; fails like the grid's find for a triangle outside
// the grid.
void refine_boundary(const util::Triangles<3>& triangles, util::VoxelDomain<3>& domain);

// Whether the voxel of the domain is selected by the condition domain and the domain is the
// first of the assembly holding the voxel's centre. A selected voxel outside every domain fails.
bool intersects_active_domain(const MatchingVoxelizations& assembly, const util::VoxelDomain<3>& domain,
                              const std::array<std::uint64_t, 3>& ijk, const util::VoxelDomain<3>& condition);

} // namespace quenta::fcm
