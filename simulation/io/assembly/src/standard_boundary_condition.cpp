/*
 * Translates the many kinds of boundary condition definitions into two forms: a weak Dirichlet
 * condition with a penalty and a value, or a Neumann value. A visitor picks one of three helpers
 * for most kinds: fixed scales the penalty by the material, density passes the value through, and
 * total divides it by the size of the geometry. Values may be numbers or formulas in x, y and z.
 */
#include "quenta/io/standard_boundary_condition.h"

#include "quenta/io/material_laws.h"
#include "quenta/muparser/parse_to_function.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <cmath>
#include <memory>

namespace quenta::io
{

namespace
{

// A number stays a plain constant, so only formulas pay for parsing and for evaluation at each
// point.
PointValue to_point_value(const number_or_formula& value)
{
    if (const double* number = std::get_if<double>(&value))
    {
        return *number;
    }
    return muparser::parse_to_function(std::get<std::string>(value), {"x", "y", "z"});
}

// The value spread uniformly over the measure.
PointValue spread(const number_or_formula& value, const std::function<double()>& measure)
{
    const double m = measure();
    // A total over nothing (an empty surface or region) has no density: dividing would put an
    // infinite or undefined load into the system.
    if (!(std::isfinite(m) && m != 0.0))
    {
        util::assertion_failed(
            "std::isfinite( m ) && m != 0.0",
            util::stringify("a total boundary value cannot be spread over a geometry of size ", m,
                            ": the boundary condition's surface or region is empty"));
    }
    // A total of 10 over a surface of size 4 becomes a density of 2.5.
    const double r = 1.0 / m;
    if (const double* number = std::get_if<double>(&value))
    {
        return *number * r;
    }
    auto f = muparser::parse_to_function(std::get<std::string>(value), {"x", "y", "z"});
    // The parsed formula and the factor are captured by value because the returned function is
    // used after this call has ended.
    return std::function<double(std::vector<double>&)>(
        [f, r](std::vector<double>& x)
        {
            // Evaluated on a copy, kept per thread so that
            // no point allocates.
            thread_local std::vector<double> copy;
            copy.assign(x.begin(), x.end());
            return f(copy) * r;
        });
}

} // namespace

// The measure is a callback because only totals need the size: it is invoked in spread and nowhere
// else, so other conditions never pay for computing it.
StandardBoundaryCondition make_standard_boundary_condition(const BoundaryConditionDefinition& definition,
                                                           const Material& material, double penalty_factor,
                                                           const std::function<double()>& measure)
{
    struct Convert
    {
        const Material& material;
        double penalty_factor;
        const std::function<double()>& measure;

        // The penalty is relative to the material: a factor of 1000 with E = 200 gives 200000.
        StandardBoundaryCondition fixed(const number_or_formula& value) const
        {
            return WeakDirichlet{penalty_factor * penalty_scaling(material), to_point_value(value)};
        }
        StandardBoundaryCondition density(const number_or_formula& value) const
        {
            return NeumannValue{to_point_value(value)};
        }
        StandardBoundaryCondition total(const number_or_formula& value) const
        {
            return NeumannValue{spread(value, measure)};
        }

        StandardBoundaryCondition operator()(const FixedDisplacement& v) const
        {
            return fixed(v.displacement);
        }
        StandardBoundaryCondition operator()(const FixedTemperature& v) const { return fixed(v.temperature); }
        StandardBoundaryCondition operator()(const FixedMagneticPotential& v) const
        {
            return fixed(v.magnetic_potential_field);
        }
        StandardBoundaryCondition operator()(const ElectricPotential& v) const
        {
            return fixed(v.electric_potential);
        }
        StandardBoundaryCondition operator()(const ForcePerUnitVolume& v) const
        {
            return density(v.force_per_unit_volume);
        }
        StandardBoundaryCondition operator()(const TotalForce& v) const { return total(v.total_force); }
        StandardBoundaryCondition operator()(const NormalFluxPerUnitArea& v) const
        {
            return density(v.normal_flux_per_unit_area);
        }
        StandardBoundaryCondition operator()(const TotalNormalFlux& v) const
        {
            return total(v.total_normal_flux);
        }
        // The stiffness is a physical quantity of the support and is used as given. Scaling it
        // with the penalty factor or the material, as fixed does, would change the support being
        // modelled.
        StandardBoundaryCondition operator()(const ElasticSupportDefinition& v) const
        {
            return WeakDirichlet{v.stiffness, to_point_value(v.value)};
        }
        StandardBoundaryCondition operator()(const TotalNormalCurrent& v) const
        {
            return total(v.total_normal_current);
        }
        StandardBoundaryCondition operator()(const NormalCurrentDensity& v) const
        {
            return density(v.normal_current_per_unit_area);
        }
        // The pressure is handed on directly, without the formula conversion that the other values
        // go through.
        StandardBoundaryCondition operator()(const PressureDensity& v) const
        {
            return NeumannValue{v.pressure_density};
        }
    };
    return std::visit(Convert{material, penalty_factor, measure}, definition);
}

} // namespace quenta::io
