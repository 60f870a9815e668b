#pragma once

// The weak terms added after the volume assembly: boundary conditions that are not strong
// constraints (through the handlers of their geometry kind) and penalty couplings of two domains
// along an interface surface, ∫ β (u_A − u_B)(v_A − v_B) dA per coupled field component.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/quadrature.h"
#include "quenta/fcm/surface_integration.h"
#include "quenta/io/boundary_geometry.h"
#include "quenta/io/model.h"
#include "quenta/io/surface_integrators.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quenta::fcm
{

// Entry (i, j) of the pair's matrix at one point: β · w · jump_i · jump_j, where the jump holds
// the first element's shape functions followed by the second's negated.
template <std::size_t D> auto make_penalty_coupling_surface_integrand(double penalty)
{
    return [penalty](util::Span<const double> jump, std::uint64_t i, std::uint64_t j, double w)
    { return penalty * w * jump[i] * jump[j]; };
}

// The quadrature loop of one triangle between two elements: adds the integrand into field f's
// block of the pair's (nA + nB)·F square matrix.
template <std::size_t D, typename Integrand>
void dense_coupling_lhs(const util::Triangle<3, double>& triangle, const TriangleQuadrature& rule,
                        const GridGeometry<3>& grid1, const ActiveIndex<3>& cell1, BasisEvaluator& evaluator1,
                        const GridGeometry<3>& grid2, const ActiveIndex<3>& cell2, BasisEvaluator& evaluator2,
                        std::uint64_t field, std::uint64_t num_fields, Integrand& integrand,
                        std::vector<double>& jump, util::Span<double> matrix)
{
    for_each_quadrature_point(
        triangle, rule,
        [&](const std::array<double, 2>&, const std::array<double, 3>& x, const std::array<double, 3>&,
            double w)
        {
            const TensorBasisEval& N1 = detail::surface_basis(evaluator1, grid1, cell1.cell, x);
            const std::uint64_t n1 = N1.num_functions();
            jump.resize(n1);
            const auto values1 = N1.N(0);
            std::copy(values1.begin(), values1.begin() + static_cast<std::ptrdiff_t>(n1), jump.begin());
            const TensorBasisEval& N2 = detail::surface_basis(evaluator2, grid2, cell2.cell, x);
            const std::uint64_t n2 = N2.num_functions();
            const auto values2 = N2.N(0);
            jump.resize(n1 + n2);
            for (std::uint64_t b = 0; b < n2; ++b)
            {
                jump[n1 + b] = -values2[b];
            }
            const std::uint64_t block = n1 + n2;
            const std::uint64_t size = block * num_fields;
            const util::Span<const double> values(jump.data(), block);
            for (std::uint64_t i = 0; i < block; ++i)
            {
                double* row = matrix.begin() + (field * block + i) * size + field * block;
                for (std::uint64_t j = 0; j < block; ++j)
                {
                    row[j] += integrand(values, i, j, w);
                }
            }
        });
}

} // namespace quenta::fcm

namespace quenta::io
{

using MeshCouplingIntegrator = std::function<void(
    util::Triangle<3, double>, const fcm::GridGeometry<3>&, fcm::ActiveIndex<3>, const fcm::GridGeometry<3>&,
    fcm::ActiveIndex<3>, util::Span<double>, util::Span<double>)>;

// Every boundary condition of the model on an STL surface, a voxel region or an external region
// surface, in model order. Face conditions are strong and pass; a geometry path of another kind
// fails ("cannot apply weak constraint on geometry").
template <std::size_t D>
void weakly_constrain(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                      const fcm::MeshAssembly<D>& assembly, const fcm::BasisFunction& basis,
                      fcm::LocationMapView map, util::Span<const double> fixed_values, CrsSystemView target);

// Every interface coupling of the model, with β = 1e8 × the mean penalty scaling of the two
// domains' materials, for each listed field (an empty list couples nothing).
template <std::size_t D>
void weakly_couple(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                   const fcm::MeshAssembly<D>& assembly, const fcm::BasisFunction& basis,
                   fcm::LocationMapView map, util::Span<const double> fixed_values, CrsSystemView target);

// The penalty of the interface coupling between the two domains.
double coupling_penalty(const Model& model, std::uint64_t domain_1, std::uint64_t domain_2);

// Keeps references to the rule and both evaluators: they must outlive it.
template <std::size_t D>
MeshCouplingIntegrator make_mesh_coupling_integrator(double penalty, const fcm::TriangleQuadrature& rule,
                                                     fcm::BasisEvaluator& evaluator1,
                                                     fcm::BasisEvaluator& evaluator2, std::uint64_t field,
                                                     std::uint64_t num_fields);

} // namespace quenta::io
