/*
 * Assembles boundary conditions given on triangle surfaces, voxel regions or the faces around an
 * external cavity into the global sparse system. Geometry is first classified, and
 * refine_boundary, which alone changes the voxelizations, refines them along surfaces and
 * interfaces. The surface and voxel handlers split their geometry among the domains and measure
 * all of it before building any integrator, because a total value is spread over the whole. The
 * external region handler flood-fills from a seed point and loads the solid faces it meets in
 * OpenMP tasks, which share one context and one failure record.
 */
#include "quenta/io/boundary_geometry.h"

#include "quenta/fcm/quadrature.h"
#include "quenta/fcm/surface_integration.h"
#include "quenta/io/boundary_condition_integrators.h"
#include "quenta/io/domain_voxelization.h"
#include "quenta/io/geometry_reference.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/standard_boundary_condition.h"
#include "quenta/io/surface_integrators.h"
#include "quenta/util/logging.h"
#include "quenta/util/nifti.h"
#include "quenta/util/qzd.h"
#include "quenta/util/stl.h"
#include "quenta/util/subgrid.h"
#include "quenta/util/text.h"
#include "quenta/util/timer.h"

#include <omp.h>

#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace quenta::io
{
namespace
{

// Surface decomposition check, in percent of the surface's area.
constexpr double area_warning_threshold = 2.220446049250313e-14;
// Half a percent: of a total area of 200, pieces adding up to 199.2 pass (0.4%) and 198.9 fail
// (0.55%).
constexpr double area_error_threshold = 0.5;

// The surface handler and the voxel handler pass different bases to
// make_standard_boundary_condition, together with the material of the domain being assembled.
constexpr double stl_penalty_base = 1.0e6;
constexpr double voxel_penalty_base = 1.0e8;

// Callers pass a subdomain index, so model.domains must be in the same order as the voxelizations
// and the mesh assembly. The reference points into the model.
const Material& material_of(const Model& model, std::uint64_t domain)
{
    return model.domains.at(domain).material;
}

// The first domain holding the point, if any.
std::optional<std::uint64_t> first_domain_holding(const fcm::MatchingVoxelizations& voxelizations,
                                                  const std::array<double, 3>& x)
{
    // Ascending order settles ownership where domains overlap: a point in domains 1 and 2 yields
    // 1. The voxel handler relies on this being the same answer whichever domain asks.
    for (std::uint64_t d = 0; d < voxelizations.num_subdomains(); ++d)
    {
        if (voxelizations.domain(d).inside(x))
        {
            return d;
        }
    }
    return std::nullopt;
}

// The triangles of a surface, refined into the domains; a far point becomes the far-point message.
void refine_surface(const std::string& path, const fcm::MatchingVoxelizations& voxelizations,
                    const std::function<void(const util::Triangles<3>&)>& refine)
{
    // Read outside the try block, so that only the refinement itself is covered by the far-point
    // translation.
    const util::Triangles<3> triangles = read_grid_triangles(path, voxelizations.grid());
    try
    {
        refine(triangles);
    }
    catch (const fcm::PointFarFromDomain<3>& far)
    {
        log<3>(far, path);
    }
}

// Keeps the first exception of the tasks; the others skip their work once one is raised.
class TaskFailure
{
public:
    // Relaxed order is enough because this is only a hint to skip work: a thread that still sees
    // false merely computes one more face.
    bool raised() const { return raised_.load(std::memory_order_relaxed); }
    void capture()
    {
        bool expected = false;
        // The exchange succeeds for exactly one thread, so exception_ has a single writer and
        // later failures are dropped.
        if (raised_.compare_exchange_strong(expected, true))
        {
            // Yields the exception being handled, so capture must be called from inside a catch
            // block.
            exception_ = std::current_exception();
        }
    }
    void rethrow() const
    {
        // The flag is set before the pointer is stored, so call this only once the tasks have
        // finished, as after the end of the parallel region.
        if (raised_.load())
        {
            std::rethrow_exception(exception_);
        }
    }

private:
    std::atomic<bool> raised_{false};
    std::exception_ptr exception_;
};

// Pressure pushes into the solid: against the outward normal of the solid's face.
double orientation_sign(util::CellFace face)
{
    // The sign applies along the face's axis. A pressure of 5 on a PositiveX face acts as -5 in x,
    // and on a NegativeX face as +5.
    switch (face)
    {
    case util::CellFace::PositiveX:
    case util::CellFace::PositiveY:
    case util::CellFace::PositiveZ:
        return -1.0;
    case util::CellFace::NegativeX:
    case util::CellFace::NegativeY:
    case util::CellFace::NegativeZ:
        return 1.0;
    }
    throw std::runtime_error("invalid face encountered");
}

// What the face tasks of an external region share.
struct FaceLoadContext
{
    // The references and views own nothing, so what they refer to must live until the last task
    // has ended.
    const fcm::SparseGridMesh<3>& mesh;
    // Voxels per mesh cell along each axis, used to split a voxel index into a cell and a position
    // within it.
    const std::array<std::uint64_t, 3>& n_voxels;
    const std::function<double(util::CellFace)>& face_load;
    const VoxelSurfacePreintegration& preintegration;
    fcm::LocationMapView map;
    util::Span<const double> fixed_values;
    CrsSystemView target;
    // Length of the element vector over all fields. With 3 fields of 27 functions n is 81 and
    // per_field is 27.
    std::uint64_t n;
    std::uint64_t per_field;
    // Held by reference, so a task that sees the context as const can still record its failure.
    TaskFailure& failure;
};

// The load of one solid voxel face, added into the system; runs as a task on any thread.
void load_face(const FaceLoadContext& context, const util::VoxelIndex& voxel, util::CellFace face)
{
    if (context.failure.raised())
    {
        return;
    }
    // An exception must not leave an OpenMP task, so whatever is thrown here is stored and raised
    // again after the parallel region.
    try
    {
        thread_local std::vector<double> rhs;
        thread_local std::vector<double> Ke;
        // The buffers are reused by later faces on the same thread, so they must be cleared each
        // time; assign also keeps the capacity already allocated.
        rhs.assign(context.n, 0.0);
        // Pressure adds no stiffness, but scatter takes a matrix along with the vector, so it is
        // given zeros.
        Ke.assign(context.n * context.n, 0.0);
        std::array<std::uint64_t, 3> cell;
        std::array<std::uint64_t, 3> position;
        for (std::size_t d = 0; d < 3; ++d)
        {
            // With 4 voxels per cell, voxel 11 lies in cell 2 at position 3.
            cell[d] = voxel[d] / context.n_voxels[d];
            position[d] = voxel[d] % context.n_voxels[d];
        }
        // Relies on the enumerators being numbered in pairs by axis: 0 and 1 give x, 2 and 3 give
        // y, 4 and 5 give z.
        const std::uint64_t axis = static_cast<std::uint64_t>(face) / 2;
        // The tables carry the first axis's Jacobian for both face axes; cells need not be cubes.
        const std::array<double, 3> jacobian = context.mesh.grid().jacobian();
        // Replaces the squared first Jacobian in the tables by the product for the two in-plane
        // axes. For {0.5, 1, 2}, an x face gets 1 * 2 / 0.25 = 8 and a z face 0.5 * 1 / 0.25 = 2.
        const double area_scale =
            jacobian[(axis + 1) % 3] * jacobian[(axis + 2) % 3] / (jacobian[0] * jacobian[0]);
        const double load = orientation_sign(face) * context.face_load(face) * area_scale;
        // Pressure acts along the normal, so only that component's block is filled. With per_field
        // 27, a y face writes entries 27 to 53.
        context.preintegration.populate_field(
            position, face, util::Span<double>(rhs).subspan(axis * context.per_field, context.per_field));
        for (double& value : rhs)
        {
            value *= load;
        }
        // Cells are numbered over the full grid, elements only over the active ones. The cell must
        // therefore be active in the mesh, which is why callers pass solid voxels only.
        const std::uint64_t element = context.mesh.sparsity().active_index(context.mesh.grid().ravel(cell));
        // Neighbouring faces share degrees of freedom and their tasks may run at once, so scatter
        // has to cope with concurrent additions to the target.
        fcm::scatter(util::Span<const double>(Ke), util::Span<const double>(rhs), context.map,
                     context.map.element(element), context.fixed_values, context.target);
    }
    catch (...)
    {
        context.failure.capture();
    }
}

} // namespace

BoundaryGeometryKind boundary_geometry_kind(const BoundaryConditionGeometry& geometry)
{
    if (const auto* path = std::get_if<std::string>(&geometry))
    {
        if (util::is_stl(*path))
        {
            return BoundaryGeometryKind::StlSurface;
        }
        if (util::is_nifti(*path) || util::is_qzd_file(*path))
        {
            return BoundaryGeometryKind::VoxelRegion;
        }
        // An unrecognised path is not an error here. The caller decides, and refine_boundary
        // simply passes over it.
        return BoundaryGeometryKind::Unknown;
    }
    if (std::holds_alternative<Denfield>(geometry))
    {
        return BoundaryGeometryKind::VoxelRegion;
    }
    if (std::holds_alternative<ExternalRegionSurface>(geometry))
    {
        return BoundaryGeometryKind::ExternalRegion;
    }
    // Whatever alternative was not tested above counts as a face, so a new kind of geometry needs
    // its own test before this line.
    return BoundaryGeometryKind::Face;
}

std::string get_bc_id(const BoundaryConditionGeometry& geometry)
{
    if (std::holds_alternative<BoundaryConditionFace>(geometry))
    {
        return "Boundary Face";
    }
    if (const auto* path = std::get_if<std::string>(&geometry))
    {
        return *path;
    }
    if (const auto* field = std::get_if<Denfield>(&geometry))
    {
        return field->id;
    }
    // The last alternative is assumed: std::get throws std::bad_variant_access if the variant
    // holds something not handled above.
    return "external region surface at " +
           util::to_log_str(std::get<ExternalRegionSurface>(geometry).seed_point);
}

// Shared by refinement and by surface splitting, which both catch the bare point and add the
// surface name that the point does not carry.
template <std::size_t D> void log(const fcm::PointFarFromDomain<D>& point, const std::string& surface_name)
{
    log_throw("The boundary condition on surface \"" + surface_name +
              "\" contains a boundary segment that does not coincide with the domain boundary. The boundary "
              "segment of this surface at " +
              util::to_log_str(point.xyz()) +
              " is more than one voxel away from the domain. Check that the boundary has the same "
              "coordinate system as the domain, and that the boundary segment is on the domain boundary.");
}

template void log<3>(const fcm::PointFarFromDomain<3>&, const std::string&);

util::Triangles<3> read_grid_triangles(const std::string& path, const fcm::GridGeometry<3>& grid)
{
    std::vector<double> coordinates = util::read_intersect<3>(path, grid);
    // The list is flat, with nine coordinates per triangle: 18 make two triangles, while 20 are
    // rejected before the list is wrapped.
    if (coordinates.size() % (3 * util::NumTriangleVertices) != 0)
    {
        util::assertion_failed("triangles.size() % ( D * NumTriangleVertices ) == 0",
                               "triangles have incompatible size. Triangulation maybe corrupted.");
    }
    return util::Triangles<3>(std::move(coordinates));
}

template <std::size_t D> void refine_boundary(const Model& model, fcm::MatchingVoxelizations& voxelizations)
{
    for (const BoundaryCondition& condition : model.boundary_conditions)
    {
        // This filter also makes the std::get<std::string> below valid, since only a path can be
        // classified as an STL surface.
        if (boundary_geometry_kind(condition.geometry) != BoundaryGeometryKind::StlSurface)
        {
            continue;
        }
        refine_surface(std::get<std::string>(condition.geometry), voxelizations,
                       [&](const util::Triangles<3>& triangles)
                       { fcm::refine_boundary(triangles, voxelizations); });
    }
    for (const CouplingDefinition& coupling : model.couplings)
    {
        // Unlike a boundary condition, a coupling refines only the two domains it joins. The
        // indices are looked up before the file is read.
        const std::uint64_t first = get_domain_index(model, coupling.domain_1);
        const std::uint64_t second = get_domain_index(model, coupling.domain_2);
        refine_surface(coupling.interface_path, voxelizations,
                       [&](const util::Triangles<3>& triangles)
                       {
                           fcm::refine_boundary(triangles, voxelizations.domain(first));
                           fcm::refine_boundary(triangles, voxelizations.domain(second));
                       });
    }
    for (const Rbe2Definition& rbe2 : model.rbe2)
    {
        const util::Triangles<3> triangles = read_grid_triangles(rbe2.interface_path, voxelizations.grid());
        // The whole set of voxelizations is passed, as for a boundary condition, rather than two
        // chosen domains.
        fcm::refine_boundary(triangles, voxelizations);
    }
}

template void refine_boundary<3>(const Model&, fcm::MatchingVoxelizations&);

// Cuts the surface into one piece per domain, hands each piece to the callback and returns the
// area of the whole surface. The area check follows the loop, so callbacks have already run when
// it fails; the STL handler therefore only collects pieces in its callback.
double for_each_subdomain_surface_impl(const std::string& path,
                                       const fcm::MatchingVoxelizations& voxelizations,
                                       const fcm::MeshAssembly<3>& assembly,
                                       const std::function<void(std::uint64_t, const fcm::SparseGridMesh<3>&,
                                                                const util::Triangles<3>&)>& callback)
{
    const util::Triangles<3> triangles = read_grid_triangles(path, voxelizations.grid());
    const double total = util::area(triangles);
    double pieces = 0.0;
    for (std::uint64_t i = 0; i < assembly.num_grids(); ++i)
    {
        // Declared outside the try block so that the piece outlives it. It is empty after a caught
        // far point, so log must not return normally.
        std::optional<util::Triangles<3>> piece;
        try
        {
            piece.emplace(fcm::intersect(voxelizations, i, triangles));
        }
        catch (const fcm::PointFarFromDomain<3>& far)
        {
            log<3>(far, path);
        }
        pieces += util::area(*piece);
        // Called for empty pieces too, so a callback has to accept a domain that the surface does
        // not touch.
        callback(i, assembly.domain(i), *piece);
    }
    // Each triangle goes to one domain, so the pieces can only lose area; a gain would mean a
    // surface counted twice.
    const double difference = std::abs(total - pieces) / total * 100.0;
    if (difference > area_warning_threshold)
    {
        util::dev_log().warn("\tdomainwise decomposition of boundary-condition surface not matching original "
                             "surface. area difference:  {:3.2e} / {:3.2e} [difference {:3.2e}%]",
                             pieces, total, difference);
    }
    // Written as a negated comparison so that NaN fails as well: a surface of zero area gives 0 /
    // 0 above, which a plain greater-than test would let through.
    if (!(difference <= area_error_threshold))
    {
        util::assertion_failed("area_error <= error_threshold",
                               "domainwise boundary-condition surface decomposition failed");
    }
    return total;
}

template <std::size_t D>
void handle_stl_boundary_condition(const BoundaryCondition& condition, const Model& model,
                                   const fcm::MatchingVoxelizations& voxelizations,
                                   const fcm::MeshAssembly<D>& assembly, fcm::BasisEvaluator& evaluator,
                                   fcm::LocationMapView map, util::Span<const double> fixed_values,
                                   CrsSystemView target)
{
    const std::string& path = std::get<std::string>(condition.geometry);
    const fcm::TriangleQuadrature rule = fcm::make_triangle_quadrature(4 * model.discretization.p);
    // The pieces are integrated once the whole surface's area is known: a total value is spread
    // over the whole surface, not over each domain's piece.
    std::vector<std::pair<std::uint64_t, util::Triangles<3>>> pieces;
    // The triangles are copied into the list because the callback's reference is valid only during
    // the call.
    const double area = for_each_subdomain_surface<3>(
        path, voxelizations, assembly,
        [&](std::uint64_t i, const fcm::SparseGridMesh<3>&, const util::Triangles<3>& piece)
        { pieces.emplace_back(i, piece); });
    for (const auto& [i, piece] : pieces)
    {
        // A domain that the surface does not touch gets an empty piece and needs no integrator.
        if (piece.num_triangles() == 0)
        {
            continue;
        }
        // Built anew for each piece, since the material can differ between domains, while the area
        // stays that of the whole surface.
        const StandardBoundaryCondition value = make_standard_boundary_condition(
            condition.definition, material_of(model, i), stl_penalty_base, [area] { return area; });
        const fcm::TriangleIntegrator integrator =
            make_triangle_integrator<3>(value, rule, evaluator, condition.component, map.num_fields());
        fcm::assemble_faces<3>(piece, assembly.domain(i), map, model.discretization.p, fixed_values, target,
                               fcm::FaceIntegrand<3>(integrator));
    }
}

template void handle_stl_boundary_condition<3>(const BoundaryCondition&, const Model&,
                                               const fcm::MatchingVoxelizations&, const fcm::MeshAssembly<3>&,
                                               fcm::BasisEvaluator&, fcm::LocationMapView,
                                               util::Span<const double>, CrsSystemView);

template <std::size_t D>
void handle_voxel_boundary_condition(const BoundaryCondition& condition, const Model& model,
                                     const fcm::MatchingVoxelizations& voxelizations,
                                     const fcm::MeshAssembly<D>& assembly, const fcm::BasisFunction& basis,
                                     fcm::LocationMapView map, util::Span<const double> fixed_values,
                                     CrsSystemView target)
{
    const std::unique_ptr<util::VoxelDomain<3>> region = to_voxel_domain(condition.geometry);
    // The filter below tests voxel midpoints against the region, so the two grids are checked
    // against each other first.
    util::check_matching_subgrid<3>(voxelizations.grid(), region->grid(), " voxel domain ",
                                    get_bc_id(condition.geometry));
    // Stays alive to the end of the function, so its scope covers filtering, volume and assembly.
    const util::Timer timer("volumetric_constraints", util::dev_log());
    // Each point of the region belongs to the first domain that holds it, so overlapping domains
    // never carry it twice.
    const fcm::MatchingVoxelizations filtered = fcm::make_filtered_view(
        voxelizations,
        [&voxelizations, &region](const util::VoxelDomain<3>& domain, const fcm::VoxelIjk& ijk)
        {
            if (!domain.inside(ijk))
            {
                return false;
            }
            const std::array<double, 3> x = domain.grid().midpoint(ijk);
            if (!region->inside(x))
            {
                return false;
            }
            const std::optional<std::uint64_t> first = first_domain_holding(voxelizations, x);
            // A voxel held by domains 0 and 2 is kept in 0 and dropped from 2. The search uses the
            // unfiltered voxelizations, so the result does not depend on filtering order.
            return first.has_value() && *first == fcm::index_of(voxelizations, domain);
        });
    // A total value is spread over the whole region, whichever domains share it.
    double volume = 0.0;
    // Summed over the filtered view, so shared voxels count once. Shares of 3 and 5 give 8, and
    // both domains then use 8.
    for (std::uint64_t d = 0; d < filtered.num_subdomains(); ++d)
    {
        volume += util::volume(filtered.domain(d));
    }
    const std::uint64_t num_fields = map.num_fields();
    fcm::for_each_domain(filtered, assembly, map,
                         [&](std::uint64_t i, const util::VoxelDomain<3>& domain,
                             const fcm::SparseGridMesh<3>& mesh, fcm::LocationMapView part)
                         {
                             const StandardBoundaryCondition value = make_standard_boundary_condition(
                                 condition.definition, material_of(model, i), voxel_penalty_base,
                                 [volume] { return volume; });
                             const auto [matrix, rhs] = make_boundary_condition_integrator<3>(
                                 model, value, condition.component, num_fields, mesh, basis);
                             fcm::assemble(part, fixed_values, target,
                                           [&](std::uint64_t element, util::Span<double> element_matrix,
                                               util::Span<double> element_vector)
                                           {
                                               // The integrators get the filtered domain, not the
                                               // full one, which confines their contributions to
                                               // the voxels this domain owns in the region.
                                               matrix(domain, mesh, element, element_matrix);
                                               rhs(domain, mesh, element, element_vector);
                                           });
                         });
}

template void handle_voxel_boundary_condition<3>(const BoundaryCondition&, const Model&,
                                                 const fcm::MatchingVoxelizations&,
                                                 const fcm::MeshAssembly<3>&, const fcm::BasisFunction&,
                                                 fcm::LocationMapView, util::Span<const double>,
                                                 CrsSystemView);

template <std::size_t D>
void handle_external_region_boundary_condition(const BoundaryCondition& condition,
                                               const ExternalRegionSurface& surface, const Model& model,
                                               const fcm::MatchingVoxelizations& voxelizations,
                                               const fcm::MeshAssembly<D>& assembly,
                                               const fcm::BasisFunction& basis, fcm::LocationMapView map,
                                               util::Span<const double> fixed_values, CrsSystemView target)
{
    // Checked first because the std::get<PressureDensity> further down depends on it.
    if (!std::holds_alternative<PressureDensity>(condition.definition))
    {
        util::assertion_failed(
            "std::holds_alternative<io::PressureDensity>( boundary_condition.definition )",
            "only pressure boundary conditions can be applied to external region surfaces");
    }
    // The code below uses domain 0 alone, so further domains would be left out without notice.
    if (voxelizations.num_subdomains() != 1)
    {
        util::assertion_failed("voxel_domain.num_subdomains() == 1",
                               "external region exploration implemented only for 1 domain");
    }
    const fcm::SparseGridMesh<3>& mesh = assembly.domain(0);
    // The tables scale each of the face's two axes by one 1D Jacobian; the determinant of the
    // element's Jacobian would scale a face of a cell of size 1 by 1/64 instead of 1/4.
    const VoxelSurfacePreintegration preintegration = make_voxel_surface_preintegration<3>(
        model.discretization.p, model.discretization.n_voxels, mesh.grid().jacobian()[0], basis);
    // Stays null without an extra boundary, and the assembly reads null as nothing more to block
    // the fill. It must live until the call below returns.
    std::unique_ptr<util::VoxelDomain<3>> extra;
    if (surface.extra_boundary.has_value())
    {
        extra = to_voxel_domain(*surface.extra_boundary);
    }
    const double pressure = std::get<PressureDensity>(condition.definition).pressure_density;
    assemble_external_region_surface<3>(
        voxelizations.domain(0), mesh, model.discretization.n_voxels,
        [pressure](util::CellFace) { return pressure; }, preintegration, surface.seed_point, map,
        fixed_values, target, extra.get());
}

template void handle_external_region_boundary_condition<3>(const BoundaryCondition&,
                                                           const ExternalRegionSurface&, const Model&,
                                                           const fcm::MatchingVoxelizations&,
                                                           const fcm::MeshAssembly<3>&,
                                                           const fcm::BasisFunction&, fcm::LocationMapView,
                                                           util::Span<const double>, CrsSystemView);

// Floods the empty voxels connected to the seed and creates one task for each solid voxel face the
// fill reports. The checks come before the parallel region, so their failures do not have to pass
// through the failure record.
void assemble_external_region_surface_impl(const util::VoxelDomain<3>& domain,
                                           const fcm::SparseGridMesh<3>& mesh,
                                           const std::array<std::uint64_t, 3>& n_voxels,
                                           const std::function<double(util::CellFace)>& face_load,
                                           const VoxelSurfacePreintegration& preintegration,
                                           const std::array<double, 3>& seed_point, fcm::LocationMapView map,
                                           util::Span<const double> fixed_values, CrsSystemView target,
                                           const util::VoxelDomain<3>* extra_boundary)
{
    const fcm::GridGeometry<3> grid = domain.grid();
    // Tests by midpoint coordinates rather than by index, so the extra boundary may use a grid of
    // its own.
    const auto in_extra = [extra_boundary, &grid](const util::VoxelIndex& ijk)
    { return extra_boundary != nullptr && extra_boundary->inside(grid.midpoint(ijk)); };
    // Both the solid and the extra boundary stop the fill, but only the solid's faces are loaded
    // afterwards.
    const auto may_enter = [&](const util::VoxelIndex& ijk) { return !domain.inside(ijk) && !in_extra(ijk); };

    // The fill itself would only warn and load nothing: a load the user asked for must not vanish.
    if (!grid.contains(seed_point))
    {
        util::assertion_failed("grid.contains( seed_point )",
                               "the seed point " + util::to_log_str(seed_point) +
                                   " of the external region surface lies outside the analysis grid");
    }
    const util::VoxelIndex seed = grid.find(seed_point);
    // The fill has to start in a voxel it may enter, because a blocked seed does not belong to the
    // external region.
    if (!may_enter(seed))
    {
        util::assertion_failed("may_enter( seed )", "the seed point " + util::to_log_str(seed_point) +
                                                        " of the external region surface lies inside the "
                                                        "solid or its extra boundary");
    }

    const std::uint64_t num_fields = map.num_fields();
    // load_face uses the normal's axis as the component index, so with fewer than three fields a z
    // face would address a block beyond the element vector.
    if (num_fields != 3)
    {
        util::assertion_failed("num_fields == 3", "a pressure on an external region surface needs a "
                                                  "displacement field of three components");
    }
    const std::uint64_t n = num_fields * map.num_element_ids();
    const std::uint64_t per_field = map.num_element_ids();
    TaskFailure failure;
    // Lives on this function's stack, which is sufficient because the parallel region ends only
    // after its tasks are done.
    const FaceLoadContext context{mesh,         n_voxels, face_load, preintegration, map,
                                  fixed_values, target,   n,         per_field,      failure};
    // The face callback outlives the parallel region: its tasks may run after the fill returned.
    // Tasks see the shared state through one pointer only.
    const std::function<void(const util::VoxelIndex&, util::CellFace)> on_face =
        [&domain, &failure, shared = &context](const util::VoxelIndex& voxel, util::CellFace face)
    {
        // The fill also reports faces of voxels blocked by the extra boundary; these are not solid
        // and carry no load.
        if (failure.raised() || !domain.inside(voxel))
        {
            return;
        }
        // A local copy gives the task clause a variable to copy. With voxel and face copied too,
        // the task needs nothing from this call's frame once it returns.
        const FaceLoadContext* task_context = shared;
#pragma omp task firstprivate(voxel, face, task_context)
        load_face(*task_context, voxel, face);
    };
    const std::function<void(const util::VoxelIndex&)> on_visit = [](const util::VoxelIndex&) {};
    // Named here rather than converted in the call, so the wrapper exists for the whole parallel
    // region.
    const std::function<bool(const util::VoxelIndex&)> enter = may_enter;
#pragma omp parallel
    {
#pragma omp single
        {
            // One thread runs the fill and creates the tasks, while the others execute them at the
            // barrier that ends the single block. An exception from the fill must be caught here,
            // as it may not leave the block.
            try
            {
                util::flood_fill(domain.num_voxels(), enter, on_face, on_visit, seed, false, true);
            }
            catch (...)
            {
                failure.capture();
            }
        }
    }
    // The barrier closing the parallel region has completed the tasks, so the stored exception is
    // final and is raised on the calling thread. Faces added before the failure remain in the
    // target.
    failure.rethrow();
}

} // namespace quenta::io
