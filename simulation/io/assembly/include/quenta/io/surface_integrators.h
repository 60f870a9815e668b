#pragma once

// Boundary conditions on triangle surfaces, integrated triangle by triangle: the quadrature-point
// loop over a triangle, the surface integrands of the two standard values and the triangle
// integrators that add a triangle's contribution to a dense element matrix and right-hand side.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/quadrature.h"
#include "quenta/io/standard_boundary_condition.h"
#include "quenta/util/array_math.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/logging.h"
#include "quenta/util/span.h"
#include "quenta/util/text.h"
#include "quenta/util/triangles.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

namespace quenta::fcm
{

// Triangle (global vertices), element grid, the active cell holding the triangle, element matrix,
// element right-hand side. Integrators add; the caller zeroes both spans.
using TriangleIntegrator = std::function<void(util::Triangle<3, double>, const GridGeometry<3>&,
                                              ActiveIndex<3>, util::Span<double>, util::Span<double>)>;

// callback(local (ξ, η), global point, unit normal, weight) for every point of the rule on the
// triangle; the weights sum to the triangle's area, the normal follows the vertex order.
template <typename F>
void for_each_quadrature_point(util::Triangle<3, double> triangle, const TriangleQuadrature& rule,
                               F&& callback)
{
    const auto& A = triangle.vertex0();
    const auto& B = triangle.vertex1();
    const auto& C = triangle.vertex2();
    std::array<double, 3> AB;
    std::array<double, 3> AC;
    for (std::size_t d = 0; d < 3; ++d)
    {
        AB[d] = B[d] - A[d];
        AC[d] = C[d] - A[d];
    }
    const std::array<double, 3> m = util::cross(AB, AC);
    const double det_j = util::norm(m);
    if (!(det_j > 1e-12))
    {
        util::assertion_failed("det_j > 1e-12", "triangle with vertices\n V1 : " + util::to_log_str(A) +
                                                    "\n V2 : " + util::to_log_str(B) +
                                                    "\n V3 : " + util::to_log_str(C) + "\n has zero area");
    }
    const std::array<double, 3> normal{m[0] / det_j, m[1] / det_j, m[2] / det_j};
    for (std::uint64_t q = 0; q < rule.size(); ++q)
    {
        const double xi = rule.r(q);
        const double eta = rule.s(q);
        std::array<double, 3> x;
        for (std::size_t d = 0; d < 3; ++d)
        {
            x[d] = A[d] + xi * AB[d] + eta * AC[d];
        }
        callback(std::array<double, 2>{xi, eta}, x, normal, rule.w(q) * det_j);
    }
}

// W · N_i · f(x).
template <std::size_t D, typename F> auto make_rhs_surface_integrand(F f)
{
    return [f = std::move(f)](std::uint64_t i, const TensorBasisEval& N, const std::array<double, D>& x,
                              const std::array<double, D>&, double W) { return W * N.N(0)[i] * f(x); };
}

// N_i · N_j · W · P(x).
template <std::size_t D, typename F> auto make_mass_surface_integrand(F penalty)
{
    return [penalty = std::move(penalty)](const TensorBasisEval& N, std::uint64_t i, std::uint64_t j,
                                          const std::array<double, D>& x, const std::array<double, D>&,
                                          double W) { return N.N(0)[i] * N.N(0)[j] * W * penalty(x); };
}

namespace detail
{

inline const TensorBasisEval& surface_basis(BasisEvaluator& evaluator, const GridGeometry<3>& grid,
                                            const std::array<std::uint64_t, 3>& cell,
                                            const std::array<double, 3>& x)
{
    return evaluator.tensor_eval<3>(grid.rst(cell, x), util::invert<3>(grid.jacobian()));
}

} // namespace detail

// The right-hand-side integrand over the triangle into entries c·n + i.
template <typename RhsIntegrand>
void rhs(const util::Triangle<3, double>& triangle, const TriangleQuadrature& rule,
         const std::array<std::uint64_t, 3>& cell, BasisEvaluator& evaluator, const GridGeometry<3>& grid,
         std::uint64_t component, RhsIntegrand& integrand, util::Span<double> target)
{
    for_each_quadrature_point(triangle, rule,
                              [&](const std::array<double, 2>&, const std::array<double, 3>& x,
                                  const std::array<double, 3>& normal, double W)
                              {
                                  const TensorBasisEval& N = detail::surface_basis(evaluator, grid, cell, x);
                                  const std::uint64_t n = N.num_functions();
                                  for (std::uint64_t a = 0; a < n; ++a)
                                  {
                                      target[component * n + a] += integrand(a, N, x, normal, W);
                                  }
                              });
}

// Both integrands over the triangle: the mass into the (c, c) block of the nf·n square matrix,
// the right-hand side into entries c·n + i.
template <typename MassIntegrand, typename RhsIntegrand>
void dense_lhs_rhs(const util::Triangle<3, double>& triangle, const TriangleQuadrature& rule,
                   const GridGeometry<3>& grid, const std::array<std::uint64_t, 3>& cell,
                   BasisEvaluator& evaluator, std::uint64_t component, std::uint64_t num_fields,
                   MassIntegrand& mass, RhsIntegrand& rhs_integrand, util::Span<double> matrix,
                   util::Span<double> target)
{
    for_each_quadrature_point(triangle, rule,
                              [&](const std::array<double, 2>&, const std::array<double, 3>& x,
                                  const std::array<double, 3>& normal, double W)
                              {
                                  const TensorBasisEval& N = detail::surface_basis(evaluator, grid, cell, x);
                                  const std::uint64_t n = N.num_functions();
                                  const std::uint64_t size = num_fields * n;
                                  for (std::uint64_t a = 0; a < n; ++a)
                                  {
                                      double* row =
                                          matrix.begin() + (component * n + a) * size + component * n;
                                      for (std::uint64_t b = 0; b < n; ++b)
                                      {
                                          row[b] += mass(N, b, a, x, normal, W);
                                      }
                                      target[component * n + a] += rhs_integrand(a, N, x, normal, W);
                                  }
                              });
}

// A triangle integrator over one right-hand-side integrand, or over a mass and a right-hand-side
// integrand. Keeps references to the rule and the evaluator: both must outlive it.
template <typename RhsIntegrand>
TriangleIntegrator make_integrator(const TriangleQuadrature& rule, BasisEvaluator& evaluator,
                                   std::uint64_t component, RhsIntegrand integrand)
{
    return [&rule, &evaluator, component, integrand = std::move(integrand)](
               util::Triangle<3, double> triangle, const GridGeometry<3>& grid, ActiveIndex<3> cell,
               util::Span<double>, util::Span<double> target) mutable
    { rhs(triangle, rule, cell.cell, evaluator, grid, component, integrand, target); };
}

template <typename MassIntegrand, typename RhsIntegrand>
TriangleIntegrator make_integrator(const TriangleQuadrature& rule, BasisEvaluator& evaluator,
                                   std::uint64_t component, std::uint64_t num_fields, MassIntegrand mass,
                                   RhsIntegrand integrand)
{
    return [&rule, &evaluator, component, num_fields, mass = std::move(mass),
            integrand = std::move(integrand)](util::Triangle<3, double> triangle, const GridGeometry<3>& grid,
                                              ActiveIndex<3> cell, util::Span<double> matrix,
                                              util::Span<double> target) mutable
    {
        dense_lhs_rhs(triangle, rule, grid, cell.cell, evaluator, component, num_fields, mass, integrand,
                      matrix, target);
    };
}

} // namespace quenta::fcm

namespace quenta::io
{

// Checks component < num_fields, then dispatches on the standard value.
template <std::size_t D>
fcm::TriangleIntegrator
make_triangle_integrator(const StandardBoundaryCondition& value, const fcm::TriangleQuadrature& rule,
                         fcm::BasisEvaluator& evaluator, std::uint64_t component, std::uint64_t num_fields);

// Adds W·N_a·v (v constant or the formula at the point) to the right-hand side only.
template <std::size_t D>
fcm::TriangleIntegrator make_integrator(const NeumannValue& value, const fcm::TriangleQuadrature& rule,
                                        fcm::BasisEvaluator& evaluator, std::uint64_t component);

// Adds the penalty mass N_a·N_b·W·P to the (c, c) block and W·N_a·P·g to the right-hand side.
template <std::size_t D>
fcm::TriangleIntegrator make_integrator(WeakDirichlet value, const fcm::TriangleQuadrature& rule,
                                        fcm::BasisEvaluator& evaluator, std::uint64_t component,
                                        std::uint64_t num_fields);

} // namespace quenta::io
