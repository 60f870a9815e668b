#pragma once

// Integrals of a result field over all analysis domains of a solution, one value per component:
// the field's operator is integrated once per voxel position of the reference element, and each
// element sums those over its inside voxels (weighted by the voxel values for heat flux, stress
// and energy density) and applies the sum to its coefficients.

#include "quenta/io/enumerations.h"
#include "quenta/io/model.h"
#include "quenta/io/solution.h"

#include <cstddef>
#include <vector>

namespace quenta::io
{

// Adds the integral into `result`, which is resized to the field's length before each domain
// adds (entries already there within that length keep their sums). Heat flux, strain, stress,
// magnetic field, electric field, current density and energy density can be integrated; other
// fields fail with "Cannot preintegrate given field", a domain of another material with
// std::bad_variant_access.
template <std::size_t D>
void compute_domain_integral(Field field, const Model& model, const SolutionMembers<D>& members,
                             std::vector<double>& result);

} // namespace quenta::io
