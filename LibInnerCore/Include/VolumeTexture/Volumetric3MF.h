#pragma once

// Volumetric 3MF: a density field as a box mesh whose inside is bounded by a scalar field
// read from a stack of PNG sheets, one per voxel layer of the field's bounding box.
//
// The package is written here, not through lib3mf (whose 1.8 release has no volumetric
// extension): the core model with the volumetric namespace as a required extension, since
// the box without its boundary is not the part. A reader samples the sheets with u along
// the image columns (x), v along the rows counted from the image's bottom (y) and w along
// the sheets (z); a sample is inside where its value (0..1) minus 0.5 is at most 0, which
// the inverted 8-bit sheets give where the density is at least half.

#include <QByteArray>

#include <array>
#include <filesystem>
#include <memory>
#include <tuple>
#include <vector>

class YThreadPool;

namespace Kv
{

class CDensityField;

namespace Kv3MF
{

// Writes the file beside its path and renames it over the path once whole, the sheets
// encoded on the pool. False with the reason in the error report (an empty pointer: "Invalid
// density instance").
bool WriteToVolumetric3MF(const std::shared_ptr<CDensityField>& poField, const std::filesystem::path& oPath,
                          YThreadPool& oPool);

// The PNG sheet of voxel layer z (inverted 8-bit grey over the bounding box's x-y extent,
// the highest y in the top row). Raises std::runtime_error outside the box or on failure.
QByteArray GetPNGBufferOnSlice(const std::shared_ptr<CDensityField>& poField, int z);

// The box in millimetres with half a voxel to spare on every side: 8 vertices, 12 triangles
// facing outwards. Raises std::runtime_error for an empty pointer.
std::tuple<std::vector<std::array<float, 3>>, std::vector<std::array<unsigned int, 3>>>
oMakeBoundingMesh(const std::shared_ptr<CDensityField>& poField);

} // namespace Kv3MF
} // namespace Kv
