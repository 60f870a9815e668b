#pragma once

// VTK XML result files with every array in appended data: an UnstructuredGrid of a triangle
// mesh with point data, and an ImageData of a regular grid with cell data. The file is written
// beside its target and renamed over it only once whole: a failure leaves an earlier file as it
// was and fails through the failure habit.

#include "quenta/fcm/postprocessor.h"
#include "quenta/fcm/vtk_data_array.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/triangles.h"
#include "quenta/util/voxel_domain.h"

#include <filesystem>
#include <vector>

namespace quenta::fcm
{

// The arrays hold one tuple per mesh vertex.
void write_vtu_binary_appended(const std::filesystem::path& path, const util::TriangleMesh& mesh,
                               const std::vector<VtkDataArray>& arrays, VtuArrayWriter& writer);

// The arrays hold one tuple per grid cell, x fastest, then y, then z.
void write_vtk_image(const std::filesystem::path& path, const GridGeometry<3>& grid,
                     const std::vector<VtkDataArray>& arrays, VtuArrayWriter& writer);

// "vtkGhostType": 0 for cells inside the domain, 32 (hidden) for the others. The domain must
// outlive the processor.
template <std::size_t D>
GridPostprocessor<D> make_vtk_ghost_type_processor(const util::VoxelDomain<D>& domain);

} // namespace quenta::fcm
