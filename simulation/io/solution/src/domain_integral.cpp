/*
 * Integrates a result field over the material of every domain and sums the contributions into one
 * vector. The Solution method hands its members and model to the free function. That function
 * preintegrates the field's operator per domain, applies it to the dof coefficients and
 * accumulates the result over the elements.
 */
#include "quenta/io/domain_integral.h"

#include "quenta/fcm/element_operators.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/voxel_operators.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/preintegration.h"

namespace quenta::io
{
namespace
{

// For these fields the voxel's value enters the integral as a factor; the others are integrated
// without it.
bool weighted_by_voxel_value(Field field)
{
    return field == Field::HEAT_FLUX || field == Field::STRESS || field == Field::ENERGY_DENSITY;
}

} // namespace

template <std::size_t D>
void compute_domain_integral(Field field, const Model& model, const SolutionMembers<D>& members,
                             std::vector<double>& result)
{
    const fcm::BasisEvaluator evaluator = fcm::point_basis_evaluator(model.discretization.p, 3, members.basis);
    const util::Span<const double> coefficients(members.dofs.data(), members.dofs.size());
    fcm::for_each_domain(
        members.voxelizations, members.mesh_assembly, members.location_map.solids_map(),
        [&](std::uint64_t i, const util::VoxelDomain<3>& domain, const fcm::SparseGridMesh<3>& mesh,
            fcm::LocationMapView view)
        {
            // Depends on the Jacobian determinant of this domain's mesh, so it cannot be shared
            // between domains.
            const fcm::SplitQuadrature quadrature = make_quadrature(model, mesh.grid().det_j());
            util::Tensor3D operators = preintegrate_field_operator<3>(field, model.domains.at(i).material,
                                                                      quadrature, evaluator, mesh.grid().jacobian());
            // Only a view: operators must stay alive until the accumulation below is done.
            const util::Span<double> blocks = operators.span();
            const fcm::ElementMatrixEvaluator element_operator = fcm::make_preintegrated_matrix_evaluator(
                mesh.sparsity(), domain, model.discretization.n_voxels,
                util::Span<const double>(blocks.data(), blocks.size()), operators.num_rows(), operators.num_cols(),
                weighted_by_voxel_value(field));
            // Energy is quadratic in the coefficients, so they are applied on both sides of the
            // operator; the other fields are linear and need them once.
            const fcm::ElementMatrixEvaluator applied =
                field == Field::ENERGY_DENSITY
                    ? fcm::make_applied_bilinear_form_evaluator(element_operator, view, coefficients)
                    : fcm::make_applied_operator_evaluator(element_operator, view, coefficients);
            // Only new entries become zero. The first domain sizes the vector, and later ones of
            // the same size keep the sum so far: 2 from one domain and 3 from the next give 5.
            // Entries a caller passes in are added to as well.
            result.resize(applied.num_rows() * applied.num_cols(), 0.0);
            fcm::accumulate_matrices(applied, mesh.sparsity().num_elements(),
                                     util::Span<double>(result.data(), result.size()));
        });
}

template void compute_domain_integral<3>(Field, const Model&, const SolutionMembers<3>&, std::vector<double>&);

template <std::size_t D> std::vector<double> Solution<D>::compute_domain_integral(Field field) const
{
    std::vector<double> result;
    // The io:: is needed, since the bare name would find this member function and hide the free
    // one.
    io::compute_domain_integral<D>(field, model, data, result);
    return result;
}

template std::vector<double> Solution<3>::compute_domain_integral(Field) const;

} // namespace quenta::io
