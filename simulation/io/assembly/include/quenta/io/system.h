#pragma once

// The linear system of one analysis, allocated once with its final pattern: every pair of dofs that
// any assembly step can couple has a stored entry, so the parallel assembly only adds. The matrix
// covers the free dofs (the upper triangle of the symmetric matrix); with inertia relief the
// right-hand side holds one entry per id and a dense block keeps the fixed-free couplings.

#include "quenta/fcm/assembly.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/sparsity.h"
#include "quenta/io/model.h"
#include "quenta/io/named_location_map.h"
#include "quenta/util/matrix.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace quenta::io
{

template <typename M, typename V> struct System
{
    M matrix;
    V rhs;
    // Row r - num_dofs for constrained id r, one column per free dof: K(c, r) at (r - num_dofs, c).
    std::optional<util::Matrix> fixed_free_block;
};

using GlobalSystem = System<fcm::CRSMatrixBase<1>, std::vector<double>>;
using DenseSystem = System<util::Matrix, std::vector<double>>;

// The couplings of the solids and RBE2 element self-couplings, of the interface couplings between
// meshes and of the RBE2 surfaces; unsorted.
template <std::size_t D>
fcm::SparsityBuilder compute_sparsity(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                                      const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map);

// The zero system over the constrained map's free dofs.
template <std::size_t D>
GlobalSystem allocate_system(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                             const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map);

// Views that borrow the system, which must outlive them.
fcm::SystemView<fcm::CRSMatrixBasePtr<1>> to_view(GlobalSystem& system);
fcm::SystemView<util::MatrixView<double>> to_view(DenseSystem& system);

} // namespace quenta::io
