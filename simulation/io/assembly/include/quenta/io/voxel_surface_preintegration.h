#pragma once

// Integrals of an element's tensor-product shape functions over the faces of its voxels, as
// products of 1D numbers from two small tables: the 1D functions' integrals over each voxel
// interval and their values at the voxel boundaries. No quadrature at assembly time.

#include "quenta/fcm/basis.h"
#include "quenta/util/flood_fill.h"
#include "quenta/util/matrix.h"
#include "quenta/util/span.h"

#include <array>
#include <cstdint>

namespace quenta::io
{

class VoxelSurfacePreintegration
{
public:
    // interval_integrals: n × m (voxel interval × 1D function); boundary_values: the m functions
    // at the n + 1 voxel boundaries of an axis.
    VoxelSurfacePreintegration(util::Matrix interval_integrals, fcm::BasisEval boundary_values);

    // The face vector of the voxel at `position` inside its element (each index below n): for
    // every shape function (x fastest, m³ entries) its value on the face plane times J² times the
    // integral over the face's reference square. No orientation sign: upper and lower faces agree.
    void populate_field(const std::array<std::uint64_t, 3>& position, util::CellFace face,
                        util::Span<double> target) const;
    // The same into the block of the face's axis of a three-component vector (3 m³ entries); the
    // other blocks stay untouched.
    void populate_normal_field(const std::array<std::uint64_t, 3>& position, util::CellFace face,
                               util::Span<double> target) const;

private:
    std::array<util::Span<double const>, 3> get_preintegrated_1d(const std::array<std::uint64_t, 3>& position,
                                                                 std::uint64_t axis,
                                                                 std::uint64_t boundary) const;

    util::Matrix interval_integrals_;
    fcm::BasisEval boundary_values_;
};

// Fails unless the three voxel counts are equal (one pair of tables serves all axes).
template <std::size_t D>
VoxelSurfacePreintegration make_voxel_surface_preintegration(std::uint64_t p,
                                                             const std::array<std::uint64_t, D>& n_voxels,
                                                             double J, const fcm::BasisFunction& basis);

} // namespace quenta::io
