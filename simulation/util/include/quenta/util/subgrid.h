#pragma once

// Checks that the grids of several domains lie on one common lattice, and the box arithmetic that
// builds common grids. All comparisons use MatchingGridTol in the mixed relative/absolute form.

#include "quenta/util/axis_aligned_box.h"
#include "quenta/util/grid_geometry.h"

#include <array>
#include <cstdint>
#include <string>

namespace quenta::util
{

inline constexpr double MatchingGridTol = 0.01;

// Fails unless the subgrid lies inside the grid and is aligned with it (check_grid_aligned).
template <std::size_t D>
void check_matching_subgrid(const fcm::GridGeometry<D>& grid, const fcm::GridGeometry<D>& subgrid,
                            const std::string& grid_name, const std::string& subgrid_name);

// Fails unless the subgrid's lengths are whole numbers of the grid's cells, its counts match its
// lengths, and its corners lie on the grid's cell boundaries.
template <std::size_t D>
void check_grid_aligned(const fcm::GridGeometry<D>& grid, const fcm::GridGeometry<D>& subgrid,
                        const std::string& grid_name, const std::string& subgrid_name);

// The cells of the grid from the one holding the box's min vertex to the one holding its max
// vertex, both included, as a grid.
template <std::size_t D>
fcm::GridGeometry<D> matching_subgrid(const fcm::GridGeometry<D>& grid, const AxisAlignedBox<D, double>& box,
                                      const std::string& grid_name, const std::string& subgrid_name);

// The number of voxels of the given size along each axis of the box; fails unless whole.
template <std::size_t D>
std::array<std::uint64_t, D> get_num_voxels(const AxisAlignedBox<D, double>& box,
                                            const std::array<double, D>& voxel_size);

// The grid grown by the distances of the box's faces from the grid's faces, each rounded up to
// whole cells (a distance below the tolerance counts as none).
template <std::size_t D>
AxisAlignedBox<D, double> pad_fixed_grid(const AxisAlignedBox<D, double>& box,
                                         const fcm::GridGeometry<D>& grid);

// The box grown towards its max side to the target number of the grid's cells per axis; fails when
// the box already holds more.
template <std::size_t D>
AxisAlignedBox<D, double> pad_to_num_voxels(const AxisAlignedBox<D, double>& box,
                                            const fcm::GridGeometry<D>& grid,
                                            const std::array<std::uint64_t, D>& target_num_voxels);

} // namespace quenta::util
