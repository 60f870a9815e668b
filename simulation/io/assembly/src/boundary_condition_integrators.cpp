/*
 * Turns a volumetric boundary condition into a pair of cell integrators, the first for the element
 * matrix and the second for the element vector. One quadrature rule and one table of 1D basis
 * values per mesh feed both. Constant values are integrated ahead of time, one row per sub-cell,
 * while a formula is evaluated at the quadrature points during assembly. The variant overload
 * picks the concrete condition and passes the remaining arguments on unchanged.
 */
#include "quenta/io/boundary_condition_integrators.h"

#include "quenta/io/preintegration.h"
#include "quenta/util/logging.h"

namespace quenta::io
{

namespace
{

// The table is evaluated at this rule's own points, so the two must stay together: a table from
// another rule would have rows for different points.
struct MeshCellRule
{
    fcm::SplitQuadrature rule;
    fcm::BasisEval table;
};

MeshCellRule make_cell_rule(const Model& model, const fcm::SparseGridMesh<3>& mesh,
                        const fcm::BasisFunction& basis)
{
    fcm::SplitQuadrature rule = make_quadrature(model, mesh.grid().det_j());
    // Must come before the return, which moves the rule away while its points are still needed
    // here.
    fcm::BasisEval table = fcm::eval_basis_1d(model.discretization.p, rule.r(), basis);
    return {std::move(rule), std::move(table)};
}

std::array<std::uint64_t, 3> sub_cells(const fcm::SplitQuadrature& rule)
{
    // The same breaks apply to all three axes. With 4 breaks this is {4, 4, 4}, matching 64
    // preintegrated rows.
    return {rule.num_breaks(), rule.num_breaks(), rule.num_breaks()};
}

} // namespace

std::vector<double> preintegrate_constant_rhs(const fcm::SplitQuadrature& rule, const fcm::BasisEval& table,
                                              std::uint64_t component, std::uint64_t num_fields, double value)
{
    const std::uint64_t m1 = table.num_functions();
    // Tensor-product basis size per field: 3 functions per axis give n = 27, so component 2 starts
    // at column 54.
    const std::uint64_t n = m1 * m1 * m1;
    util::Matrix rows = fcm::allocate_preintegrated_rhs<3>(rule, table, num_fields);
    rule.for_each_subspan<3>(
        [&](const fcm::MultiIndex<3>& sub_cell)
        {
            const fcm::QuadratureSpan<3> span = rule.subspan<3>(sub_cell.index);
            fcm::for_each_multi_index<3>(
                m1,
                [&](const fcm::MultiIndex<3>& a)
                {
                    // Only the columns of the loaded component are written. The entry is
                    // accumulated over the points, so the rows must start at zero.
                    double& entry = rows(sub_cell.flat_index, component * n + a.flat_index);
                    fcm::for_each_product_point(
                        span,
                        [&](const fcm::MultiIndex<3>& q, const std::array<double, 3>&, double W)
                        {
                            // The 3D basis function is the product of three 1D values, one per
                            // axis, then scaled by the load and the point's weight.
                            entry += table.N(q.index[0])[a.index[0]] * table.N(q.index[1])[a.index[1]] *
                                     table.N(q.index[2])[a.index[2]] * value * W;
                        });
                });
        });
    return std::move(rows).vector();
}

template <std::size_t D>
std::pair<fcm::CellIntegrator, fcm::CellIntegrator>
make_boundary_condition_integrator(const Model& model, const NeumannValue& value, std::uint64_t component,
                                   std::uint64_t num_fields, const fcm::SparseGridMesh<D>& mesh,
                                   const fcm::BasisFunction& basis)
{
    // Guards the std::get<double> below, which would otherwise throw std::bad_variant_access
    // without this explanation.
    if (!std::holds_alternative<double>(value.value_per_unit_volume))
    {
        util::assertion_failed("std::holds_alternative<double>( neumann.value_per_unit_volume )",
                               "Boundary condition is implemented only for constant values");
    }
    const MeshCellRule cell = make_cell_rule(model, mesh, basis);
    auto rhs = preintegrate_constant_rhs(cell.rule, cell.table, component, num_fields,
                                         std::get<double>(value.value_per_unit_volume));
    // A prescribed load does not depend on the solution, so the matrix half of the pair adds
    // nothing.
    return {fcm::make_empty_integrator(),
            fcm::make_preintegrated_integrator(std::move(rhs), sub_cells(cell.rule), false)};
}

template <std::size_t D>
std::pair<fcm::CellIntegrator, fcm::CellIntegrator>
make_boundary_condition_integrator(const Model& model, const WeakDirichlet& value, std::uint64_t component,
                                   std::uint64_t num_fields, const fcm::SparseGridMesh<D>& mesh,
                                   const fcm::BasisFunction& basis)
{
    MeshCellRule cell = make_cell_rule(model, mesh, basis);
    const double P = value.penalty;
    // Penalty form: P times the mass matrix here and P times the prescribed value in the vector
    // pull the solution towards that value. Both sides must carry the same P.
    fcm::CellIntegrator matrix = fcm::make_preintegrated_integrator(
        preintegrate_mass<3>(cell.rule, cell.table, component, num_fields, P), sub_cells(cell.rule), false);
    // A constant value can be preintegrated; only a formula has to pay for evaluation at each
    // point.
    if (const double* g = std::get_if<double>(&value.value))
    {
        auto rhs = preintegrate_constant_rhs(cell.rule, cell.table, component, num_fields, *g * P);
        return {std::move(matrix),
                fcm::make_preintegrated_integrator(std::move(rhs), sub_cells(cell.rule), false)};
    }
    // Copied and then captured by value, because the integrator is used after this call and must
    // not refer to the condition.
    const auto f = std::get<1>(value.value);
    auto integrand = fcm::make_rhs_integrand(
        [f, P](const std::array<double, 3>& x)
        {
            // The formula takes a vector: one per thread, so no point allocates.
            thread_local std::vector<double> xyz(3);
            xyz.assign({x[0], x[1], x[2]});
            return f(xyz) * P;
        });
    // The rule and table can be moved only now, since the matrix above was built from them.
    return {std::move(matrix), fcm::make_rhs_integrator(std::move(cell.rule), std::move(cell.table),
                                                        component, std::move(integrand))};
}

template <std::size_t D>
std::pair<fcm::CellIntegrator, fcm::CellIntegrator>
make_boundary_condition_integrator(const Model& model, const StandardBoundaryCondition& value,
                                   std::uint64_t component, std::uint64_t num_fields,
                                   const fcm::SparseGridMesh<D>& mesh, const fcm::BasisFunction& basis)
{
    // Overload resolution on the held alternative selects the implementation, so a new alternative
    // of the variant needs its own overload.
    return std::visit(
        [&](const auto& standard) {
            return make_boundary_condition_integrator<D>(model, standard, component, num_fields, mesh, basis);
        },
        value);
}

// The templates are defined in this source file, so other translation units can link only to the
// instantiations listed here.
template std::pair<fcm::CellIntegrator, fcm::CellIntegrator>
make_boundary_condition_integrator<3>(const Model&, const StandardBoundaryCondition&, std::uint64_t,
                                      std::uint64_t, const fcm::SparseGridMesh<3>&,
                                      const fcm::BasisFunction&);
template std::pair<fcm::CellIntegrator, fcm::CellIntegrator>
make_boundary_condition_integrator<3>(const Model&, const NeumannValue&, std::uint64_t, std::uint64_t,
                                      const fcm::SparseGridMesh<3>&, const fcm::BasisFunction&);
template std::pair<fcm::CellIntegrator, fcm::CellIntegrator>
make_boundary_condition_integrator<3>(const Model&, const WeakDirichlet&, std::uint64_t, std::uint64_t,
                                      const fcm::SparseGridMesh<3>&, const fcm::BasisFunction&);

} // namespace quenta::io
