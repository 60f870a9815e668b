/*
 * Compares preintegrated voxel face vectors with an independent integral. The object from
 * io::make_voxel_surface_preintegration fills an element vector for a voxel and one of its faces,
 * while direct_face_integral computes the same numbers from the 3D basis at Gauss points on that
 * face. Other tests check what needs no such reference: the total over a face, equality across a
 * face shared by two voxels, the place of the normal component, and the refusal of unequal voxel
 * counts and invalid faces.
 */
#include "kernel_fixtures.h"

#include "quenta/fcm/quadrature.h"
#include "quenta/io/voxel_surface_preintegration.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace
{

using namespace quenta;
using util::CellFace;

// J² × ∫∫ N_a over the face by a 4 × 4 Gauss rule on the face square, with the 3D basis.
std::vector<double> direct_face_integral(std::uint64_t p, std::uint64_t n, double J,
                                         const std::array<std::uint64_t, 3>& voxel, CellFace face)
{
    // Faces are numbered in pairs per axis, the even one on the upper side: face 2 is the upper y
    // face, face 3 the lower.
    const std::uint64_t axis = static_cast<std::uint64_t>(face) / 2;
    const bool upper = static_cast<int>(face) % 2 == 0;
    // The voxels divide the reference interval [-1, 1] into n parts. For n = 3 and voxel index 1
    // the upper plane is at -1 + 2·2/3 = 1/3 and the lower one at -1/3.
    const double plane = -1.0 + 2.0 * double(voxel[axis] + (upper ? 1 : 0)) / double(n);
    std::vector<double> x;
    std::vector<double> w;
    // Four Gauss points are exact up to degree 7 per direction, which covers the degrees 1 to 3
    // used here, so the reference is exact up to rounding.
    fcm::gauss_legendre_quadrature(4, x, w);
    auto evaluator = fcm::point_basis_evaluator(p, 3, kernel_test::legendre_basis());
    const std::uint64_t m = p + 1;
    std::vector<double> result(m * m * m, 0.0);
    // The two axes that span the face, in ascending order: 0 and 2 when axis is 1.
    std::array<std::uint64_t, 2> others{};
    for (std::uint64_t d = 0, k = 0; d < 3; ++d)
    {
        if (d != axis)
        {
            others[k++] = d;
        }
    }
    for (std::size_t qa = 0; qa < x.size(); ++qa)
    {
        for (std::size_t qb = 0; qb < x.size(); ++qb)
        {
            std::array<double, 3> r{};
            r[axis] = plane;
            const double h = 1.0 / double(n); // half of a voxel's reference width
            // Maps the Gauss coordinate from [-1, 1] to the voxel's span. Voxel 2 of 3 has its
            // middle at -1 + 5/3 = 2/3 and reaches from 1/3 to 1.
            r[others[0]] = -1.0 + h * (2.0 * double(voxel[others[0]]) + 1.0 + x[qa]);
            r[others[1]] = -1.0 + h * (2.0 * double(voxel[others[1]]) + 1.0 + x[qb]);
            const auto& basis = evaluator.tensor_eval<3>(r, {1.0, 1.0, 1.0});
            for (std::uint64_t a = 0; a < result.size(); ++a)
            {
                // h² is the area factor from the Gauss square to the voxel's reference face, and
                // J² the one from there to physical size.
                result[a] += J * J * w[qa] * w[qb] * h * h * basis.N(0)[a];
            }
        }
    }
    return result;
}

TEST(VoxelSurfacePreintegration, FaceVectorsEqualADirectFaceIntegral)
{
    for (std::uint64_t p : {1u, 2u, 3u})
    {
        const std::uint64_t n = 3;
        const double J = 0.7;
        const auto pre =
            io::make_voxel_surface_preintegration<3>(p, {n, n, n}, J, kernel_test::legendre_basis());
        const std::uint64_t m3 = (p + 1) * (p + 1) * (p + 1);
        std::vector<double> vector(m3);
        // The three indices differ within each voxel, so mixing up two axes would show.
        for (const std::array<std::uint64_t, 3> voxel : {std::array<std::uint64_t, 3>{0, 1, 2}, {2, 0, 1}})
        {
            for (int f = 0; f < 6; ++f)
            {
                // The vector is not cleared between faces, so populate_field has to overwrite its
                // entries and not add to them.
                pre.populate_field(voxel, CellFace(f), vector);
                const auto expected = direct_face_integral(p, n, J, voxel, CellFace(f));
                for (std::uint64_t a = 0; a < m3; ++a)
                {
                    ASSERT_NEAR(vector[a], expected[a], 1e-14)
                        << "p " << p << " face " << f << " entry " << a;
                }
            }
        }
    }
}

TEST(VoxelSurfacePreintegration, SumsAdjacencyAndNormalBlocks)
{
    const double J = 2.0;
    const auto pre = io::make_voxel_surface_preintegration<3>(1, {2, 2, 2}, J, kernel_test::legendre_basis());
    std::vector<double> upper(8);
    std::vector<double> lower(8);
    pre.populate_field({0, 1, 0}, CellFace::PositiveX, upper);
    // The linear functions sum to 1: the face vector sums to J² × the face's reference area (1 × 1).
    EXPECT_NEAR(std::accumulate(upper.begin(), upper.end(), 0.0), J * J, 1e-14);
    // Seen from the neighbour, this is the same plane, at reference coordinate 0, so both vectors
    // must match exactly.
    pre.populate_field({1, 1, 0}, CellFace::NegativeX, lower);
    EXPECT_EQ(upper, lower);

    // Each of the three components takes 8 entries. The fill value -1 reveals which are written:
    // only the y block, 8 to 15. It equals the plain face vector although the face points towards
    // -y, so the sign of the normal is not included.
    std::vector<double> normal(24, -1.0);
    pre.populate_normal_field({1, 0, 1}, CellFace::NegativeY, normal);
    std::vector<double> face(8);
    pre.populate_field({1, 0, 1}, CellFace::NegativeY, face);
    for (std::size_t i = 0; i < 24; ++i)
    {
        EXPECT_EQ(normal[i], i >= 8 && i < 16 ? face[i - 8] : -1.0) << i;
    }
}

TEST(VoxelSurfacePreintegration, RefusedInput)
{
    try
    {
        io::make_voxel_surface_preintegration<3>(1, {2, 2, 4}, 1.0, kernel_test::legendre_basis());
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(),
                     "VoxelSurfacePreintegration is implemented only for elements with the same "
                     "number of voxels in all directions");
    }
    const auto pre =
        io::make_voxel_surface_preintegration<3>(1, {2, 2, 2}, 1.0, kernel_test::legendre_basis());
    std::vector<double> target(24);
    // Valid faces are 0 to 5; these are the nearest values beyond either end.
    for (int face : {6, -1})
    {
        try
        {
            pre.populate_normal_field({0, 0, 0}, CellFace(face), target);
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "invalid face encountered");
        }
    }
}

} // namespace
