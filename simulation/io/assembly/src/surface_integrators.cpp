/*
 * Turns one boundary condition into a triangle integrator for a single field component.
 * make_triangle_integrator picks the overload by the variant's alternative: a Neumann value yields
 * a right-hand-side integrand, while a weak Dirichlet value yields a mass integrand as well. Both
 * pass their value through scaled_point_function, so constants and formulas look the same to the
 * integrands.
 */
#include "quenta/io/surface_integrators.h"

namespace quenta::io
{

namespace
{

// The point value as a function of the global point, times a factor.
std::function<double(const std::array<double, 3>&)> scaled_point_function(const PointValue& value,
                                                                          double factor)
{
    if (const double* constant = std::get_if<double>(&value))
    {
        // The product is formed once here, so a constant costs no multiplication per point.
        const double v = *constant * factor;
        return [v](const std::array<double, 3>&) { return v; };
    }
    // A copy, captured by value below, keeps the returned function usable after the caller's value
    // is gone.
    auto f = std::get<1>(value);
    return [f, factor](const std::array<double, 3>& x)
    {
        // The formula takes a vector: one per thread, so no point allocates.
        thread_local std::vector<double> xyz(3);
        xyz.assign({x[0], x[1], x[2]});
        return factor * f(xyz);
    };
}

} // namespace

template <std::size_t D>
fcm::TriangleIntegrator make_integrator(const NeumannValue& value, const fcm::TriangleQuadrature& rule,
                                        fcm::BasisEvaluator& evaluator, std::uint64_t component)
{
    return fcm::make_integrator(
        rule, evaluator, component,
        fcm::make_rhs_surface_integrand<D>(scaled_point_function(value.value_per_unit_volume, 1.0)));
}

// Penalty form of a prescribed value: P weights the mass term and P times the value forms the
// load. With P = 1000 and value 0.5 the integrands are 1000 and 500, whose ratio gives back 0.5.
// Changing the factor in one term alone would shift the value being imposed.
template <std::size_t D>
fcm::TriangleIntegrator make_integrator(WeakDirichlet value, const fcm::TriangleQuadrature& rule,
                                        fcm::BasisEvaluator& evaluator, std::uint64_t component,
                                        std::uint64_t num_fields)
{
    const double P = value.penalty;
    return fcm::make_integrator(
        rule, evaluator, component, num_fields,
        fcm::make_mass_surface_integrand<D>([P](const std::array<double, 3>&) { return P; }),
        fcm::make_rhs_surface_integrand<D>(scaled_point_function(value.value, P)));
}

template <std::size_t D>
fcm::TriangleIntegrator
make_triangle_integrator(const StandardBoundaryCondition& value, const fcm::TriangleQuadrature& rule,
                         fcm::BasisEvaluator& evaluator, std::uint64_t component, std::uint64_t num_fields)
{
    // Components count from zero, so with 3 fields component 2 passes and 3 is reported.
    if (!(component < num_fields))
    {
        util::assertion_failed("component < num_fields",
                               "component larger than num_fields in make_triangle_integrator");
    }
    if (const auto* neumann = std::get_if<NeumannValue>(&value))
    {
        return make_integrator<D>(*neumann, rule, evaluator, component);
    }
    return make_integrator<D>(std::get<WeakDirichlet>(value), rule, evaluator, component, num_fields);
}

// The templates are defined in this source file, so another dimension used elsewhere needs its own
// instantiation here.
template fcm::TriangleIntegrator make_integrator<3>(const NeumannValue&, const fcm::TriangleQuadrature&,
                                                    fcm::BasisEvaluator&, std::uint64_t);
template fcm::TriangleIntegrator make_integrator<3>(WeakDirichlet, const fcm::TriangleQuadrature&,
                                                    fcm::BasisEvaluator&, std::uint64_t, std::uint64_t);
template fcm::TriangleIntegrator make_triangle_integrator<3>(const StandardBoundaryCondition&,
                                                             const fcm::TriangleQuadrature&,
                                                             fcm::BasisEvaluator&, std::uint64_t,
                                                             std::uint64_t);

} // namespace quenta::io
