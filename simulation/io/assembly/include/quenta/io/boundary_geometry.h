#pragma once

// Where a weak boundary condition acts, cut into per-domain pieces for the integrators: surfaces
// given as STL files (clipped to each domain's active voxels), voxel regions (a NIfTI or QZD file
// or a density field, filtered to the domains' inside voxels) and the outer surface of the solid
// seen from a region marked by a seed point (pressure only). Before the mesh is built, the voxels
// that boundary, coupling and RBE2 surfaces touch are made active.
//
// A total value (a total force, flux or current) is spread over the measure of the whole
// geometry, so that a surface or region spanning several domains carries its total once.

#include "quenta/fcm/assembly.h"
#include "quenta/fcm/basis.h"
#include "quenta/fcm/boundary_refinement.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/sparsity.h"
#include "quenta/io/boundary_condition.h"
#include "quenta/io/model.h"
#include "quenta/io/voxel_surface_preintegration.h"
#include "quenta/util/span.h"
#include "quenta/util/triangles.h"
#include "quenta/util/voxel_domain.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quenta::io
{

using CrsSystemView = fcm::SystemView<fcm::CRSMatrixBasePtr<1>>;

// The kind of a boundary condition's geometry, which decides its handler.
enum class BoundaryGeometryKind
{
    StlSurface,
    VoxelRegion,
    ExternalRegion,
    Face,
    Unknown
};

BoundaryGeometryKind boundary_geometry_kind(const BoundaryConditionGeometry& geometry);

// The text that names the geometry in messages.
std::string get_bc_id(const BoundaryConditionGeometry& geometry);

// Always throws: the far-point message naming the surface.
template <std::size_t D>
[[noreturn]] void log(const fcm::PointFarFromDomain<D>& point, const std::string& surface_name);

// Activates the voxels touched by boundary-condition STL surfaces, coupling interfaces and RBE2
// interfaces.
template <std::size_t D> void refine_boundary(const Model& model, fcm::MatchingVoxelizations& voxelizations);

// The triangles of the file inside the common grid.
util::Triangles<3> read_grid_triangles(const std::string& path, const fcm::GridGeometry<3>& grid);

// The surface's triangles, each given to exactly one domain, as (domain index, mesh, piece), in
// domain order. Fails when the pieces' area differs from the surface's by more than 0.5 percent.
// Returns the surface's area.
template <std::size_t D, typename Callback>
double for_each_subdomain_surface(const std::string& path, const fcm::MatchingVoxelizations& voxelizations,
                                  const fcm::MeshAssembly<D>& assembly, Callback&& callback);

// The non-template body of for_each_subdomain_surface.
double for_each_subdomain_surface_impl(const std::string& path,
                                       const fcm::MatchingVoxelizations& voxelizations,
                                       const fcm::MeshAssembly<3>& assembly,
                                       const std::function<void(std::uint64_t, const fcm::SparseGridMesh<3>&,
                                                                const util::Triangles<3>&)>& callback);

template <std::size_t D, typename Callback>
double for_each_subdomain_surface(const std::string& path, const fcm::MatchingVoxelizations& voxelizations,
                                  const fcm::MeshAssembly<D>& assembly, Callback&& callback)
{
    return for_each_subdomain_surface_impl(path, voxelizations, assembly, callback);
}

template <std::size_t D>
void handle_stl_boundary_condition(const BoundaryCondition& condition, const Model& model,
                                   const fcm::MatchingVoxelizations& voxelizations,
                                   const fcm::MeshAssembly<D>& assembly, fcm::BasisEvaluator& evaluator,
                                   fcm::LocationMapView map, util::Span<const double> fixed_values,
                                   CrsSystemView target);

template <std::size_t D>
void handle_voxel_boundary_condition(const BoundaryCondition& condition, const Model& model,
                                     const fcm::MatchingVoxelizations& voxelizations,
                                     const fcm::MeshAssembly<D>& assembly, const fcm::BasisFunction& basis,
                                     fcm::LocationMapView map, util::Span<const double> fixed_values,
                                     CrsSystemView target);

template <std::size_t D>
void handle_external_region_boundary_condition(const BoundaryCondition& condition,
                                               const ExternalRegionSurface& surface, const Model& model,
                                               const fcm::MatchingVoxelizations& voxelizations,
                                               const fcm::MeshAssembly<D>& assembly,
                                               const fcm::BasisFunction& basis, fcm::LocationMapView map,
                                               util::Span<const double> fixed_values, CrsSystemView target);

// The face load of every solid voxel face that the region reached from the seed point touches:
// load(face) times the face integrals of the shape functions, in the component of the face's
// axis. The sign follows the face's orientation, so that a positive value pushes into the solid.
// Faces on the extra boundary get nothing. One OpenMP task per face.
template <std::size_t D, typename FaceLoad>
void assemble_external_region_surface(const util::VoxelDomain<D>& domain, const fcm::SparseGridMesh<D>& mesh,
                                      const std::array<std::uint64_t, D>& n_voxels, FaceLoad&& face_load,
                                      const VoxelSurfacePreintegration& preintegration,
                                      const std::array<double, D>& seed_point, fcm::LocationMapView map,
                                      util::Span<const double> fixed_values, CrsSystemView target,
                                      const util::VoxelDomain<D>* extra_boundary);

void assemble_external_region_surface_impl(const util::VoxelDomain<3>& domain,
                                           const fcm::SparseGridMesh<3>& mesh,
                                           const std::array<std::uint64_t, 3>& n_voxels,
                                           const std::function<double(util::CellFace)>& face_load,
                                           const VoxelSurfacePreintegration& preintegration,
                                           const std::array<double, 3>& seed_point, fcm::LocationMapView map,
                                           util::Span<const double> fixed_values, CrsSystemView target,
                                           const util::VoxelDomain<3>* extra_boundary);

template <std::size_t D, typename FaceLoad>
void assemble_external_region_surface(const util::VoxelDomain<D>& domain, const fcm::SparseGridMesh<D>& mesh,
                                      const std::array<std::uint64_t, D>& n_voxels, FaceLoad&& face_load,
                                      const VoxelSurfacePreintegration& preintegration,
                                      const std::array<double, D>& seed_point, fcm::LocationMapView map,
                                      util::Span<const double> fixed_values, CrsSystemView target,
                                      const util::VoxelDomain<D>* extra_boundary)
{
    assemble_external_region_surface_impl(domain, mesh, n_voxels, face_load, preintegration, seed_point, map,
                                          fixed_values, target, extra_boundary);
}

} // namespace quenta::io
