#pragma once

// The domains of a model as voxel domains on one common grid: STL meshes voxelized by winding
// numbers at voxel midpoints, voxel files (NIfTI, QZD, KZD) and density fields with their own
// grids, to which the common grid is aligned. Then material formulas map voxel values and
// segmentations cut domains down.
//
// Loaded geometries wait in one process-wide cache between the steps of a voxelization; the
// caller clears it after assembly (FileCacheGuard clears it on every way out). The cache has no
// lock: one voxelization at a time.

#include "quenta/fast_io/eigen_mesh.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/io/boundary_values.h"
#include "quenta/io/domain.h"
#include "quenta/io/model.h"
#include "quenta/util/axis_aligned_box.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/voxel_domain.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quenta::io
{

using GeometryCacheEntry = std::variant<fast_io::EigenMesh, std::unique_ptr<util::VoxelDomain<3>>>;
using GeometryFileCache = std::map<std::string, GeometryCacheEntry>;

GeometryFileCache& file_cache();

// Clears the cache when it goes out of scope, so a failed solve leaves no stale entry behind.
class FileCacheGuard
{
public:
    FileCacheGuard() = default;
    FileCacheGuard(const FileCacheGuard&) = delete;
    FileCacheGuard& operator=(const FileCacheGuard&) = delete;
    ~FileCacheGuard() { file_cache().clear(); }
};

using MaterialTransformation = std::function<double(std::vector<double>&)>;

// The common grid and one voxel domain per model domain, in model order. The model's n_elements
// must be set.
template <std::size_t D> fcm::MatchingVoxelizations create_assembly(const Model& model);

// Material formulas, then segmentations, on the voxel domains in place (domain i is model domain i).
template <std::size_t D>
void transform_segment_assembly(fcm::MatchingVoxelizations& assembly, const Model& model);

template <std::size_t D> util::AxisAlignedBox<D, double> bounding_box(const Domain& domain);
template <std::size_t D> util::AxisAlignedBox<D, double> bounding_box(const std::vector<Domain>& domains);

// The grid of a voxel-based domain; for a list, the last one's, each checked against the one before.
template <std::size_t D> std::optional<fcm::GridGeometry<D>> find_fixed_grid(const Domain& domain);
template <std::size_t D>
std::optional<fcm::GridGeometry<D>> find_fixed_grid(const std::vector<Domain>& domains);

// The box grown on the fixed grid's lattice to exactly n_elements x n_voxels cells per axis.
template <std::size_t D>
util::AxisAlignedBox<D, double> pad(const util::AxisAlignedBox<D, double>& box,
                                    const std::optional<fcm::GridGeometry<D>>& fixed_grid,
                                    const Model& model);

// n_elements x n_voxels per axis (checked for overflow).
template <std::size_t D> std::array<std::uint64_t, D> get_num_voxels(const Discretization& discretization);

// The voxel domain of one domain on a given grid (a voxel geometry keeps its own grid).
template <std::size_t D>
std::unique_ptr<util::VoxelDomain<3>> voxelize(const Domain& domain, fcm::GridGeometry<3> grid);

std::unique_ptr<util::VoxelDomain<3>> to_voxel_domain(const Denfield& field);
std::unique_ptr<util::VoxelDomain<3>> to_voxel_domain(const std::string& path);
std::unique_ptr<util::VoxelDomain<3>> to_voxel_domain(const GeometryReference& geometry);
std::unique_ptr<util::VoxelDomain<3>> to_voxel_domain(const BoundaryConditionGeometry& geometry);

// Whether to_voxel_domain takes the geometry: a density field, or a NIfTI or QZD path.
bool holds_voxelization(const GeometryReference& geometry);
bool holds_voxelization(const BoundaryConditionGeometry& geometry);

template <std::size_t D>
std::optional<std::unique_ptr<util::VoxelDomain<3>>> get_segmentation(const Domain& domain);

// The mesh of the assembly that belongs to the domain with this id.
template <std::size_t D>
const fcm::SparseGridMesh<3>& find_elements(const Model& model, const fcm::MeshAssembly<3>& assembly,
                                            const std::string& id);

// The function of "HU" that a material's formula coefficient gives, if it has one.
std::optional<MaterialTransformation> make_material_transformation(const Material& material);
MaterialTransformation compile_material_formula(const std::string& formula);

} // namespace quenta::io
