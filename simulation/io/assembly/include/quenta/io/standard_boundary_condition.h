#pragma once

// The two standard forms of a boundary value that the integrators know: a Neumann load density
// and a weak Dirichlet value enforced with a penalty. Every kind of boundary condition is brought
// into one of them.

#include "quenta/io/boundary_values.h"
#include "quenta/io/materials.h"

#include <functional>
#include <variant>
#include <vector>

namespace quenta::io
{

// A constant, or a function of the global point called with (x, y, z).
using PointValue = std::variant<double, std::function<double(std::vector<double>&)>>;

// A load density: per unit volume on voxel regions, per unit area on triangle surfaces.
struct NeumannValue
{
    PointValue value_per_unit_volume;
};

struct WeakDirichlet
{
    double penalty = 0.0;
    PointValue value;
};

using StandardBoundaryCondition = std::variant<NeumannValue, WeakDirichlet>;

// Fixed values become weak Dirichlet values with the penalty penalty_factor × the material's
// penalty scaling; an elastic support one with its stiffness as the penalty; densities Neumann
// values; total kinds Neumann values spread over measure(), which is called once and only for
// them (a measure that is zero or not finite fails). Formulas are compiled here in "x", "y", "z".
StandardBoundaryCondition make_standard_boundary_condition(const BoundaryConditionDefinition& definition,
                                                           const Material& material, double penalty_factor,
                                                           const std::function<double()>& measure);

} // namespace quenta::io
