#pragma once

// Which element of a mesh and which domain of a set hold a point. All three only read their
// arguments and may run on several threads at once.

#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/sparse_grid_mesh.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quenta::fcm
{

template <std::size_t D> struct ElementCoords
{
    std::array<double, D> xyz;
    // Local coordinates of the point in the element, each in [-1, 1].
    std::array<double, D> rst;
    // The cell, and its element number from the sparse grid (NoId when inactive).
    ActiveIndex<D> element;
    // The mesh searched; it must outlive the coordinates.
    const SparseGridMesh<D>* mesh;
};

// The cell of the mesh's element grid holding the point, preferring an active cell among those
// sharing the point when it lies on a face, edge or corner. Fails for a point outside the grid.
ElementCoords<3> find_element(const std::array<double, 3>& xyz, const SparseGridMesh<3>& elements);

// The domain whose inside voxels are nearest to the point within `radius` voxels of the voxel
// holding it; ties (within `tolerance` on squared distances) are warned about and go to the lower
// index.
std::optional<std::uint64_t> find_domain(const std::array<double, 3>& point,
                                         const MatchingVoxelizations& domains, std::uint64_t radius,
                                         double tolerance);

// The first domain whose voxel at the point is inside.
std::optional<std::uint64_t> find_active_domain(const MatchingVoxelizations& domains,
                                                const std::array<double, 3>& point);

} // namespace quenta::fcm
