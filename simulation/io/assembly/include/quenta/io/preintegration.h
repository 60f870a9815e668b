#pragma once

// Cell quadrature and preintegration: the element matrices and operators of a material
// integrated once per voxel position inside an element (one sub-cell of the reference element),
// one row-major block per sub-cell, x fastest. The assembly later adds the blocks of an element's
// inside voxels, scaled by the voxel values, with no quadrature at assembly time.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/quadrature.h"
#include "quenta/io/element_integrands.h"
#include "quenta/io/enumerations.h"
#include "quenta/io/materials.h"
#include "quenta/io/model.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/matrix.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quenta::fcm
{

// The mass integrand of the entry-wise loops: N_a·N_b on every axis from the 1D table, times the
// point's weight and the factor at the point.
template <std::size_t D, typename F> auto make_mass_integrand(F factor)
{
    static_assert(D == 3);
    return [factor = std::move(factor)](const BasisEval& table, const MultiIndex<3>& test,
                                        const MultiIndex<3>& trial, const MultiIndex<3>& point,
                                        const std::array<double, 3>& x, double weight)
    {
        double value = 1.0;
        for (std::size_t d = 0; d < 3; ++d)
        {
            const auto N = table.N(point.index[d]);
            value *= N[test.index[d]] * N[trial.index[d]];
        }
        return value * weight * factor(x);
    };
}

} // namespace quenta::fcm

namespace quenta::io
{

// The split rule of the model's discretization: p + 1 Gauss points per axis and sub-interval,
// n_voxels sub-intervals per axis, weights scaled by scale / n_voxels³ (callers pass det J of the
// element grid). The voxel counts must be equal on the three axes (the blocks are one per voxel of
// an element); p above 3 fails with "invalid quadrature order".
fcm::SplitQuadrature make_quadrature(const Model& model, double scale);

// The element matrix blocks of a material: stiffness (elasticity, 3n), conduction (heat and steady
// currents, n) or curl-curl (magnetostatics, 3n); rows and columns are the block size.
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const Model& model, const Material& material,
                                const fcm::GridGeometry<D>& element_grid, const fcm::BasisFunction& basis);
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const Material& material, const std::array<double, D>& jacobian,
                                const fcm::SplitQuadrature& quadrature, fcm::BasisEvaluator& evaluator);
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const LinearElasticDefinition& material,
                                const std::array<double, D>& jacobian, const fcm::SplitQuadrature& quadrature,
                                fcm::BasisEvaluator& evaluator);
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const HeatConductionDefinition& material,
                                const std::array<double, D>& jacobian, const fcm::SplitQuadrature& quadrature,
                                fcm::BasisEvaluator& evaluator);
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const MagnetoStaticDefinition& material,
                                const std::array<double, D>& jacobian, const fcm::SplitQuadrature& quadrature,
                                fcm::BasisEvaluator& evaluator);
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const SteadyCurrentDefinition& material,
                                const std::array<double, D>& jacobian, const fcm::SplitQuadrature& quadrature,
                                fcm::BasisEvaluator& evaluator);
template <std::size_t D>
util::Tensor3D preintegrate_lhs(const fcm::SplitQuadrature& quadrature,
                                fcm::PointwiseBasisEvaluator<D, fcm::MatrixIntegrand<D>>&& integrand);

// The constitutive operator blocks: stress C·A (6 × 3n), heat flux κ·∇N (3 × n), magnetic field
// (1/μ)·curl (3 × 3n) or current density −σ·∇N (3 × n).
template <std::size_t D>
std::vector<double> preintegrate_constitutive_law(const fcm::SplitQuadrature& quadrature,
                                                  fcm::BasisEvaluator& evaluator,
                                                  std::array<double, D> jacobian, const Material& material);

// The blocks of a result field's operator: heat flux, strain, stress, magnetic field, electric
// field, current density, or the energy density (half the element matrix). Other fields fail with
// "Cannot preintegrate given field"; a field of another material with std::bad_variant_access.
template <std::size_t D>
util::Tensor3D preintegrate_field_operator(Field field, const Material& material,
                                           const fcm::SplitQuadrature& quadrature,
                                           fcm::BasisEvaluator evaluator, std::array<double, D> jacobian);

// factor·N_a·N_b in the diagonal block of component c (of m), from the 1D table of the rule's
// points; blocks of (m·n)² with n = (p+1)³.
template <std::size_t D>
std::vector<double> preintegrate_mass(const fcm::SplitQuadrature& quadrature, const fcm::BasisEval& table,
                                      std::uint64_t component, std::uint64_t num_components, double factor);
// The same for every component.
template <std::size_t D>
std::vector<double> preintegrate_mass(const fcm::SplitQuadrature& quadrature, const fcm::BasisEval& table,
                                      std::uint64_t num_components, double factor);

} // namespace quenta::io
