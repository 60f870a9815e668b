#pragma once

// Operators integrated once per voxel position of the reference element. Every element of a mesh
// covers the same block of voxels, so the matrix of an element is the sum of the pre-integrated
// voxel matrices over its inside voxels, each optionally scaled by the voxel's value: no quadrature
// runs per element.
//
// Voxel operators hold one block of m doubles per local voxel (a num_rows × num_cols matrix in
// row-major order), blocks in the local voxel's flat order i0 + n0·(i1 + n1·i2).

#include "quenta/fcm/element_operators.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/sparse_grid.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/util/span.h"
#include "quenta/util/voxel_domain.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace quenta::fcm
{

template <std::size_t D> struct ElementCoords;

using VoxelIjk = std::array<std::uint64_t, 3>;

// Calls visit(local, global) for every local voxel of the element at `cell` whose voxel in the
// domain's grid is inside, in local flat order; `local` carries the local flat number.
template <typename Visit>
void for_each_inside_element_voxel(const util::VoxelDomain<3>& domain, const VoxelIjk& cell,
                                   const VoxelIjk& num_element_voxels, Visit&& visit)
{
    for_each_multi_index<3>(num_element_voxels,
                            [&](const MultiIndex<3>& local)
                            {
                                const VoxelIjk global =
                                    to_voxel_domain_ijk(cell, num_element_voxels, local.index);
                                if (domain.inside(global))
                                {
                                    visit(local, global);
                                }
                            });
}

// Adds the voxel sum of the element at `cell` into target[0 .. m): for each inside voxel its block of
// m entries, times the voxel's value when scale_by_voxel_values is set.
void assemble(util::Span<double const> voxel_matrices, std::uint64_t m, const util::VoxelDomain<3>& domain,
              const VoxelIjk& cell, const VoxelIjk& num_element_voxels, bool scale_by_voxel_values,
              util::Span<double> target);

// The element operator of the voxel sum over the active elements of `elements`. Keeps references to
// elements, domain and the voxel operators' data: all three must outlive it.
ElementMatrixEvaluator make_preintegrated_matrix_evaluator(const SparseGrid<3>& elements,
                                                           const util::VoxelDomain<3>& domain,
                                                           const VoxelIjk& num_element_voxels,
                                                           util::Span<double const> voxel_operators,
                                                           std::uint64_t num_rows, std::uint64_t num_cols,
                                                           bool scale_by_voxel_values);

// Adds the contribution of one active element (numbered as in the mesh's sparse grid) into target.
using CellIntegrator = std::function<void(const util::VoxelDomain<3>&, const SparseGridMesh<3>&,
                                          std::uint64_t, util::Span<double>)>;

// The voxel sum with operators it owns; its copies share them.
CellIntegrator make_preintegrated_integrator(std::vector<double> voxel_operators,
                                             const VoxelIjk& num_element_voxels, bool scale_by_voxel_values);
CellIntegrator make_empty_integrator();
// Calls the integrators in list order with the same arguments.
CellIntegrator combine(std::vector<CellIntegrator> integrators);

// Inside voxels times the voxel volume, one entry per active element.
void get_element_volumes(const util::VoxelDomain<3>& domain, const VoxelIjk& num_element_voxels,
                         const SparseGrid<3>& elements, util::Span<double> target_volumes);

// The local voxel that holds the local point (coordinates in [-1, 1]); a point on the element's upper
// face belongs to the last voxel.
VoxelIjk get_element_voxel_ijk(const std::array<double, 3>& local, const VoxelIjk& num_element_voxels);
// The voxel of the domain's grid that holds the point.
VoxelIjk get_domain_voxel_ijk(const ElementCoords<3>& coords, const VoxelIjk& num_element_voxels);
// The domain's value at that voxel; 0 for a voxel past the domain's grid, where element grids reach
// beyond the domain.
double get_voxel_value(const util::VoxelDomain<3>& domain, const ElementCoords<3>& coords,
                       const VoxelIjk& num_element_voxels);

} // namespace quenta::fcm
