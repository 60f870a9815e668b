#pragma once

// STL meshes as Eigen matrices, and their voxelization: a cell of a regular grid is inside when
// the winding number of the mesh at its midpoint exceeds 0.5. The winding numbers come from a
// hierarchy over the triangles (fast, in single precision), so meshes with small holes or
// overlaps still voxelize as the solid they bound.

#include "quenta/util/grid_geometry.h"
#include "quenta/util/voxel_domain.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenta::fast_io
{

struct EigenMesh
{
    // One row per vertex: x, y, z.
    Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor> vertices;
    // One row per triangle: three zero-based vertex rows.
    Eigen::Matrix<int, Eigen::Dynamic, 3, Eigen::RowMajor> faces;
};

// A binary or ASCII STL file; every triangle gets its own three vertices. Fails for a file that
// cannot be read, is cut short, holds a non-finite coordinate or no triangle at all.
EigenMesh eigen_read_stl(const std::string& path);

// The smallest and largest vertex coordinates; the mesh must have a vertex.
std::array<double, 3> stl_origin(const EigenMesh& mesh);
std::array<double, 3> stl_end(const EigenMesh& mesh);

// Voxels per axis of edge length h that cover the mesh's bounding box: ceil(extent / h).
std::array<unsigned long long, 3> uniform_voxel_size(const EigenMesh& mesh, double voxel_size);

// One flag per grid cell in flat order (x fastest, then y, then z).
std::vector<bool> midpoint_voxelize(const EigenMesh& mesh, fcm::GridGeometry<3> grid);
// The same over the mesh's bounding box cut into the given cell counts.
std::vector<bool> midpoint_voxelize(const EigenMesh& mesh,
                                    const std::array<unsigned long long, 3>& num_cells);

// A boolean voxel domain on the grid with those flags (one per cell in flat order).
std::unique_ptr<util::VoxelDomain<3>> make_voxel_domain(fcm::GridGeometry<3> grid, std::vector<bool> flags);

// The threads of the winding-number queries. The first count set holds for the rest of the process;
// until then every OpenMP thread is used.
void set_num_threads(unsigned count);
unsigned num_threads();

} // namespace quenta::fast_io
