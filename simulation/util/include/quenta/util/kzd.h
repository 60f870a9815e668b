#pragma once

// KZD files: the engine's voxel archives. A zip archive with an XML manifest naming the stored
// box, and one entry per brick of 256³ voxels of signed 16-bit densities; a voxel is inside where
// its density is negative. The simulation only reads them.

#include "quenta/util/voxel_domain.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace quenta::util
{

// The DensityField element of a manifest.
struct KzdDensityField
{
    std::string version;
    std::string uuid;             // names the folder of the brick entries
    std::array<int, 3> dataMin{}; // first stored voxel index per axis
    std::array<int, 3> dataMax{}; // end of the stored box per axis
    double voxelsPerUnit = 0;     // a voxel measures 1 / voxelsPerUnit
    bool gradientsValid = false;
};

struct KzdManifest
{
    KzdDensityField density_field;
};

// Whether the path ends in ".kzd", in any case. Nothing is opened.
bool is_kzd(const std::filesystem::path& filename);

// The inside voxels of the archive's field, on the box that bounds them widened by up to 10
// outside voxels on every side (fewer only where the stored box begins).
std::unique_ptr<VoxelDomain<3>> read_kzd_domain(const std::filesystem::path& filename);

} // namespace quenta::util
