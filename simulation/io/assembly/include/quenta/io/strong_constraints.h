#pragma once

// Degrees of freedom fixed outright: field components of boundary conditions on a face of the
// analysis box (constant values, single-mesh assemblies), constrained RBE2 directions, and for
// inertia relief six dofs of one element that make the free body statically determinate.
// Constraining renumbers the map free ids first; the prescribed values are then written into a
// vector of one entry per id.

#include "quenta/fcm/constraints.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/io/boundary_values.h"
#include "quenta/io/model.h"
#include "quenta/io/named_location_map.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <vector>

namespace quenta::io
{

// Whether the value is a Dirichlet kind: fixed displacement, temperature, magnetic or electric
// potential, or an elastic support.
bool is_dirichlet(const BoundaryConditionDefinition& definition);

// The face conditions of the model, in list order; fails for a formula value or a kind that cannot
// be strong.
std::vector<fcm::AxisBoundaryValue> collect_face_constraints(const Model& model);

// The six inertia-relief support positions of an element (component c, node a at c·(p+1)³ + a).
std::array<std::uint64_t, 6> inertia_relief_support(std::uint64_t degree);

// Marks, renumbers free ids first and sets the number of free dofs.
template <std::size_t D>
void strongly_constrain(const Model& model, const fcm::MeshAssembly<D>& assembly, NamedLocationMap& map);

// Writes the prescribed values at the constrained ids of u (one entry per id, index = id); the
// inertia-relief support keeps what u holds. Two face conditions on one face and component: the
// later one's value stays.
template <std::size_t D>
void set_constrained_values(const Model& model, const fcm::MeshAssembly<D>& assembly,
                            const NamedLocationMap& map, util::Span<double> u);

} // namespace quenta::io
