#pragma once

// Integration over triangle surfaces already cut along the element cells, so that each triangle
// lies in one cell: per triangle, the cell holding its internal point is found (an inactive cell
// next to active ones takes the ids its neighbours give it), a caller's integrand computes the
// dense element matrix and vector, and scatter adds them to the system. Triangles that cannot be
// placed are skipped and their area counted; 0.5 % or more of the surface's area skipped fails
// after the whole surface was processed (its contributions stay in the system: drop it).
//
// The loops run on the calling thread with buffers of their own; since scatter adds atomically,
// several loops may add to one system at once.

#include "quenta/fcm/assembly.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/fcm/sparsity.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/span.h"
#include "quenta/util/triangles.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quenta::fcm
{

// Arguments: triangle, the mesh's grid, the triangle's cell (active_index NoId for an inactive
// cell), element matrix (n·n, row-major, zeroed) and element vector (n, zeroed).
template <std::size_t D>
using FaceIntegrand = std::function<void(const util::Triangle<D, double>&, const GridGeometry<D>&,
                                         const ActiveIndex<D>&, util::Span<double>, util::Span<double>)>;

// The same with the grid and cell of both meshes, first mesh first.
template <std::size_t D>
using MeshCouplingIntegrand =
    std::function<void(const util::Triangle<D, double>&, const GridGeometry<D>&, const ActiveIndex<D>&,
                       const GridGeometry<D>&, const ActiveIndex<D>&, util::Span<double>,
                       util::Span<double>)>;

// Local ids: the cell's ids, all fields (n = fields · ids per field). `map` numbers the whole
// assembly: the sparse grids store assembly-wide element numbers.
template <std::size_t D, typename M>
void assemble_faces(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh, LocationMapView map,
                    std::uint64_t degree, util::Span<const double> constrained_values, SystemView<M> system,
                    const FaceIntegrand<D>& integrand);

// Local ids: the cell's ids followed by the extra ids (such as a reference point's six).
template <std::size_t D, typename M>
void assemble_coupled_faces(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh,
                            LocationMapView map, util::Span<const std::uint64_t> extra_ids,
                            std::uint64_t degree, util::Span<const double> constrained_values,
                            SystemView<M> system, const FaceIntegrand<D>& integrand);

// Local ids: field by field, the field's ids of the first mesh's cell, then of the second's.
template <std::size_t D, typename M>
void couple_meshes(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh1,
                   const SparseGridMesh<D>& mesh2, LocationMapView map, std::uint64_t degree,
                   util::Span<const double> constrained_values, SystemView<M> system,
                   const MeshCouplingIntegrand<D>& integrand);

// The couplings couple_meshes adds: one block per pair of cells, however many triangles share it.
template <std::size_t D>
void add_coupling_sparsity(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh1,
                           const SparseGridMesh<D>& mesh2, LocationMapView map, std::uint64_t degree,
                           SparsityBuilder& builder);

// The couplings assemble_coupled_faces adds, one block per placed triangle.
template <std::size_t D>
void add_coupling_sparsity(const util::Triangles<D>& triangles, const SparseGridMesh<D>& mesh,
                           LocationMapView map, std::uint64_t degree,
                           util::Span<const std::uint64_t> extra_ids, SparsityBuilder& builder);

} // namespace quenta::fcm
