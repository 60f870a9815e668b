/*
 * Checks the Gauss, split and triangle quadrature rules by integrating polynomials whose integrals
 * are known in closed form. For each kind there is a test that the rule is exact as far as it
 * should be, paired with one that it misses beyond that point, so a rule swapped for a stronger or
 * weaker one is noticed. Weights and the volume factor det_j are kept apart, and the sums multiply
 * them where the scaled result is wanted. Two kinds of failure are told apart: those that only
 * throw, and those checked by expect_failure.
 */
#include "../util/log_capture.h"

#include "quenta/fcm/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

using namespace quenta::fcm;

namespace
{

// ∫ x^k over [-1, 1].
double monomial_integral(int k)
{
    // Odd powers cancel over the symmetric interval; for k = 2 the result is 2/3.
    return k % 2 == 1 ? 0.0 : 2.0 / (k + 1);
}

// Weighted sum without the volume factor. A caller that needs it multiplies by det_j.
double sum_1d(const std::vector<double>& r, const std::vector<double>& w,
              const std::function<double(double)>& f)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < r.size(); ++k)
    {
        sum += w[k] * f(r[k]);
    }
    return sum;
}

double factorial(int n)
{
    // Returns a double because the arguments reach 16, and 16! is too large for a 32-bit int but
    // still exact in a double.
    return n <= 1 ? 1.0 : n * factorial(n - 1);
}

// Expects a failure that throws without writing a log record.
void expect_unlogged_error(const std::function<void()>& call, const std::string& message)
{
    // Must exist before the call, or records written during it would be missed.
    LogCapture capture;
    try
    {
        call();
        ADD_FAILURE() << "no failure, expected: " << message;
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(error.what(), message);
    }
    EXPECT_TRUE(capture.records().empty());
}

} // namespace

TEST(GaussQuadrature, ExactToDegreeTwoNMinusOne)
{
    for (std::uint64_t n = 1; n <= 4; ++n)
    {
        ProductQuadrature rule = make_gauss_quadrature(n, 0.125);
        ASSERT_EQ(rule.num_points(), n);
        // The factor is stored as given and not multiplied into the weights, which is why the sums
        // below compare with the plain integrals.
        EXPECT_EQ(rule.det_j(), 0.125);
        EXPECT_TRUE(std::is_sorted(rule.r().begin(), rule.r().end()));
        // Runs one power past the exact range. With one point, x^2 sums to 0 instead of 2/3, so
        // the last power has to miss.
        for (int k = 0; k <= static_cast<int>(2 * n); ++k)
        {
            const double sum = sum_1d(rule.r(), rule.w(), [k](double x) { return std::pow(x, k); });
            if (k < static_cast<int>(2 * n))
            {
                EXPECT_NEAR(sum, monomial_integral(k), 1e-15) << n << " points, x^" << k;
            }
            else
            {
                EXPECT_GT(std::abs(sum - monomial_integral(k)), 1e-3) << n << " points, x^" << k;
            }
        }
    }
    // In three dimensions x²y⁴z⁶ (degree 6 on one axis) needs four points.
    const double exact = monomial_integral(2) * monomial_integral(4) * monomial_integral(6);
    // Three points are exact up to degree 5 and miss z^6; four points reach degree 7.
    for (std::uint64_t n : {3, 4})
    {
        ProductQuadrature rule = make_gauss_quadrature(n, 1.0);
        double sum = 0.0;
        for (std::uint64_t i = 0; i < n; ++i)
            for (std::uint64_t j = 0; j < n; ++j)
                for (std::uint64_t k = 0; k < n; ++k)
                {
                    sum += rule.w()[i] * rule.w()[j] * rule.w()[k] * std::pow(rule.r()[i], 2) *
                           std::pow(rule.r()[j], 4) * std::pow(rule.r()[k], 6);
                }
        if (n == 4)
        {
            EXPECT_NEAR(sum, exact, 1e-15);
        }
        else
        {
            EXPECT_GT(std::abs(sum - exact), 1e-3);
        }
    }
    // The nearest counts on either side of the supported range from 1 to 4.
    for (std::uint64_t n : {0, 5})
    {
        expect_unlogged_error([n] { make_gauss_quadrature(n, 1.0); }, "invalid quadrature order");
    }
}

