#pragma once

// The isotropic material laws: the elasticity matrix (Voigt order xx, yy, zz, xy, yz, zx with
// engineering shear strains, so the shear diagonal holds G), the conductivity diagonal and the
// reluctivity (inverse permeability) matrix, each as a plain function of its parameters and as a
// functor of the point. The functors take the point but no law varies with it: formula values
// enter per voxel in the assembly, the records hold 1.0 in their place.

#include "quenta/io/materials.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>

namespace quenta::fcm
{

using ElasticityTensor = std::array<std::array<double, 6>, 6>;
using ElasticityFunctor = std::function<ElasticityTensor(std::array<double, 3>)>;
using ConductivityFunctor = std::function<std::array<double, 3>(std::array<double, 3>)>;
using PermeabilityTensor = std::array<std::array<double, 3>, 3>;
using PermeabilityFunctor = std::function<PermeabilityTensor(std::array<double, 3>)>;

// A callable point -> double.
template <typename F>
concept PointFunction = std::invocable<const F&, std::array<double, 3>> &&
                        std::convertible_to < std::invoke_result_t<const F&, std::array<double, 3>>,
double > ;

inline ElasticityTensor make_isotropic_elasticity_tensor(double E, double nu)
{
    // Each quantity in exactly this form, so that results agree to the last bit wherever the
    // matrix is built.
    const double normal = ((1.0 - nu) * E) / (1.0 + nu) / (1.0 - 2.0 * nu);
    const double lambda = (nu * E) / (1.0 + nu) / (1.0 - 2.0 * nu);
    const double shear = (0.5 * E) / (1.0 + nu);
    ElasticityTensor C{};
    for (std::size_t i = 0; i < 3; ++i)
    {
        for (std::size_t j = 0; j < 3; ++j)
        {
            C[i][j] = i == j ? normal : lambda;
        }
        C[i + 3][i + 3] = shear;
    }
    return C;
}

template <PointFunction FE, PointFunction FNu> auto make_isotropic_elasticity_functor(FE E, FNu nu)
{
    return [E = std::move(E), nu = std::move(nu)](std::array<double, 3> x)
    { return make_isotropic_elasticity_tensor(E(x), nu(x)); };
}

inline auto make_isotropic_elasticity_functor(double E, double nu)
{
    return make_isotropic_elasticity_functor([E](std::array<double, 3>) { return E; },
                                             [nu](std::array<double, 3>) { return nu; });
}

template <std::size_t D> std::array<double, D> make_isotropic_conductivity_tensor(double k)
{
    std::array<double, D> result;
    result.fill(k);
    return result;
}

template <std::size_t D, PointFunction F> auto make_isotropic_conductivity_functor(const F& k)
{
    return [k](std::array<double, D> x) { return make_isotropic_conductivity_tensor<D>(k(x)); };
}

template <std::size_t D> auto make_isotropic_conductivity_functor(double k)
{
    return [k](std::array<double, D>) { return make_isotropic_conductivity_tensor<D>(k); };
}

inline PermeabilityTensor make_isotropic_permeability_tensor(double mu)
{
    PermeabilityTensor result{};
    for (std::size_t i = 0; i < 3; ++i)
    {
        result[i][i] = 1.0 / mu;
    }
    return result;
}

template <PointFunction F> auto make_isotropic_permeability_functor(const F& mu)
{
    return [mu](std::array<double, 3> x) { return make_isotropic_permeability_tensor(mu(x)); };
}

constexpr std::uint64_t constitutive_operator_size(std::uint64_t d)
{
    return d * (d + 1) / 2;
}

} // namespace quenta::fcm

namespace quenta::io
{

// The rows of a material's constitutive operator: Voigt components for elasticity, vector
// components otherwise. An empty variant throws std::bad_variant_access.
std::uint64_t constitutive_operator_rows(const Material& material, std::uint64_t d);

// The scale that makes penalty factors comparable with the material: E, kappa, 1/mu or the
// conductivity (1 where the coefficient is a formula, whose record holds 1.0).
double penalty_scaling(const Material& material);

// The callables point -> first coefficient of a record (kappa, mu or the conductivity). They hold
// a copy of the whole record; its formula is applied per voxel elsewhere.
template <typename Record> struct MaterialCallable
{
    Record record;
    double operator()(std::array<double, 3>) const;
};

template <> inline double MaterialCallable<HeatConductionDefinition>::operator()(std::array<double, 3>) const
{
    return record.kappa;
}
template <> inline double MaterialCallable<MagnetoStaticDefinition>::operator()(std::array<double, 3>) const
{
    return record.mu;
}
template <> inline double MaterialCallable<SteadyCurrentDefinition>::operator()(std::array<double, 3>) const
{
    return record.conductivity;
}

} // namespace quenta::io
