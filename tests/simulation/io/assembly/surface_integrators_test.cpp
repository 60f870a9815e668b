/*
 * Checks surface integration over triangles at two levels. The lower one is a loop over quadrature
 * points, which hands a callback the position, unit normal and weight W of each point. The upper
 * one is the integrator built by io::make_triangle_integrator, which puts a triangle's
 * contribution into an element matrix and an element vector. Entries are grouped by component, so
 * with n functions component c takes the indices c·n to (c + 1)·n - 1. Expected values are areas
 * and normals worked out by hand, or the result of a second integrator.
 */
#include "kernel_fixtures.h"

#include "quenta/io/surface_integrators.h"
#include "quenta/muparser/parse_to_function.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace
{

using namespace quenta;

// The single weight 0.5 is the area of the reference triangle. W is that weight times the length
// of the cross product of the edges, 0.5·4 = 2 for the first triangle below.
const fcm::TriangleQuadrature one_point({1.0 / 3.0}, {1.0 / 3.0}, {0.5});

// Cells of size 1 over [0, 2] × [0, 1] × [0, 1].
const fcm::GridGeometry<3> grid({0, 0, 0}, {2, 1, 1}, {2, 1, 1});

TEST(SurfaceIntegrators, PointLoopWeightsNormalsAndDegenerateTriangles)
{
    // The edges (2, 0, 0) and (0, 0, 2) have the cross product (0, -4, 0), hence the normal (0,
    // -1, 0). The centroid is (5/3, 0, 2/3).
    const util::Triangle<3, double> triangle({1, 0, 0}, {3, 0, 0}, {1, 0, 2}); // area 2 in the plane y = 0
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<double, 3>> normals;
    double total = 0.0;
    fcm::for_each_quadrature_point(triangle, one_point,
                                   [&](const std::array<double, 2>&, const std::array<double, 3>& x,
                                       const std::array<double, 3>& normal, double W)
                                   {
                                       points.push_back(x);
                                       normals.push_back(normal);
                                       total += W;
                                   });
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0][0], 5.0 / 3.0, 1e-15);
    EXPECT_NEAR(points[0][2], 2.0 / 3.0, 1e-15);
    EXPECT_DOUBLE_EQ(total, 2.0);
    EXPECT_EQ(normals[0], (std::array<double, 3>{0, -1, 0}));

    // Swapping the last two vertices turns the cross product into (0, 4, 0), so the normal flips
    // to +y while the area stays 2. Here several weights are summed, hence the tolerance.
    const util::Triangle<3, double> reversed({1, 0, 0}, {1, 0, 2}, {3, 0, 0});
    const auto rule = fcm::make_triangle_quadrature(4);
    double reversed_total = 0.0;
    fcm::for_each_quadrature_point(reversed, rule,
                                   [&](const std::array<double, 2>&, const std::array<double, 3>&,
                                       const std::array<double, 3>& normal, double W)
                                   {
                                       EXPECT_EQ(normal, (std::array<double, 3>{0, 1, 0}));
                                       reversed_total += W;
                                   });
    EXPECT_NEAR(reversed_total, 2.0, 1e-14);

    // The edges are parallel, so their cross product is zero and gives no normal. If the call
    // returns without throwing, ADD_FAILURE fails the test.
    const util::Triangle<3, double> collinear({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    try
    {
        fcm::for_each_quadrature_point(collinear, one_point, [](auto&&...) {});
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "triangle with vertices\n V1 : " + util::to_log_str(std::array{0.0, 0.0, 0.0}) +
                      "\n V2 : " + util::to_log_str(std::array{1.0, 1.0, 1.0}) +
                      "\n V3 : " + util::to_log_str(std::array{2.0, 2.0, 2.0}) + "\n has zero area");
    }
}

