/*
 * Prepares one-dimensional basis integrals per voxel interval and combines them into integrals
 * over single voxel faces. The factory computes two tables: integrals over each interval and basis
 * values at the interval boundaries. A face integral is then a product of three factors, two
 * integrals along the face and one boundary value across it, so no quadrature is needed per face.
 */
#include "quenta/io/voxel_surface_preintegration.h"

#include "quenta/fcm/quadrature.h"
#include "quenta/util/logging.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quenta::io
{

namespace
{

struct FaceAxis
{
    std::uint64_t axis;
    bool upper;
};

// Relies on the numeric order of util::CellFace: pairs share an axis and the even member is the
// upper face. Value 0 gives axis 0 upper, value 3 gives axis 1 lower.
FaceAxis face_axis(util::CellFace face)
{
    const int value = static_cast<int>(face);
    if (value < 0 || value > 5)
    {
        throw std::runtime_error("invalid face encountered");
    }
    return {static_cast<std::uint64_t>(value / 2), value % 2 == 0};
}

} // namespace

VoxelSurfacePreintegration::VoxelSurfacePreintegration(util::Matrix interval_integrals,
                                                       fcm::BasisEval boundary_values)
    : interval_integrals_(std::move(interval_integrals)), boundary_values_(std::move(boundary_values))
{
}

// Returns one factor per direction: boundary values along the face normal, otherwise row
// position[d] of the integrals. The spans point into this object, so they must not outlive it, and
// positions must be below the voxel count.
std::array<util::Span<double const>, 3>
VoxelSurfacePreintegration::get_preintegrated_1d(const std::array<std::uint64_t, 3>& position,
                                                 std::uint64_t axis, std::uint64_t boundary) const
{
    std::array<util::Span<double const>, 3> result;
    const util::Span<double const> integrals = interval_integrals_.span();
    const std::uint64_t m = interval_integrals_.num_cols();
    for (std::uint64_t d = 0; d < 3; ++d)
    {
        result[d] = d == axis ? boundary_values_.N(boundary) : integrals.subspan(position[d] * m, m);
    }
    return result;
}

void VoxelSurfacePreintegration::populate_field(const std::array<std::uint64_t, 3>& position,
                                                util::CellFace face, util::Span<double> target) const
{
    const FaceAxis f = face_axis(face);
    // Voxel i lies between boundaries i and i + 1: for position 2 the upper face uses boundary 3
    // and the lower one boundary 2.
    const std::uint64_t boundary = f.upper ? position[f.axis] + 1 : position[f.axis];
    const auto [X, Y, Z] = get_preintegrated_1d(position, f.axis, boundary);
    const std::uint64_t m = interval_integrals_.num_cols();
    for (std::uint64_t k2 = 0; k2 < m; ++k2)
    {
        for (std::uint64_t k1 = 0; k1 < m; ++k1)
        {
            for (std::uint64_t k0 = 0; k0 < m; ++k0)
            {
                // The first index runs fastest. With m = 3, (k0, k1, k2) = (1, 2, 0) lands at 1 +
                // 3 * 2 = 7. Entries are overwritten, not accumulated, and target needs m * m * m
                // of them.
                target[k0 + m * (k1 + m * k2)] = X[k0] * Y[k1] * Z[k2];
            }
        }
    }
}

// Target holds one block per direction, and only that of the face normal is written. The caller
// has to clear the others. Values carry no sign for the outward direction, so upper and lower
// faces are treated alike.
void VoxelSurfacePreintegration::populate_normal_field(const std::array<std::uint64_t, 3>& position,
                                                       util::CellFace face, util::Span<double> target) const
{
    const FaceAxis f = face_axis(face);
    const std::uint64_t m = interval_integrals_.num_cols();
    const std::uint64_t block = m * m * m;
    populate_field(position, face, target.subspan(f.axis * block, block));
}

template <std::size_t D>
VoxelSurfacePreintegration make_voxel_surface_preintegration(std::uint64_t p,
                                                             const std::array<std::uint64_t, D>& n_voxels,
                                                             double J, const fcm::BasisFunction& basis)
{
    // A single table serves all three axes, which is valid only if they have the same number of
    // voxels.
    if (!std::ranges::all_of(n_voxels, [&](std::uint64_t n) { return n == n_voxels[0]; }))
    {
        util::assertion_failed(
            "std::ranges::all_of( n_voxels, [&]( size_t n ) { return n == n_voxels[0]; } )",
            "VoxelSurfacePreintegration is implemented only for elements with the same number "
            "of voxels in all directions");
    }
    const std::uint64_t n = n_voxels[0];
    const std::uint64_t m = p + 1;
    // Each interval gets its own Gauss rule with p + 1 points, exact for polynomials up to degree
    // 2p + 1.
    const fcm::SplitQuadrature rule = fcm::make_grid_quadrature(n, 1, fcm::make_gauss_quadrature(m, J));
    const fcm::BasisEval values = fcm::eval_basis_1d(p, rule.r(), basis);
    util::Matrix integrals(n, m);
    for (std::uint64_t i = 0; i < n; ++i)
    {
        const auto [begin, end] = rule.range(i);
        for (std::uint64_t q = begin; q < end; ++q)
        {
            const auto N = values.N(q);
            for (std::uint64_t k = 0; k < m; ++k)
            {
                // Sums the points of interval i only, so each row is the integral over one voxel
                // and not over the element. The sum relies on the matrix starting at zero.
                integrals(i, k) += rule.det_j() * rule.w()[q] * N[k];
            }
        }
    }
    // There is one more boundary than voxels. In the reference range from -1 to 1, n = 4 gives -1,
    // -0.5, 0, 0.5 and 1.
    std::vector<double> boundaries(n + 1);
    for (std::uint64_t j = 0; j <= n; ++j)
    {
        boundaries[j] = static_cast<double>(j) * (2.0 / static_cast<double>(n)) - 1.0;
    }
    return VoxelSurfacePreintegration(std::move(integrals), fcm::eval_basis_1d(p, boundaries, basis));
}

template VoxelSurfacePreintegration make_voxel_surface_preintegration<3>(std::uint64_t,
                                                                         const std::array<std::uint64_t, 3>&,
                                                                         double, const fcm::BasisFunction&);

} // namespace quenta::io
