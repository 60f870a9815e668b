#pragma once

// Dof ids of finite cell meshes. Neighbouring elements share the ids of the nodes on their common
// vertices, edges and faces; fields never share ids, and the meshes of an assembly get disjoint
// id ranges. Within a mesh the ids of field 0 come first, in order of first appearance (elements
// in ascending flat order, nodes in local order), and field f repeats field 0's ids shifted by f
// times the mesh's node count.

#include "quenta/fcm/location_map.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/sparse_grid.h"

#include <cstddef>
#include <cstdint>

namespace quenta::fcm
{

// Numbers one mesh from first_id. The view must hold exactly the grid's elements with (p+1)^D ids
// per field.
template <std::size_t D>
void make_location_map(const SparseGrid<D>& grid, std::uint64_t p, LocationMapView view,
                       std::uint64_t first_id);

// Numbers the meshes of the assembly one after the other into consecutive runs of the view's
// elements, with ids from 0 without gaps.
template <std::size_t D>
void populate_location_map(const MeshAssembly<D>& assembly, std::uint64_t p, LocationMapView view);

// The numbered map of the assembly; its dof count stays unset.
template <std::size_t D>
LocationMap make_location_map(const MeshAssembly<D>& assembly, std::uint64_t p, std::uint64_t num_fields);

} // namespace quenta::fcm
