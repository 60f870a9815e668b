#pragma once

// The surface terms that tie an RBE2 surface to its reference point: over the triangles of the
// interface inside the domain, a penalty term ∫ β BᵀB dA or a symmetric Nitsche term between the
// displacement and the rigid motion of the reference point's six dofs. The pair matrix holds the
// element's dofs followed by the six reference dofs.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/quadrature.h"
#include "quenta/fcm/rbe2.h"
#include "quenta/io/boundary_geometry.h"
#include "quenta/io/model.h"
#include "quenta/io/surface_integrators.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quenta::fcm
{

// For each point of the rule on the triangle: the shape functions there, the integrand's point
// evaluation, then integrand(i, j) added to every entry of the square element matrix.
template <typename Integrand>
void matrixwise_lhs_rhs(const util::Triangle<3, double>& triangle, const TriangleQuadrature& rule,
                        const GridGeometry<3>& grid, const std::array<std::uint64_t, 3>& cell,
                        BasisEvaluator& evaluator, Integrand& integrand, util::Span<double> matrix)
{
    std::uint64_t size = 0;
    while (size * size < matrix.size())
    {
        ++size;
    }
    for_each_quadrature_point(triangle, rule,
                              [&](const std::array<double, 2>&, const std::array<double, 3>& x,
                                  const std::array<double, 3>& normal, double w)
                              {
                                  const std::array<double, 3> rst = grid.rst(cell, x);
                                  const TensorBasisEval& N = detail::surface_basis(evaluator, grid, cell, x);
                                  integrand.eval_point(N, rst, x, normal, w);
                                  for (std::uint64_t i = 0; i < size; ++i)
                                  {
                                      double* row = matrix.begin() + i * size;
                                      for (std::uint64_t j = 0; j < size; ++j)
                                      {
                                          row[j] += integrand(i, j);
                                      }
                                  }
                              });
}

} // namespace quenta::fcm

namespace quenta::io
{

fcm::CoordinateSystem to_fcm(const CoordinateSystem& system);

// A triangle integrator running a fresh copy of the integrand per triangle. Keeps references to
// the rule and the evaluator: both must outlive it.
template <typename Integrand>
fcm::TriangleIntegrator make_matrixwise_integrator(const fcm::TriangleQuadrature& rule,
                                                   fcm::BasisEvaluator& evaluator, Integrand integrand)
{
    return [&rule, &evaluator, integrand = std::move(integrand)](
               util::Triangle<3, double> triangle, const fcm::GridGeometry<3>& grid, fcm::ActiveIndex<3> cell,
               util::Span<double> matrix, util::Span<double>)
    {
        Integrand local = integrand;
        fcm::matrixwise_lhs_rhs(triangle, rule, grid, cell.cell, evaluator, local, matrix);
    };
}

template <std::size_t D>
fcm::TriangleIntegrator make_rbe2_constrain_integrator(const fcm::TriangleQuadrature& rule,
                                                       fcm::BasisEvaluator& evaluator, Rbe2Definition rbe2,
                                                       double penalty);

template <std::size_t D>
fcm::TriangleIntegrator
make_nitsche_rbe2_constrain_integrator(const fcm::TriangleQuadrature& rule, fcm::BasisEvaluator& evaluator,
                                       Rbe2Definition rbe2, fcm::MaterialCallback elasticity,
                                       double stabilization);

// Every RBE2 definition k of the model, on ids b + 6k … b + 6k + 5 of the RBE2 block.
template <std::size_t D>
void weakly_couple_rbe2(const Model& model, const fcm::MeshAssembly<D>& assembly,
                        const fcm::BasisFunction& basis, fcm::LocationMapView rbe2_map,
                        fcm::LocationMapView solids_map, util::Span<const double> fixed_values,
                        CrsSystemView target);

} // namespace quenta::io
