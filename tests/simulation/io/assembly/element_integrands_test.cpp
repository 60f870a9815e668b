/*
 * Checks the element operators (strain, stress, gradient, flux and curl) and the matrices built
 * from them against fields whose derivatives are known by hand. Most tests follow one path: a
 * basis evaluator and the half element sizes J make an integrand, eval_point returns its entries
 * at a reference point in [-1, 1]^3, and apply multiplies them with the coefficients of a
 * trilinear field. Others compare two integrands entry by entry, copying the first result out
 * before the second is evaluated. The last test feeds the matrix builders bases with the wrong
 * number of points or a target of the wrong width.
 */
#include "kernel_fixtures.h"

#include "quenta/io/element_integrands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace
{

using namespace quenta;
using kernel_test::legendre_basis;
using kernel_test::trilinear_coefficients;

// Operator rows times coefficients at one point.
template <typename Entry>
std::vector<double> apply(const Entry& entry, std::uint64_t rows, std::uint64_t cols,
                          const std::vector<double>& u)
{
    // The vector u must hold at least cols coefficients; its length is not checked here.
    std::vector<double> result(rows, 0.0);
    for (std::uint64_t r = 0; r < rows; ++r)
    {
        for (std::uint64_t c = 0; c < cols; ++c)
        {
            result[r] += entry(r, c) * u[c];
        }
    }
    return result;
}

TEST(ElementIntegrands, SizesForLinearShapeFunctions)
{
    // Degree 1 in three dimensions has 2^3 = 8 shape functions. Vector fields need three
    // coefficients per function, hence 24 columns, while scalar fields need 8.
    const auto evaluator = fcm::point_basis_evaluator(1, 3, legendre_basis());
    const std::array<double, 3> J{0.5, 0.5, 0.5};
    EXPECT_EQ(fcm::make_strain_integrand<3>(evaluator, J, 1.0, 0.3).num_rows(), 6u);
    EXPECT_EQ(fcm::make_strain_integrand<3>(evaluator, J, 1.0, 0.3).num_cols(), 24u);
    EXPECT_EQ(fcm::make_stress_integrand<3>(evaluator, J, 1.0, 0.3).num_cols(), 24u);
    EXPECT_EQ(fcm::make_gradient_integrand<3>(evaluator, J, 1.0).num_rows(), 3u);
    EXPECT_EQ(fcm::make_flux_integrand<3>(evaluator, J, 1.0).num_cols(), 8u);
    EXPECT_EQ(fcm::make_magnetic_field_integrand<3>(evaluator, J, 1.0).num_cols(), 24u);
    EXPECT_EQ(fcm::make_elasticity_matrix_integrand(evaluator, J, 1.0, 0.3).num_rows(), 24u);
    // The magnetic and diffusion matrices take their coefficient as a function of position, unlike
    // the field integrands above, which take a constant.
    EXPECT_EQ(fcm::make_magnetic_matrix_integrand(evaluator, J, [](std::array<double, 3>) { return 1.0; })
                  .num_cols(),
              24u);
    EXPECT_EQ(fcm::make_diffusion_matrix_integrand<3>(evaluator, J, [](std::array<double, 3>) { return 1.0; })
                  .num_cols(),
              8u);
}

TEST(ElementIntegrands, StrainOfAStretchIsItsGradient)
{
    // Element of size (2, 4, 6): physical x = x0 + (r + 1)·h/2; u_x = x gives ε_xx = 1 and no
    // other strain, at any point and for any degree.
    for (std::uint64_t p : {1u, 2u, 3u})
    {
        // J holds half the element sizes, so a derivative in r is divided by J to become a
        // physical one.
        const std::array<double, 3> J{1.0, 2.0, 3.0};
        auto strain =
            fcm::make_strain_integrand<3>(fcm::point_basis_evaluator(p, 3, legendre_basis()), J, 1.0, 0.3);
        const auto u = trilinear_coefficients(p, 3,
                                              [](std::array<double, 3> r) {
                                                  // This is x itself with the element starting at 5:
                                                  // the derivative in r is 1, and divided by J = 1 it
                                                  // gives a strain of 1.
                                                  return std::array<double, 3>{5.0 + (r[0] + 1.0), 0.0, 0.0};
                                              });
        // One point lies inside the element and the other on its boundary, as the strain must be
        // constant up to the edges.
        for (const std::array<double, 3> r : {std::array{0.1, -0.7, 0.3}, std::array{-1.0, 1.0, 0.0}})
        {
            const auto eps = apply(strain.eval_point({0, {}}, r, 1.0), 6, strain.num_cols(), u);
            EXPECT_NEAR(eps[0], 1.0, 1e-13) << p;
            for (int k = 1; k < 6; ++k)
            {
                EXPECT_NEAR(eps[k], 0.0, 1e-13) << p << " row " << k;
            }
        }
        // A shear u_x = y gives γ_xy = 1 only (engineering shear).
        const auto v = trilinear_coefficients(p, 3,
                                              [](std::array<double, 3> r) {
                                                  // The derivative in r is 2 and J along y is 2, so
                                                  // the physical derivative is 1. The constant part of
                                                  // y is dropped because it does not affect a
                                                  // derivative.
                                                  return std::array<double, 3>{2.0 * r[1], 0.0, 0.0};
                                              });
        const auto gamma = apply(strain.eval_point({0, {}}, {0.2, 0.4, -0.5}, 1.0), 6, strain.num_cols(), v);
        // Row 3 holds the xy shear as the sum of both cross derivatives, 1 + 0 = 1; the tensor
        // component would be 0.5.
        const double expected[6] = {0, 0, 0, 1, 0, 0};
        for (int k = 0; k < 6; ++k)
        {
            EXPECT_NEAR(gamma[k], expected[k], 1e-13) << p << " row " << k;
        }
    }
}

TEST(ElementIntegrands, CurlOfAGradientVanishes)
{
    // u = ∇(x·y·z) = (yz, xz, xy) on the reference element (J = 1), trilinear.
    const std::array<double, 3> J{1.0, 1.0, 1.0};
    // With J = 1 reference and physical derivatives coincide, so the expected curls can be read
    // straight from the formulas.
    auto field =
        fcm::make_magnetic_field_integrand<3>(fcm::point_basis_evaluator(2, 3, legendre_basis()), J, 1.0);
    const auto u =
        trilinear_coefficients(2, 3,
                               [](std::array<double, 3> r) {
                                   return std::array<double, 3>{r[1] * r[2], r[0] * r[2], r[0] * r[1]};
                               });
    // In each row two equal terms cancel; the x row, for example, is d(xy)/dy - d(xz)/dz = x - x,
    // or 0.3 - 0.3 at this point.
    const auto curl = apply(field.eval_point({0, {}}, {0.3, -0.2, 0.8}, 1.0), 3, field.num_cols(), u);
    for (double c : curl)
    {
        EXPECT_NEAR(c, 0.0, 1e-13);
    }
    // The curl of (−y, x, 0)/… is (0, 0, 2): the signs of the operator.
    const auto w = trilinear_coefficients(2, 3,
                                          [](std::array<double, 3> r) {
                                              return std::array<double, 3>{-r[1], r[0], 0.0};
                                          });
    const auto rotation = apply(field.eval_point({0, {}}, {0.3, -0.2, 0.8}, 1.0), 3, field.num_cols(), w);
    EXPECT_NEAR(rotation[0], 0.0, 1e-13);
    EXPECT_NEAR(rotation[1], 0.0, 1e-13);
    // The z row is d(x)/dx - d(-y)/dy = 1 + 1. A wrong sign on one term would give 0 here, a case
    // the gradient field above cannot tell apart from a uniformly flipped sign.
    EXPECT_NEAR(rotation[2], 2.0, 1e-13);
}

TEST(ElementIntegrands, OnePointElasticMatrixIsWeightedAtCA)
{
    // Three different half sizes make a mix-up of axes visible, which a cubic element would hide.
    const std::array<double, 3> J{0.5, 1.0, 0.25};
    const std::array<double, 3> r{0.3, -0.6, 0.1};
    const double w = 0.7;
    auto strain =
        fcm::make_strain_integrand<3>(fcm::point_basis_evaluator(2, 3, legendre_basis()), J, 210.0, 0.3);
    auto matrix = fcm::make_elasticity_matrix_integrand(fcm::point_basis_evaluator(2, 3, legendre_basis()), J,
                                                        210.0, 0.3);
    const auto C = fcm::make_isotropic_elasticity_tensor(210.0, 0.3);
    const std::uint64_t N = matrix.num_rows();
    // The strain operator, copied out before the matrix integrand is evaluated.
    std::vector<double> A(6 * N);
    {
        const auto entry = strain.eval_point({0, {}}, r, 1.0);
        for (std::uint64_t k = 0; k < 6; ++k)
        {
            for (std::uint64_t c = 0; c < N; ++c)
            {
                // Stored row by row, N entries per strain component, so entry (k, c) sits at k * N
                // + c; the sums below rely on this layout.
                A[k * N + c] = entry(k, c);
            }
        }
    }
    const auto K = matrix.eval_point({0, {}}, r, w);
    double largest = 0.0;
    for (std::uint64_t i = 0; i < N; ++i)
    {
        for (std::uint64_t j = 0; j < N; ++j)
        {
            double expected = 0.0;
            for (std::uint64_t k = 0; k < 6; ++k)
            {
                for (std::uint64_t l = 0; l < 6; ++l)
                {
                    // Adds one term of the product of A transposed, C and A, with k and l running
                    // over the six strain components.
                    expected += A[k * N + i] * C[k][l] * A[l * N + j];
                }
            }
            expected *= w;
            largest = std::max(largest, std::abs(expected));
            // The tolerance is absolute for entries near zero and relative for large ones. ASSERT
            // stops at the first mismatch instead of reporting up to N * N of them.
            ASSERT_NEAR(K(i, j), expected, 1e-10 * (1.0 + std::abs(expected))) << i << " " << j;
            // The matrix must be symmetric, as C is symmetric and A stands on both sides.
            ASSERT_NEAR(K(i, j), K(j, i), 1e-10 * (1.0 + std::abs(expected)));
        }
    }
    // Rules out a comparison that passes just because both matrices are zero.
    EXPECT_GT(largest, 1.0);
}

TEST(ElementIntegrands, FluxIsConductivityTimesGradient)
{
    const std::array<double, 3> J{0.5, 0.5, 2.0};
    auto gradient =
        fcm::make_gradient_integrand<3>(fcm::point_basis_evaluator(2, 3, legendre_basis()), J, 3.5);
    auto flux = fcm::make_flux_integrand<3>(fcm::point_basis_evaluator(2, 3, legendre_basis()), J, 3.5);
    const std::array<double, 3> r{-0.4, 0.9, 0.2};
    std::vector<double> g(3 * gradient.num_cols());
    {
        // The gradient and the flux are evaluated at the same point with the same last argument,
        // 2.0, so their ratio must be the conductivity alone.
        const auto entry = gradient.eval_point({0, {}}, r, 2.0);
        for (std::uint64_t i = 0; i < 3; ++i)
        {
            for (std::uint64_t j = 0; j < gradient.num_cols(); ++j)
            {
                g[i * gradient.num_cols() + j] = entry(i, j);
            }
        }
    }
    const auto q = flux.eval_point({0, {}}, r, 2.0);
    for (std::uint64_t i = 0; i < 3; ++i)
    {
        for (std::uint64_t j = 0; j < flux.num_cols(); ++j)
        {
            // The factor is +3.5: this flux carries no minus sign. Indexing g by the flux's column
            // count assumes that both operators have the same width.
            EXPECT_DOUBLE_EQ(q(i, j), 3.5 * g[i * flux.num_cols() + j]);
        }
    }
    // The gradient of the linear field 2 + (r_z + 1)·J_z = z is (0, 0, 1) in physical units.
    const auto z =
        trilinear_coefficients(2, 1,
                               [](std::array<double, 3> s) {
                                   // A scalar field uses just the first component; the other two
                                   // are filler for the three-component signature. Its derivative
                                   // in r_z is 2, and divided by J_z = 2 it gives 1.
                                   return std::array<double, 3>{2.0 + (s[2] + 1.0) * 2.0, 0.0, 0.0};
                               });
    const auto grad = apply(gradient.eval_point({0, {}}, r, 1.0), 3, gradient.num_cols(), z);
    EXPECT_NEAR(grad[0], 0.0, 1e-13);
    EXPECT_NEAR(grad[1], 0.0, 1e-13);
    EXPECT_NEAR(grad[2], 1.0, 1e-13);
}

TEST(ElementIntegrands, TwoPointBasisFailsForDiffusionAndMagnetics)
{
    fcm::TensorBasisEval two_points(8, 3, 2);
    util::Matrix A;
    util::Matrix B;
    // Calls the given builder on the two-point basis and compares the whole message. An exception
    // of another type is not caught here and fails the test.
    const auto fails_with = [&](auto&& matrices, const std::string& text)
    {
        try
        {
            matrices(two_points, fcm::MultiIndex<3>{0, {}}, std::array<double, 3>{}, A, B);
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), text);
            return;
        }
        ADD_FAILURE() << "no failure: " << text;
    };
    fails_with(fcm::make_diffusion_matrices<3>(1.0),
               "DiffusionMatrices failed: expecting only one shape function evaluation point");
    fails_with(fcm::make_magnetic_matrices([](std::array<double, 3>) { return 1.0; }),
               "MagneticMatrices failed: expecting only one shape function evaluation point");
    // The elasticity builder accepts the same two-point basis the other two reject, and its
    // operator still has the six strain rows.
    EXPECT_NO_THROW(fcm::make_elasticity_matrices(1.0, 0.3)(two_points, {0, {}}, {}, A, B));
    EXPECT_EQ(A.num_rows(), 6u);
    // An empty law is a programming error of its own kind.
    EXPECT_THROW(fcm::ElasticityMatrices{}(two_points, {0, {}}, {}, A, B), std::bad_function_call);
    // The gradient checks the target's width.
    util::Matrix narrow(3, 7);
    // With 8 shape functions the gradient needs 8 columns; narrow has 7. A single point is used so
    // that the width is what the call trips over.
    fcm::TensorBasisEval one_point(8, 3, 1);
    try
    {
        fcm::gradient_operator<3>(one_point, narrow);
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "target matrix has size mismatching the basis");
    }
}

} // namespace