TEST(SplitQuadrature, SubIntervalsAndScaling)
{
    SplitQuadrature split = make_grid_quadrature(2, 3, make_gauss_quadrature(2, 1.0));
    ASSERT_EQ(split.num_points(), 4u);
    // Each base point is halved and shifted to the middle of its sub-interval: -0.5 - 0.57735 / 2
    // = -0.788675.
    const double expected[] = {-0.7886751345948129, -0.2113248654051871, 0.2113248654051871,
                               0.7886751345948129};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(split.r()[k], expected[k], 1e-15);
        EXPECT_EQ(split.w()[k], 1.0);
    }
    // The weights stay at 1 and the shrinking goes into the factor instead: 1 / 2^3 for two
    // sub-intervals in three dimensions.
    EXPECT_EQ(split.det_j(), 0.125);
    EXPECT_EQ(split.num_breaks(), 2u);
    EXPECT_EQ(split.break_size(), 2u);
    // Half-open, so the second sub-interval owns points 2 and 3.
    EXPECT_EQ(split.range(1), (std::pair<std::uint64_t, std::uint64_t>(2, 4)));

    // One break keeps the base rule.
    ProductQuadrature base = make_gauss_quadrature(3, 0.5);
    SplitQuadrature same = make_grid_quadrature(1, 3, base);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(same.r()[k], base.r()[k], 1e-15);
    }
    EXPECT_EQ(same.det_j(), 0.5);

    // Every sub-cell's weights sum to 2^d; all sub-cells give the cell volume 2^d·det_j.
    const double det_j = 0.3;
    SplitQuadrature cells = make_grid_quadrature(3, 3, make_gauss_quadrature(4, det_j));
    double total = 0.0;
    for (std::uint64_t i = 0; i < 3; ++i)
        for (std::uint64_t j = 0; j < 3; ++j)
            for (std::uint64_t k = 0; k < 3; ++k)
            {
                double cell = 0.0;
                for (std::uint64_t a = cells.range(i).first; a < cells.range(i).second; ++a)
                    for (std::uint64_t b = cells.range(j).first; b < cells.range(j).second; ++b)
                        for (std::uint64_t c = cells.range(k).first; c < cells.range(k).second; ++c)
                        {
                            cell += cells.w()[a] * cells.w()[b] * cells.w()[c];
                        }
                EXPECT_NEAR(cell, 8.0, 1e-14);
                total += cells.det_j() * cell;
            }
    // 27 sub-cells of weight 8, each scaled by 0.3 / 27, add up to 2.4.
    EXPECT_NEAR(total, 8.0 * det_j, 1e-14);

    // A different cubic on each third of [-1, 1] is integrated exactly with the 2-point base rule.
    auto piecewise = [](double x)
    {
        if (x < -1.0 / 3.0)
            return x * x * x - 2.0 * x;
        if (x < 1.0 / 3.0)
            return 4.0 * x * x + 1.0;
        return -3.0 * x * x * x + x * x;
    };
    // Integral from a to b of the cubic with coefficients c3 down to c0, used once for each third.
    auto antiderivative = [](double a, double b, double c3, double c2, double c1, double c0)
    {
        auto f = [&](double x)
        { return c3 * std::pow(x, 4) / 4 + c2 * std::pow(x, 3) / 3 + c1 * x * x / 2 + c0 * x; };
        return f(b) - f(a);
    };
    const double exact = antiderivative(-1, -1.0 / 3, 1, 0, -2, 0) +
                         antiderivative(-1.0 / 3, 1.0 / 3, 0, 4, 0, 1) +
                         antiderivative(1.0 / 3, 1, -3, 1, 0, 0);
    // The second argument is the dimension, so here the factor is 1/3 and not 1/27.
    SplitQuadrature thirds = make_grid_quadrature(3, 1, make_gauss_quadrature(2, 1.0));
    EXPECT_NEAR(thirds.det_j() * sum_1d(thirds.r(), thirds.w(), piecewise), exact, 1e-14);
    SplitQuadrature whole = make_grid_quadrature(1, 1, make_gauss_quadrature(2, 1.0));
    // The same two-point rule stretched across the jumps must miss, which shows that the splitting
    // is what makes the result exact.
    EXPECT_GT(std::abs(whole.det_j() * sum_1d(whole.r(), whole.w(), piecewise) - exact), 1e-3);

    expect_failure([] { make_grid_quadrature(0, 3, make_gauss_quadrature(2, 1.0)); }, "num_breaks > 0",
                   "a split quadrature needs at least one sub-interval");
    // The constructor checks the count itself, so building the rule directly gives the same
    // failure as the factory function.
    expect_failure([] { SplitQuadrature(0, make_gauss_quadrature(2, 1.0)); }, "num_breaks > 0",
                   "a split quadrature needs at least one sub-interval");
}

