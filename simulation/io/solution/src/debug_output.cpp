/*
 * Writes voxel domains and meshes to files for inspection, one file per domain in index order.
 * Both postprocess overloads number the domain in 8 bits, collect the grid postprocessors for it
 * and pass them to postprocess_grid under a name from make_vti_path. The NIfTI dump takes neither
 * step and names its files itself. A failure at one domain leaves the files of the domains before
 * it in place.
 */
#include "quenta/io/debug_output.h"

#include "quenta/fcm/grid_postprocessors.h"
#include "quenta/io/solution_postprocessing.h"
#include "quenta/util/logging.h"
#include "quenta/util/nifti.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace quenta::io
{
namespace
{

// The index is written into 8-bit grid data.
std::uint8_t mesh_index(std::uint64_t idomain)
{
    // 255 still passes. Without the check the cast would turn 256 into 0, and two domains would
    // carry the same index.
    if (!(idomain <= std::numeric_limits<std::uint8_t>::max()))
    {
        util::assertion_failed("idomain <= std::numeric_limits<std::uint8_t>::max()",
                               "mesh index is not representable by 8 bits");
    }
    return static_cast<std::uint8_t>(idomain);
}

} // namespace

// One matching entity is enough; an empty list gives false.
bool shall_postprocess_voxelization(const Model& model)
{
    return std::any_of(model.postprocessing_entities.begin(), model.postprocessing_entities.end(),
                       [](const PostprocessingEntity& entity)
                       { return std::holds_alternative<DebugVoxelization>(entity.definition); });
}

template <std::size_t D> void postprocess(std::filesystem::path path, const fcm::MatchingVoxelizations& voxelizations)
{
    const bool several = voxelizations.num_subdomains() > 1;
    for (std::uint64_t i = 0; i < voxelizations.num_subdomains(); ++i)
    {
        // Checked per domain, so with 257 domains the first 256 files are written before the last
        // one fails.
        const std::uint8_t index = mesh_index(i);
        const util::VoxelDomain<3>& domain = voxelizations.domain(i);
        const std::vector<fcm::GridPostprocessor<3>> processors{
            fcm::mesh_index_grid_processor<3, unsigned char>("mesh", domain, index),
            fcm::voxel_value_processor<3>("value", domain)};
        postprocess_grid<3>(make_vti_path(path, several, i), domain.grid(), processors);
    }
}

template <std::size_t D> void postprocess(const std::filesystem::path& path, const fcm::MeshAssembly<D>& assembly)
{
    const bool several = assembly.num_grids() > 1;
    for (std::uint64_t i = 0; i < assembly.num_grids(); ++i)
    {
        const std::uint8_t index = mesh_index(i);
        const fcm::SparseGridMesh<3>& mesh = assembly.domain(i);
        // The index is laid over the mesh's sparsity rather than a voxel domain, and there is no
        // value field.
        const std::vector<fcm::GridPostprocessor<3>> processors{
            fcm::mesh_index_grid_processor<3, unsigned char>("mesh", mesh.sparsity(), index)};
        postprocess_grid<3>(make_vti_path(path, several, i), mesh.grid(), processors);
    }
}

template <std::size_t D>
void dump_to_nifti(const std::filesystem::path& path, const fcm::MatchingVoxelizations& voxelizations)
{
    for (std::uint64_t i = 0; i < voxelizations.num_subdomains(); ++i)
    {
        // The number is appended to the path as text and no extension is replaced: "out/vox" gives
        // "out/vox0.nii.gz", even for a single domain.
        util::dump_to_nifti(voxelizations.domain(i), path.string() + std::to_string(i) + ".nii.gz");
    }
}

// The bodies name dimension 3 outright, so 3 is the only instantiation.
template void postprocess<3>(std::filesystem::path, const fcm::MatchingVoxelizations&);
template void postprocess<3>(const std::filesystem::path&, const fcm::MeshAssembly<3>&);
template void dump_to_nifti<3>(const std::filesystem::path&, const fcm::MatchingVoxelizations&);

} // namespace quenta::io
