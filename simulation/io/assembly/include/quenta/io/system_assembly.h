#pragma once

// The element matrices of every domain (sums of preintegrated per-voxel blocks scaled by the voxel
// values), the gravity loads, the RBE2 loads and elastic supports, and the volumetric source term,
// added into a system allocated for the constrained location map. The element loops run in
// parallel; the fixed values hold the prescribed values of the constrained ids (id - num_dofs).

#include "quenta/fcm/assembly.h"
#include "quenta/fcm/basis.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/quadrature.h"
#include "quenta/fcm/voxel_operators.h"
#include "quenta/io/model.h"
#include "quenta/io/named_location_map.h"
#include "quenta/util/span.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace quenta::io
{

using XyzFunction = std::function<double(std::vector<double>&)>;
// Three numbers, or three functions of x, y, z.
using BodyLoad = std::variant<std::array<double, 3>, std::array<XyzFunction, 3>>;

// A formula text as a function of x, y and z.
XyzFunction compile_xyz_formula(const std::string& formula);

// The cell integrator of a body load for the first num_fields components: preintegrated blocks for
// numbers, the formula evaluated at every quadrature point of the inside voxels for functions.
fcm::CellIntegrator make_body_load_integrator(const fcm::SplitQuadrature& rule, const fcm::BasisEval& table,
                                              std::uint64_t num_fields, const BodyLoad& load);

// One block of num_fields·(p+1)³ entries per sub-cell: the integral of N_a·f[c] in entries c·n + a.
std::vector<double> preintegrate_body_load(const fcm::SplitQuadrature& rule, const fcm::BasisEval& table,
                                           std::uint64_t num_fields, const std::array<double, 3>& load);

template <std::size_t D, typename M>
void assemble_system(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                     const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map,
                     const fcm::BasisFunction& basis, util::Span<const double> fixed_values,
                     fcm::SystemView<M> target);

template <std::size_t D, typename M>
void assemble_rhs(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                  const fcm::MeshAssembly<D>& assembly, const NamedLocationMap& map,
                  const fcm::BasisFunction& basis, util::Span<const double> fixed_values,
                  fcm::SystemView<M> target);

} // namespace quenta::io