TEST(TriangleQuadrature, ExactnessOfEveryRule)
{
    struct Case
    {
        std::uint64_t order;
        std::uint64_t num_points;
        int degree;
    };
    // The degree is the one the rule really reaches, which can exceed the order asked for: order 8
    // returns the 19-point rule of order 9, and order 0 the one-point rule.
    const Case cases[] = {{0, 1, 1},    {1, 1, 1},    {2, 3, 2},    {3, 4, 3},   {4, 6, 4},
                          {5, 7, 5},    {6, 12, 6},   {7, 12, 7},   {8, 19, 9},  {9, 19, 9},
                          {10, 28, 11}, {11, 28, 11}, {12, 37, 13}, {13, 37, 13}};
    for (const Case& c : cases)
    {
        TriangleQuadrature rule = make_triangle_quadrature(c.order);
        ASSERT_EQ(rule.num_points(), c.num_points) << "order " << c.order;
        // The weights sum to the area of the triangle with corners (0, 0), (1, 0) and (0, 1).
        EXPECT_NEAR(std::accumulate(rule.w().begin(), rule.w().end(), 0.0), 0.5, 1e-14)
            << "order " << c.order;
        bool negative = false;
        for (std::uint64_t i = 0; i < rule.num_points(); ++i)
        {
            const double r = rule.r()[i], s = rule.s()[i];
            EXPECT_TRUE(r >= -1e-15 && s >= -1e-15 && r + s <= 1.0 + 1e-14) << c.order << " point " << i;
            negative = negative || rule.w()[i] < 0.0;
        }
        // Among the listed rules, a negative weight is expected for order 3 and for no other.
        EXPECT_EQ(negative, c.order == 3);
        // ∫ r^a s^b over the triangle = a! b! / (a + b + 2)!.
        double worst_beyond = 0.0;
        // Visits each pair of powers up to one degree beyond the rule, so the last diagonal holds
        // the monomials it is not expected to integrate.
        for (int a = 0; a <= c.degree + 1; ++a)
        {
            for (int b = 0; a + b <= c.degree + 1; ++b)
            {
                double sum = 0.0;
                for (std::uint64_t i = 0; i < rule.num_points(); ++i)
                {
                    sum += rule.w()[i] * std::pow(rule.r()[i], a) * std::pow(rule.s()[i], b);
                }
                // For a = 1 and b = 0 this is 1 / 3! = 1/6.
                const double exact = factorial(a) * factorial(b) / factorial(a + b + 2);
                if (a + b <= c.degree)
                {
                    EXPECT_NEAR(sum, exact, 1e-12 * exact)
                        << "order " << c.order << ": r^" << a << " s^" << b;
                }
                else
                {
                    // Keeps the largest relative error, because single monomials of the higher
                    // degree may still come out right; one clear miss is enough.
                    worst_beyond = std::max(worst_beyond, std::abs(sum - exact) / exact);
                }
            }
        }
        // No rule is exact one degree further.
        EXPECT_GT(worst_beyond, 1e-6) << "order " << c.order;
    }
    EXPECT_EQ(make_triangle_quadrature(8).r(), make_triangle_quadrature(9).r());
    // 14 is the first order past the table, and it throws without logging. The size mismatches
    // below are checked by expect_failure with a condition text.
    expect_unlogged_error([] { make_triangle_quadrature(14); }, "quadrature order not implemented");
    expect_failure(
        [] {
            TriangleQuadrature({0.1, 0.2}, {0.1}, {0.5, 0.5});
        },
        "r_.size() == s_.size()", "triangle quadrature size mismatch");
    expect_failure(
        [] {
            // Here r and s agree, so the first size check passes and the one for the weights
            // fails.
            TriangleQuadrature({0.1, 0.2}, {0.1, 0.3}, {0.5});
        },
        "r_.size() == w_.size()", "triangle quadrature size mismatch");
}
