#pragma once

// The result files of a solution: the dispatch from a postprocessing entity to its output, the
// names of the output files, and the writers of grid (".vti") and surface (".vtu") outputs.
//
// Paths are used as given, relative to the working directory. Every file is written beside its
// target and renamed over it once whole, so a failure leaves an earlier file as it was.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/postprocessor.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/io/geometry_reference.h"
#include "quenta/io/model.h"
#include "quenta/io/postprocessing.h"
#include "quenta/io/solution.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/voxel_domain.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenta::io
{

// The base name of an entity's output: its name when it has one (which must end in a file name
// in an existing folder), else the geometry's path or "DensityField", the suffix put in front of
// the extension ("parts/bracket.stl" with "_vox" gives "parts/bracket_vox.stl").
std::string make_output_name(const std::string& name, const GeometryReference& geometry,
                             const std::optional<std::string>& suffix = std::nullopt);

// The grid file of domain i: the extension replaced by "i.vti" when there are several domains,
// by ".vti" otherwise.
std::filesystem::path make_vti_path(const std::filesystem::path& path, bool several, std::size_t i);

// Runs one entity against the solution.
template <std::size_t D> void visit_postprocessing_entity(const PostprocessingEntity& entity, const Solution<D>& solution);

// The fields on the native geometry of every domain: a VTU of the STL surface, a VTI of the
// voxels of a voxel-file or density-field domain.
template <std::size_t D>
void postprocess_on_native_geometry(const std::string& name, const Model& model,
                                    const std::vector<fcm::Postprocessor<D>>& processors,
                                    const fcm::MeshAssembly<D>& assembly,
                                    const fcm::MatchingVoxelizations& voxelizations,
                                    fcm::BasisEvaluator& evaluator);

// The fields at the vertices of the part of a binary STL surface inside the mesh's grid, as a VTU
// at the output path with the extension ".vtu".
template <std::size_t D>
void postprocess_stl(const std::filesystem::path& stl_path, const fcm::SparseGridMesh<D>& mesh,
                     fcm::BasisEvaluator& evaluator, const std::vector<fcm::Postprocessor<D>>& processors,
                     std::filesystem::path output);

// The fields at the voxel midpoints of one domain (NaN outside) and "vtkGhostType", as a VTI.
template <std::size_t D>
void postprocess_voxels(const std::filesystem::path& path, const std::vector<fcm::Postprocessor<D>>& processors,
                        const fcm::SparseGridMesh<D>& mesh, const util::VoxelDomain<D>& domain,
                        fcm::BasisEvaluator& evaluator);

// The same for every domain, one grid file each (make_vti_path).
template <std::size_t D>
void postprocess_voxels(std::filesystem::path path, const std::vector<fcm::Postprocessor<D>>& processors,
                        const fcm::MeshAssembly<D>& assembly, const fcm::MatchingVoxelizations& voxelizations,
                        fcm::BasisEvaluator& evaluator);

// Evaluates the grid postprocessors over the grid and writes them as one VTI.
template <std::size_t D>
void postprocess_grid(const std::filesystem::path& path, const fcm::GridGeometry<D>& grid,
                      const std::vector<fcm::GridPostprocessor<D>>& processors);

} // namespace quenta::io
