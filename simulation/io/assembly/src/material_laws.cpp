/*
 * Picks the number of rows of a material's constitutive operator and the stiffness-like factor
 * that penalty terms are scaled with, both from the record the material variant holds.
 */
#include "quenta/io/material_laws.h"

#include <variant>

namespace quenta::io
{

std::uint64_t constitutive_operator_rows(const Material& material, std::uint64_t d)
{
    // holds_alternative is false for a valueless variant, so without this check such a material
    // would silently get d rows.
    if (material.valueless_by_exception())
    {
        throw std::bad_variant_access();
    }
    return std::holds_alternative<LinearElasticDefinition>(material) ? fcm::constitutive_operator_size(d) : d;
}

double penalty_scaling(const Material& material)
{
    struct Scale
    {
        double operator()(const LinearElasticDefinition& m) const { return m.E; }
        double operator()(const HeatConductionDefinition& m) const { return m.kappa; }
        double operator()(const MagnetoStaticDefinition& m) const { return 1.0 / m.mu; }
        double operator()(const SteadyCurrentDefinition& m) const { return m.conductivity; }
    };
    return std::visit(Scale{}, material);
}

} // namespace quenta::io