// Component 1 of 2 is loaded, so of the 16 vector entries only 8 to 15 may change, and the 16 × 16
// matrix must stay zero because a Neumann value contributes to the vector alone.
TEST(SurfaceIntegrators, NeumannAddsAreaTimesValue)
{
    // A triangle inside cell 1 (x in [1, 2]) of area S = 0.5·0.6·0.8 = 0.24.
    const util::Triangle<3, double> triangle({1.1, 0.1, 0.5}, {1.7, 0.1, 0.5}, {1.1, 0.9, 0.5});
    const double S = 0.24;
    auto evaluator = fcm::point_basis_evaluator(1, 3, kernel_test::legendre_basis());
    const auto rule = fcm::make_triangle_quadrature(4);
    const std::uint64_t n = 8;
    // A number and a formula with the same value must give the same integral, 0.24·4 = 0.96.
    for (const io::PointValue& value :
         {io::PointValue{4.0}, io::PointValue{muparser::parse_to_function("4", {"x", "y", "z"})}})
    {
        auto integrator = io::make_triangle_integrator<3>(io::NeumannValue{value}, rule, evaluator, 1, 2);
        std::vector<double> matrix(4 * n * n, 0.0);
        std::vector<double> target(2 * n, 0.0);
        integrator(triangle, grid, fcm::ActiveIndex<3>{1, {1, 0, 0}, 1}, matrix, target);
        // Linear functions sum to 1: Σ rhs = S·v, only in component 1.
        EXPECT_NEAR(std::accumulate(target.begin() + n, target.end(), 0.0), S * 4.0, 1e-14);
        EXPECT_EQ(std::accumulate(target.begin(), target.begin() + n, 0.0), 0.0);
        EXPECT_EQ(matrix, std::vector<double>(4 * n * n, 0.0));
    }
    // A one-point rule adds S·v·N_a(centroid).
    auto integrator = io::make_triangle_integrator<3>(io::NeumannValue{4.0}, one_point, evaluator, 0, 1);
    std::vector<double> matrix(n * n, 0.0);
    std::vector<double> target(n, 0.0);
    integrator(triangle, grid, fcm::ActiveIndex<3>{1, {1, 0, 0}, 1}, matrix, target);
    // The centroid is ((1.1 + 1.7 + 1.1)/3, (0.1 + 0.1 + 0.9)/3, 0.5) = (1.3, 11/30, 0.5);
    // grid.rst converts it to the reference coordinates of cell (1, 0, 0), which the basis
    // expects.
    const auto& N = evaluator.tensor_eval<3>(grid.rst({1, 0, 0}, {1.3, 11.0 / 30.0, 0.5}), {2.0, 2.0, 2.0});
    for (std::uint64_t a = 0; a < n; ++a)
    {
        EXPECT_NEAR(target[a], S * 4.0 * N.N(0)[a], 1e-15) << a;
    }
}

// The vector must be the Neumann vector for value 1 scaled by 100·2 = 200, and the matrix
// symmetric, with entries only where row and column both belong to component 1. With p = 2 an
// element has 3³ = 27 functions, so that block covers indices 27 to 53 of 81.
TEST(SurfaceIntegrators, WeakDirichletStaysInItsComponentBlock)
{
    const util::Triangle<3, double> triangle({0.2, 0.2, 0.3}, {0.8, 0.2, 0.3}, {0.2, 0.7, 0.9});
    auto evaluator = fcm::point_basis_evaluator(2, 3, kernel_test::legendre_basis());
    const auto rule = fcm::make_triangle_quadrature(8);
    const std::uint64_t n = 27;
    const std::uint64_t size = 3 * n;
    auto integrator = io::make_triangle_integrator<3>(io::WeakDirichlet{100.0, 2.0}, rule, evaluator, 1, 3);
    auto unit = io::make_triangle_integrator<3>(io::NeumannValue{1.0}, rule, evaluator, 1, 3);
    std::vector<double> matrix(size * size, 0.0);
    std::vector<double> target(size, 0.0);
    integrator(triangle, grid, fcm::ActiveIndex<3>{0, {0, 0, 0}, 0}, matrix, target);
    std::vector<double> unit_matrix(size * size, 0.0);
    std::vector<double> unit_target(size, 0.0);
    unit(triangle, grid, fcm::ActiveIndex<3>{0, {0, 0, 0}, 0}, unit_matrix, unit_target);
    for (std::uint64_t r = 0; r < size; ++r)
    {
        const bool row_inside = r >= n && r < 2 * n;
        EXPECT_NEAR(target[r], 200.0 * unit_target[r], 1e-12) << r;
        // The comparison is exact because entries of the other components must not be touched, not
        // even by rounding.
        if (!row_inside)
        {
            ASSERT_EQ(target[r], 0.0);
        }
        for (std::uint64_t c = 0; c < size; ++c)
        {
            const bool inside = row_inside && c >= n && c < 2 * n;
            if (!inside)
            {
                ASSERT_EQ(matrix[r * size + c], 0.0);
            }
            else
            {
                ASSERT_NEAR(matrix[r * size + c], matrix[c * size + r], 1e-12);
            }
        }
    }
    // Components count from 0, so 3 is one past the last of 3 fields, and 2 is the highest one
    // accepted.
    EXPECT_THROW(io::make_triangle_integrator<3>(io::NeumannValue{1.0}, rule, evaluator, 3, 3),
                 std::runtime_error);
    EXPECT_NO_THROW(io::make_triangle_integrator<3>(io::NeumannValue{1.0}, rule, evaluator, 2, 3));
}

} // namespace
