/*
 * Applies boundary conditions and domain couplings weakly, as terms for the system behind the
 * target view rather than by eliminating unknowns. One entry point walks the model's boundary
 * conditions and sends each to a handler chosen by its kind of geometry. The other walks the
 * couplings, reads the interface triangles, derives a penalty from the two materials and runs one
 * integration pass per coupled field. Both take the same assembly, location map, fixed values and
 * target, and build their basis evaluators once per call for reuse across the loop.
 */
#include "quenta/io/weak_constraints.h"

#include "quenta/io/material_laws.h"
#include "quenta/io/named_location_map.h"
#include "quenta/util/logging.h"

#include <memory>
#include <vector>

namespace quenta::io
{
namespace
{

// Multiplies the mean material scaling of two coupled domains, so the penalty follows the
// stiffness of the materials instead of being one fixed number.
constexpr double coupling_penalty_base = 1.0e8;

} // namespace

template <std::size_t D>
void weakly_constrain(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                      const fcm::MeshAssembly<D>& assembly, const fcm::BasisFunction& basis,
                      fcm::LocationMapView map, util::Span<const double> fixed_values, CrsSystemView target)
{
    // Built once, outside the loop, and used by the STL branch; the voxel and external region
    // branches are given the basis itself.
    fcm::BasisEvaluator evaluator = fcm::point_basis_evaluator(model.discretization.p, 3, basis);
    for (const BoundaryCondition& condition : model.boundary_conditions)
    {
        switch (boundary_geometry_kind(condition.geometry))
        {
        case BoundaryGeometryKind::StlSurface:
            handle_stl_boundary_condition<3>(condition, model, voxelizations, assembly, evaluator, map,
                                             fixed_values, target);
            break;
        case BoundaryGeometryKind::VoxelRegion:
            handle_voxel_boundary_condition<3>(condition, model, voxelizations, assembly, basis, map,
                                               fixed_values, target);
            break;
        case BoundaryGeometryKind::ExternalRegion:
            // std::get throws std::bad_variant_access unless the geometry holds an
            // ExternalRegionSurface, so the kind reported above must agree with the alternative
            // held.
            handle_external_region_boundary_condition<3>(
                condition, std::get<ExternalRegionSurface>(condition.geometry), model, voxelizations,
                assembly, basis, map, fixed_values, target);
            break;
        // A face condition adds nothing to the target in this pass.
        case BoundaryGeometryKind::Face:
            break;
        case BoundaryGeometryKind::Unknown:
            // Passing over it would drop the load or constraint while the solve succeeds.
            util::assertion_failed("is_stl( path ) or is_nifti( path ) or is_qzd_file( path )",
                                   "cannot apply weak constraint on geometry \"" +
                                       get_bc_id(condition.geometry) + "\"");
        }
    }
}

// The template bodies live in this source file, so other translation units can link only against
// the dimension instantiated here. The helpers inside are called with 3 as well.
template void weakly_constrain<3>(const Model&, const fcm::MatchingVoxelizations&,
                                  const fcm::MeshAssembly<3>&, const fcm::BasisFunction&,
                                  fcm::LocationMapView, util::Span<const double>, CrsSystemView);

// The plain mean keeps the result independent of the order of the domains: scalings of 2 and 4
// give 3, hence a penalty of 3.0e8. An index past the last domain throws std::out_of_range.
double coupling_penalty(const Model& model, std::uint64_t domain_1, std::uint64_t domain_2)
{
    const double s1 = penalty_scaling(model.domains.at(domain_1).material);
    const double s2 = penalty_scaling(model.domains.at(domain_2).material);
    return (s1 + s2) / 2.0 * coupling_penalty_base;
}

// The returned callable keeps references to the rule and both evaluators, so these must outlive it
// and every copy of it; the penalty integrand and field numbers are held by value.
template <std::size_t D>
MeshCouplingIntegrator make_mesh_coupling_integrator(double penalty, const fcm::TriangleQuadrature& rule,
                                                     fcm::BasisEvaluator& evaluator1,
                                                     fcm::BasisEvaluator& evaluator2, std::uint64_t field,
                                                     std::uint64_t num_fields)
{
    // Field indices count from zero: with three fields, 0 to 2 pass and 3 is reported.
    if (!(field < num_fields))
    {
        util::assertion_failed("field < num_fields", "coupled field " + std::to_string(field) +
                                                         " is not below the number of fields " +
                                                         std::to_string(num_fields));
    }
    auto integrand = fcm::make_penalty_coupling_surface_integrand<D>(penalty);
    // Scratch storage kept between calls so that it need not be allocated per triangle. Copies of
    // the callable share this one buffer, so they must not run at the same time.
    auto jump = std::make_shared<std::vector<double>>();
    // The last span is left unnamed because this integrand fills only the matrix and leaves the
    // right-hand side contribution untouched.
    return [&rule, &evaluator1, &evaluator2, field, num_fields, integrand,
            jump](util::Triangle<3, double> triangle, const fcm::GridGeometry<3>& grid1,
                  fcm::ActiveIndex<3> cell1, const fcm::GridGeometry<3>& grid2, fcm::ActiveIndex<3> cell2,
                  util::Span<double> matrix, util::Span<double>) mutable
    {
        fcm::dense_coupling_lhs<D>(triangle, rule, grid1, cell1, evaluator1, grid2, cell2, evaluator2, field,
                                   num_fields, integrand, *jump, matrix);
    };
}

template MeshCouplingIntegrator make_mesh_coupling_integrator<3>(double, const fcm::TriangleQuadrature&,
                                                                 fcm::BasisEvaluator&, fcm::BasisEvaluator&,
                                                                 std::uint64_t, std::uint64_t);

template <std::size_t D>
void weakly_couple(const Model& model, const fcm::MatchingVoxelizations& voxelizations,
                   const fcm::MeshAssembly<D>& assembly, const fcm::BasisFunction& basis,
                   fcm::LocationMapView map, util::Span<const double> fixed_values, CrsSystemView target)
{
    // One evaluator per side, as each triangle is evaluated in a cell of the first mesh and a cell
    // of the second within the same call.
    fcm::BasisEvaluator evaluator1 = fcm::point_basis_evaluator(model.discretization.p, 3, basis);
    fcm::BasisEvaluator evaluator2 = fcm::point_basis_evaluator(model.discretization.p, 3, basis);
    for (const CouplingDefinition& coupling : model.couplings)
    {
        const util::Triangles<3> triangles =
            read_grid_triangles(coupling.interface_path, voxelizations.grid());
        // The argument grows with the polynomial degree, for example 8 for p = 2. The rule is a
        // local of the loop body because the integrators below refer to it.
        const fcm::TriangleQuadrature rule = fcm::make_triangle_quadrature(4 * model.discretization.p);
        // The same index selects the material in the model and the mesh in the assembly, so both
        // must list the domains in the same order.
        const std::uint64_t first = get_domain_index(model, coupling.domain_1);
        const std::uint64_t second = get_domain_index(model, coupling.domain_2);
        const fcm::SparseGridMesh<3>& mesh1 = assembly.domain(first);
        const fcm::SparseGridMesh<3>& mesh2 = assembly.domain(second);
        const double penalty = coupling_penalty(model, first, second);
        // Each field is coupled only with itself, in its own pass over all the triangles: fields 0
        // and 2 give two passes with the same penalty.
        for (const std::uint8_t field : coupling.fields)
        {
            const MeshCouplingIntegrator integrator = make_mesh_coupling_integrator<3>(
                penalty, rule, evaluator1, evaluator2, field, map.num_fields());
            fcm::couple_meshes<3>(triangles, mesh1, mesh2, map, model.discretization.p, fixed_values, target,
                                  fcm::MeshCouplingIntegrand<3>(integrator));
        }
    }
}

template void weakly_couple<3>(const Model&, const fcm::MatchingVoxelizations&, const fcm::MeshAssembly<3>&,
                               const fcm::BasisFunction&, fcm::LocationMapView, util::Span<const double>,
                               CrsSystemView);

} // namespace quenta::io
