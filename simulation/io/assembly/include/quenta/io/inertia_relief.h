#pragma once

// Inertia relief of a freely floating elastic body held only by six statically determinate support
// dofs: the unbalanced part of the load is replaced by the d'Alembert forces −M·a of the rigid-body
// acceleration a for which load and inertia forces have no resultant on the rigid-body motions.
// The rigid-body modes come from the factorised stiffness and its fixed-free block; the mass
// matrix enters only element by element, through Φᵀ·M·Φ and M·a. Only the right-hand side (one
// entry per id) changes.

#include "quenta/fcm/assembly.h"
#include "quenta/fcm/basis.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/sparsity.h"
#include "quenta/fcm/voxel_operators.h"
#include "quenta/io/linear_solver.h"
#include "quenta/io/model.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/system.h"
#include "quenta/util/matrix.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <vector>

namespace quenta::io
{

// Does nothing unless the model asks for inertia relief. Fails when the fixed-free block is
// missing, and when the rigid-body mass is not positive definite (a body without mass, or too
// little of it to carry the six modes).
template <std::size_t D, typename M>
void assemble_inertia_relief(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                             const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map,
                             const fcm::BasisFunction& basis, const LinearSolveFunction& solve,
                             util::Span<const double> fixed_values, fcm::SystemView<M> target);

// Φᵀ: k rows of one entry per id; row r the displacement of all ids when support id r moves by 1.
util::Matrix compute_rigid_modes(const fcm::SystemView<fcm::CRSMatrixBasePtr<1>>& target,
                                 const LinearSolveFunction& solve);

// M_m = Φᵀ·M·Φ and F_m = Φᵀ·f.
DenseSystem assemble_modal_system(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                                  const fcm::MeshAssembly<3>& assembly, const NamedLocationMap& map,
                                  const fcm::BasisFunction& basis, const util::Matrix& modes,
                                  util::Span<const double> rhs);

// The element mass of domain i: preintegrated ρ·N_a·N_b blocks summed over the inside voxels,
// scaled by the voxel values.
fcm::CellIntegrator make_mass_integrator(const Model& model, std::uint64_t domain,
                                         const fcm::GridGeometry<3>& element_grid,
                                         const fcm::BasisFunction& basis, std::uint64_t num_fields);

} // namespace quenta::io
