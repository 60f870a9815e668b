#pragma once

// The smallest and largest value of one component of a float postprocessor over the voxels of a
// domain, and the ranges file that lists them for every component of a list of postprocessors.
// Values are sampled at voxel midpoints; voxels outside a domain give NaN, and NaN never counts,
// so a range without any value is (NaN, NaN).
//
// Everything runs on the calling thread; the basis evaluator is a cache shared by the whole call.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/postprocessor.h"
#include "quenta/fcm/sparse_grid_mesh.h"
#include "quenta/util/voxel_domain.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <utility>
#include <vector>

namespace quenta::fcm
{

using Range = std::pair<float, float>;

// Over all cells of a grid (z outermost, x innermost). The component must be below the
// processor's number of components.
template <std::size_t D>
Range get_range(const std::array<std::uint64_t, D>& num_cells, const GridPostprocessor<D>& processor,
                std::uint64_t component);

// Over the inside voxels of the domain, whose finite cell mesh is `mesh`.
template <std::size_t D>
Range get_range(const util::VoxelDomain<D>& domain, const SparseGridMesh<D>& mesh, BasisEvaluator& evaluator,
                const Postprocessor<D>& processor, std::uint64_t component);

// Over the inside voxels of every domain; domain i belongs to mesh i.
template <std::size_t D>
Range get_range(const MatchingVoxelizations& voxelizations, const MeshAssembly<D>& assembly,
                BasisEvaluator& evaluator, const Postprocessor<D>& processor, std::uint64_t component);

// Two lines per postprocessor, "<name> min,<v0>, <v1>, ..." and "<name> max,...", numbers in
// scientific notation with five digits after the point. Fails for an entry that is not float.
void write_ranges(std::ostream& stream, const EvaluatedPostprocessors& evaluated);

// The ranges file of the inside voxels of one domain. Every processor must be float. The file is
// written beside its target and renamed over it only once whole.
template <std::size_t D>
void postprocess_ranges(const std::filesystem::path& path, const std::vector<Postprocessor<D>>& processors,
                        const SparseGridMesh<D>& mesh, const util::VoxelDomain<D>& domain,
                        BasisEvaluator& evaluator);

// One ranges file for all domains of an assembly: the lines of domain 0, then of domain 1, ...
template <std::size_t D>
void postprocess_ranges(const std::filesystem::path& path, const std::vector<Postprocessor<D>>& processors,
                        const MeshAssembly<D>& assembly, const MatchingVoxelizations& voxelizations,
                        BasisEvaluator& evaluator);

} // namespace quenta::fcm
