#pragma once

// What a solve voxelized and meshed, as grid files and NIfTI images that a user opens in a VTK
// viewer before trusting a result. Written by the pipeline only when the model holds a
// "debug_voxelization" entity; paths are relative to the working directory.

#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/io/model.h"

#include <cstddef>
#include <filesystem>

namespace quenta::io
{

// Whether a postprocessing entity of the model is a "debug_voxelization".
bool shall_postprocess_voxelization(const Model& model);

// One grid file per voxel domain with "mesh" (the domain's index in its inside voxels) and
// "value" (its value per voxel): "<path>.vti", or "<path>.<i>.vti" for several domains.
template <std::size_t D> void postprocess(std::filesystem::path path, const fcm::MatchingVoxelizations& voxelizations);

// One grid file per mesh with "mesh" (the mesh's index in its active elements), named alike.
template <std::size_t D> void postprocess(const std::filesystem::path& path, const fcm::MeshAssembly<D>& assembly);

// One NIfTI image per voxel domain: "<path><i>.nii.gz".
template <std::size_t D>
void dump_to_nifti(const std::filesystem::path& path, const fcm::MatchingVoxelizations& voxelizations);

} // namespace quenta::io
