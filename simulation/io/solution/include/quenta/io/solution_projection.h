#pragma once

// The flux of a solved analysis (stress, heat flux, ...) as one value per corner node: the flux
// integrated over each element's material from preintegrated constitutive operators, spread to
// the element's corners and divided by the material volume around each node.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/io/model.h"

#include <cstddef>
#include <tuple>
#include <vector>

namespace quenta::io
{

// (values by projection id, projection map of (p+1)³ ids per field and R fields per element, p);
// R is 6 for elasticity and 3 otherwise; all domains' materials must give the same R.
template <std::size_t D>
std::tuple<std::vector<double>, fcm::LocationMap, std::size_t>
project_solution(const Model& model, const std::vector<double>& dofs, const fcm::MeshAssembly<D>& assembly,
                 const fcm::LocationMapView& solids, const fcm::MatchingVoxelizations& voxelizations,
                 const fcm::BasisFunction& basis);

} // namespace quenta::io
