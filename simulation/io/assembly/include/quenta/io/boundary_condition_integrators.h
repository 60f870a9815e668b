#pragma once

// Cell integrators of boundary conditions on voxel regions: the Neumann value is a load per unit
// volume, the weak Dirichlet value a penalty over the region's volume. Constant values are
// integrated once per voxel position inside a cell; formulas are evaluated at run time at the
// quadrature points of the inside voxels.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/quadrature.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/fcm/voxel_operators.h"
#include "quenta/io/integration_loops.h"
#include "quenta/io/model.h"
#include "quenta/io/standard_boundary_condition.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quenta::fcm
{

// The run-time integrand of a right-hand side: f(x)·N_ax·N_ay·N_az·W.
template <typename F> auto make_rhs_integrand(F f)
{
    return [f = std::move(f)](const std::array<double, 3>& x, double Nx, double Ny, double Nz, double W)
    { return f(x) * Nx * Ny * Nz * W; };
}

// Adds, for the active cell, the integrand over the inside voxels into entries c·n + a. Holds
// copies of the rule, the table and the integrand.
template <typename Integrand>
CellIntegrator make_rhs_integrator(SplitQuadrature rule, BasisEval table, std::uint64_t component,
                                   Integrand integrand)
{
    return [rule = std::move(rule), table = std::move(table), component, integrand = std::move(integrand)](
               const util::VoxelDomain<3>& domain, const SparseGridMesh<3>& mesh, std::uint64_t element,
               util::Span<double> target)
    {
        const std::array<std::uint64_t, 3> cell = mesh.sparsity().cell_multi_index(element);
        const std::uint64_t s = rule.num_breaks();
        const std::array<std::uint64_t, 3> voxels{s, s, s};
        const std::uint64_t m1 = table.num_functions();
        const std::uint64_t n = m1 * m1 * m1;
        const auto& r = rule.r();
        const auto& w = rule.w();
        const double scale = rule.det_j();
        rule.for_each_subspan<3>(
            [&](const MultiIndex<3>& sub_cell)
            {
                if (!domain.inside(to_voxel_domain_ijk(cell, voxels, sub_cell.index)))
                {
                    return;
                }
                const QuadratureSpan<3> span = rule.subspan<3>(sub_cell.index);
                for_each_multi_index<3>(
                    m1,
                    [&](const MultiIndex<3>& a)
                    {
                        double& entry = target[component * n + a.flat_index];
                        for_each_multi_index<3>(
                            span.ranges,
                            [&](const MultiIndex<3>& q)
                            {
                                const std::array<double, 3> local{r[q.index[0]], r[q.index[1]],
                                                                  r[q.index[2]]};
                                const std::array<double, 3> x = mesh.grid().xyz(cell, local);
                                const double W = w[q.index[0]] * w[q.index[1]] * w[q.index[2]] * scale;
                                entry += integrand(x, table.N(q.index[0])[a.index[0]],
                                                   table.N(q.index[1])[a.index[1]],
                                                   table.N(q.index[2])[a.index[2]], W);
                            });
                    });
            });
    };
}

} // namespace quenta::fcm

namespace quenta::io
{

// (element-matrix integrator, right-hand-side integrator) of a boundary condition on a voxel
// region for component c of nf fields. Neumann values must be constants.
template <std::size_t D>
std::pair<fcm::CellIntegrator, fcm::CellIntegrator>
make_boundary_condition_integrator(const Model& model, const StandardBoundaryCondition& value,
                                   std::uint64_t component, std::uint64_t num_fields,
                                   const fcm::SparseGridMesh<D>& mesh, const fcm::BasisFunction& basis);
template <std::size_t D>
std::pair<fcm::CellIntegrator, fcm::CellIntegrator>
make_boundary_condition_integrator(const Model& model, const NeumannValue& value, std::uint64_t component,
                                   std::uint64_t num_fields, const fcm::SparseGridMesh<D>& mesh,
                                   const fcm::BasisFunction& basis);
template <std::size_t D>
std::pair<fcm::CellIntegrator, fcm::CellIntegrator>
make_boundary_condition_integrator(const Model& model, const WeakDirichlet& value, std::uint64_t component,
                                   std::uint64_t num_fields, const fcm::SparseGridMesh<D>& mesh,
                                   const fcm::BasisFunction& basis);

// s³ rows (sub-cells) of nf·n columns: Σ N_ax·N_ay·N_az·v·W over each sub-cell's points in the
// columns of component c.
std::vector<double> preintegrate_constant_rhs(const fcm::SplitQuadrature& rule, const fcm::BasisEval& table,
                                              std::uint64_t component, std::uint64_t num_fields,
                                              double value);

} // namespace quenta::io
