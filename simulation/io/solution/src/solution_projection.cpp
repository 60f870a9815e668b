/*
 * Turns the solved coefficients into a projected field of R values on its own location map. Each
 * grid of the assembly is handled in turn: its material law is preintegrated, the resulting
 * operator is applied to the coefficients of its elements, and the results land in one stretch of
 * two arrays shared by all grids. After the last grid, the element values and volumes are averaged
 * together, so the elements in solids must follow the order of the grids.
 */
#include "quenta/io/solution_projection.h"

#include "quenta/fcm/element_operators.h"
#include "quenta/fcm/node_numbering.h"
#include "quenta/fcm/stress_average.h"
#include "quenta/fcm/voxel_operators.h"
#include "quenta/io/material_laws.h"
#include "quenta/io/preintegration.h"
#include "quenta/util/logging.h"

namespace quenta::io
{

template <std::size_t D>
std::tuple<std::vector<double>, fcm::LocationMap, std::size_t>
project_solution(const Model& model, const std::vector<double>& dofs, const fcm::MeshAssembly<D>& assembly,
                 const fcm::LocationMapView& solids, const fcm::MatchingVoxelizations& voxelizations,
                 const fcm::BasisFunction& basis)
{
    const std::uint64_t p = model.discretization.p;
    // The first domain fixes R for the whole projection, and at() throws when the model has no
    // domains.
    const std::uint64_t R = constitutive_operator_rows(model.domains.at(0).material, 3);
    fcm::LocationMap projection = fcm::make_location_map<3>(assembly, p, R);
    const std::uint64_t num_elements = solids.num_elements();
    std::vector<double> element_values(R * num_elements, 0.0);
    std::vector<double> element_volumes(num_elements, 0.0);
    const std::uint64_t columns = solids.num_element_ids() * solids.num_fields();
    // The whole vector is needed, prescribed values included: the pipeline passes all num_ids
    // entries, not just the num_dofs unknowns.
    const util::Span<const double> coefficients(dofs.data(), dofs.size());
    std::uint64_t offset = 0;
    for (std::uint64_t i = 0; i < assembly.num_grids(); ++i)
    {
        const fcm::SparseGridMesh<3>& mesh = assembly.domain(i);
        const util::VoxelDomain<3>& domain = voxelizations.domain(i);
        const Material& material = model.domains.at(i).material;
        // The element values are stored with a fixed stride of R, so a domain with another row
        // count would not fit the layout.
        if (constitutive_operator_rows(material, 3) != R)
        {
            util::assertion_failed("constitutive_operator_rows( material, D ) == proj_num_fields",
                                   "materials have mismatching fields. Solution cannot be projected.");
        }
        const fcm::SplitQuadrature quadrature = make_quadrature(model, mesh.grid().det_j());
        fcm::BasisEvaluator evaluator = fcm::point_basis_evaluator(p, 3, basis);
        const std::vector<double> operators =
            preintegrate_constitutive_law<3>(quadrature, evaluator, mesh.grid().jacobian(), material);
        const std::uint64_t count = mesh.sparsity().num_elements();
        const fcm::LocationMapView part = solids.subview(offset, count);
        const fcm::ElementMatrixEvaluator element_operator = fcm::make_preintegrated_matrix_evaluator(
            mesh.sparsity(), domain, model.discretization.n_voxels, operators, R, columns, true);
        const fcm::ElementMatrixEvaluator applied =
            fcm::make_applied_operator_evaluator(element_operator, part, coefficients);
        // With R = 6, offset = 100 and count = 50 this fills entries 600 to 899, while the volumes
        // below fill 100 to 149.
        fcm::store_matrices(applied, count,
                            util::Span<double>(element_values.data() + offset * R, count * R));
        fcm::get_element_volumes(domain, model.discretization.n_voxels, mesh.sparsity(),
                                 util::Span<double>(element_volumes.data() + offset, count));
        // The next grid starts where this one ended; the subview and both target spans depend on
        // this running sum.
        offset += count;
    }
    std::vector<double> values =
        fcm::element_stress_average(element_values, element_volumes, projection.view(), p);
    return {std::move(values), std::move(projection), p};
}

// The template body is in this source file, so D = 3 is the case other sources can link against.
template std::tuple<std::vector<double>, fcm::LocationMap, std::size_t>
project_solution<3>(const Model&, const std::vector<double>&, const fcm::MeshAssembly<3>&,
                    const fcm::LocationMapView&, const fcm::MatchingVoxelizations&,
                    const fcm::BasisFunction&);

} // namespace quenta::io
