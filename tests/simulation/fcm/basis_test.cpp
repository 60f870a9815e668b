/*
 * Checks one-dimensional shape functions built from integrated Legendre polynomials, then the
 * tables and evaluators that store them. The helpers call the function under test through spans
 * over vectors of p + 1 entries and hand back values or derivatives, which later tests reuse as
 * factors for tensor products. Expected numbers come from stored constants, std::legendre, central
 * differences and quadrature. The table tests compare both named accessors and raw offsets from
 * begin(), so they pin the memory layout as well as the numbers.
 */
#include "../util/log_capture.h"

#include "quenta/fcm/basis.h"
#include "quenta/fcm/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace quenta::fcm;
using quenta::util::Span;

namespace
{

// The template argument 1 requests values and first derivatives, so two spans are passed even
// though one result is dropped. The spans view the local vectors, which are filled in place.
std::vector<double> values_at(std::uint64_t p, double x)
{
    std::vector<double> values(p + 1), derivatives(p + 1);
    integrated_legendre<1>(p, x, {Span<double>(values), Span<double>(derivatives)});
    return values;
}

std::vector<double> derivatives_at(std::uint64_t p, double x)
{
    std::vector<double> values(p + 1), derivatives(p + 1);
    integrated_legendre<1>(p, x, {Span<double>(values), Span<double>(derivatives)});
    return derivatives;
}

// The same functions from the library's Legendre polynomials.
double reference_value(std::uint64_t p, std::uint64_t i, double x)
{
    // Index 0 and index p hold the two linear end functions, with the higher-degree ones between
    // them. For p = 1 these two branches cover both indices and no bubble exists.
    if (i == 0)
    {
        return (1.0 - x) / 2.0;
    }
    if (i == p)
    {
        return (1.0 + x) / 2.0;
    }
    // Here i is at least 1, so j is at least 2 and the unsigned j - 2 cannot wrap. Example: i = 1,
    // x = 0 gives (-0.5 - 1) / sqrt(6) = -0.6124, the middle value of the p = 2 case in
    // KnownValues.
    const unsigned j = static_cast<unsigned>(i + 1);
    return (std::legendre(j, x) - std::legendre(j - 2, x)) / std::sqrt(4.0 * j - 2.0);
}

} // namespace

TEST(IntegratedLegendre, KnownValues)
{
    struct Case
    {
        std::uint64_t p;
        double x;
        std::vector<double> values;
    };
    const Case cases[] = {
        {1, 0.3, {0.35, 0.65}},
        {2, 0.0, {0.5, -0.6123724356957946, 0.5}},
        {3, 0.5, {0.25, -0.4592793267718459, -0.29646353064078557, 0.75}},
        {5,
         0.3,
         {0.35, -0.557258916483173, -0.21582545030649186, 0.11704372013002234, 0.17156443443581557, 0.65}},
    };
    for (const Case& c : cases)
    {
        std::vector<double> values = values_at(c.p, c.x);
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            EXPECT_NEAR(values[i], c.values[i], 1e-15) << "p " << c.p << " function " << i;
        }
        // The values-only form agrees.
        std::vector<double> only(c.p + 1);
        integrated_legendre<0>(c.p, c.x, {Span<double>(only)});
        // Compared without a tolerance: leaving out the derivatives must not change a single bit
        // of the values.
        EXPECT_EQ(only, values);
    }
    EXPECT_EQ(derivatives_at(1, 0.7), (std::vector<double>{-0.5, 0.5}));
    // The first bubble has the derivative sqrt(1.5) * x, which is zero at the centre.
    EXPECT_NEAR(derivatives_at(2, 0.0)[1], 0.0, 1e-15);
}

TEST(IntegratedLegendre, AgreesWithLegendrePolynomialsAndCentralDifferences)
{
    // Degrees past five use the same normalisation rule.
    for (std::uint64_t p = 1; p <= 10; ++p)
    {
        for (double x : {-1.0, -0.83, -0.2, 0.0, 0.41, 0.97, 1.0})
        {
            std::vector<double> values = values_at(p, x);
            std::vector<double> derivatives = derivatives_at(p, x);
            const double h = 1e-6;
            // At x = -1 and x = 1 one of the two sample points lies 1e-6 outside the interval, so
            // the function must accept such arguments. reference_value is called at x itself,
            // since std::legendre is defined for |x| <= 1.
            std::vector<double> above = values_at(p, x + h), below = values_at(p, x - h);
            for (std::uint64_t i = 0; i <= p; ++i)
            {
                EXPECT_NEAR(values[i], reference_value(p, i, x), 1e-13) << p << " " << i << " " << x;
                // Rounding errors near 1e-16 are divided by 2e-6, so the difference quotient is
                // good to about 1e-10; the tolerance of 1e-7 leaves room for that.
                EXPECT_NEAR(derivatives[i], (above[i] - below[i]) / (2 * h), 1e-7)
                    << p << " " << i << " " << x;
            }
            // The vertex functions form a partition of unity; at the ends the bubbles vanish.
            EXPECT_NEAR(values[0] + values[p], 1.0, 1e-15);
            if (std::abs(x) == 1.0)
            {
                // Function 0 is 1 at the left end and function p at the right end. Both results
                // are exact in floating point, hence no tolerance.
                EXPECT_EQ(values[x < 0 ? 0 : p], 1.0);
                EXPECT_EQ(values[x < 0 ? p : 0], 0.0);
                for (std::uint64_t i = 1; i < p; ++i)
                {
                    EXPECT_NEAR(values[i], 0.0, 1e-15) << p << " " << i << " " << x;
                }
            }
        }
    }
}

// The derivative of bubble i is sqrt((2i + 1) / 2) times the Legendre polynomial of degree i, so
// its square integrates to 1 over [-1, 1] and different bubbles give 0.
TEST(IntegratedLegendre, BubbleDerivativesAreOrthonormal)
{
    // Products of derivatives of degree four have degree six: the 4-point rule is exact.
    const std::uint64_t p = 4;
    ProductQuadrature rule = make_gauss_quadrature(4, 1.0);
    BasisEval table = eval_integrated_legendre_1d(p, rule.r());
    // i includes the end functions 0 and p while j covers just the bubbles. An end function has a
    // constant slope of -0.5 or 0.5, and a bubble's derivative integrates to 0 because the bubble
    // vanishes at both ends.
    for (std::uint64_t i = 0; i <= p; ++i)
    {
        for (std::uint64_t j = 1; j < p; ++j)
        {
            double integral = 0.0;
            for (std::uint64_t k = 0; k < rule.num_points(); ++k)
            {
                integral += rule.w()[k] * table.dN(k)[i] * table.dN(k)[j];
            }
            EXPECT_NEAR(integral, i == j ? 1.0 : 0.0, 1e-14) << i << " " << j;
        }
    }
}

// With p = 0 the first and last index coincide, leaving no room for two separate end functions.
// Both the form with derivatives and the values-only form must refuse it.
TEST(IntegratedLegendre, DegreeZeroIsRefused)
{
    std::vector<double> values(2), derivatives(2);
    expect_failure(
        [&] {
            integrated_legendre<1>(0, 0.5, {Span<double>(values), Span<double>(derivatives)});
        },
        "degree > 0", "integrated_legendre needs a degree of at least 1");
    expect_failure([&] { integrated_legendre<0>(0, 0.5, {Span<double>(values)}); }, "degree > 0",
                   "integrated_legendre needs a degree of at least 1");
}

TEST(BasisTables, OneDimensionalLayoutAndCalls)
{
    int calls = 0;
    BasisFunction counting = [&](std::uint64_t p, double x, std::array<Span<double>, 2> targets)
    {
        ++calls;
        integrated_legendre<1>(p, x, targets);
    };
    // No points means no callback calls and an empty table, not an error.
    BasisEval empty = eval_basis_1d(3, {}, counting);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(empty.num_points(), 0u);
    EXPECT_EQ(empty.begin(), empty.end());

    BasisEval table = eval_basis_1d(2, {-1.0, 0.0, 1.0}, counting);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(table.num_functions(), 3u);
    // 3 functions * 3 points * 2 (values and derivatives) = 18 entries. Values of the three points
    // come first, then their derivatives, so derivative 1 at point 2 starts at 1 * 9 + 2 * 3 = 15.
    EXPECT_EQ(table.end() - table.begin(), 18);
    EXPECT_EQ(table.get_index(1, 2), 15u);
    EXPECT_EQ(table.dN(2).data(), table.begin() + 15);
    EXPECT_EQ(table.dN_d(0, 2).data(), table.dN(2).data());
    const std::vector<double> expected = {1.0,  0.0, 0.0, 0.5,  -0.6123724356957946,   0.5,
                                          0.0,  0.0, 1.0, -0.5, std::sqrt(1.5) * -1.0, 0.5,
                                          -0.5, 0.0, 0.5, -0.5, std::sqrt(1.5),        0.5};
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(table.begin()[i], expected[i], 1e-15) << i;
    }

    // Into an existing table; an empty callback is refused.
    BasisEval target(3, 2, 4);
    // One point is evaluated into a table with room for two: (1 + 0.25) / 2 = 0.625 lands at point
    // 0, while point 1 still reads 0.
    eval_basis_1d(2, {0.25}, integrated_legendre<1>, target);
    EXPECT_EQ(target.N(0)[2], 0.625);
    EXPECT_EQ(target.N(1)[2], 0.0);
    // The empty callback throws even though there is no point to evaluate.
    EXPECT_THROW(eval_basis_1d(2, {}, BasisFunction(), target), std::bad_function_call);
}

TEST(BasisTables, TensorRowsAreProductsOfOneDimensionalValues)
{
    const std::uint64_t p = 2;
    const std::array<double, 3> r = {-0.3, 0.8, 0.15};
    // One extra function and one extra point: the evaluation leaves both at 1.
    TensorBasisEval table(28, 3, 2);
    eval_tensor_basis<3>(p, r, integrated_legendre<1>, table);
    std::array<std::vector<double>, 3> n, dn;
    for (std::size_t a = 0; a < 3; ++a)
    {
        n[a] = values_at(p, r[a]);
        dn[a] = derivatives_at(p, r[a]);
    }
    for (std::uint64_t i2 = 0; i2 <= p; ++i2)
    {
        for (std::uint64_t i1 = 0; i1 <= p; ++i1)
        {
            for (std::uint64_t i0 = 0; i0 <= p; ++i0)
            {
                // The first direction runs fastest, with strides 1, 3 and 9 for p = 2. Example:
                // (i0, i1, i2) = (2, 1, 0) is function 5, and the last one is 2 + 6 + 18 = 26.
                const std::uint64_t index = i0 + 3 * i1 + 9 * i2;
                EXPECT_NEAR(table.N(0)[index], n[0][i0] * n[1][i1] * n[2][i2], 1e-15);
                EXPECT_NEAR(table.dN_d(0, 0)[index], dn[0][i0] * n[1][i1] * n[2][i2], 1e-15);
                EXPECT_NEAR(table.dN_d(1, 0)[index], n[0][i0] * dn[1][i1] * n[2][i2], 1e-15);
                EXPECT_NEAR(table.dN_d(2, 0)[index], n[0][i0] * n[1][i1] * dn[2][i2], 1e-15);
            }
        }
    }
    // The four blocks are the values and three derivatives, each 28 functions * 2 points = 56
    // entries. Offset 27 is the spare function of point 0, and offsets 28 to 55 belong to the
    // spare point.
    for (std::uint64_t d = 0; d < 4; ++d)
    {
        EXPECT_EQ(table.begin()[d * 56 + 27], 1.0) << d;
        for (std::uint64_t k = 0; k < 28; ++k)
        {
            EXPECT_EQ(table.begin()[d * 56 + 28 + k], 1.0) << d << " " << k;
        }
    }

    // Two dimensions, degree one at a corner: function 0 is 1, the others 0.
    TensorBasisEval corner(4, 2, 1);
    eval_tensor_basis<2>(1, {-1.0, -1.0}, integrated_legendre<1>, corner);
    EXPECT_EQ(std::vector<double>(corner.N(0).begin(), corner.N(0).end()), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<double>(corner.dN_d(0, 0).begin(), corner.dN_d(0, 0).end()),
              (std::vector<double>{-0.5, 0.5, 0, 0}));
    // At the corner just the factors with index 0 are nonzero, so the second derivative direction
    // touches functions 0 and 2, whereas the first touches 0 and 1.
    EXPECT_EQ(std::vector<double>(corner.dN_d(1, 0).begin(), corner.dN_d(1, 0).end()),
              (std::vector<double>{-0.5, 0, 0.5, 0}));
    EXPECT_THROW(eval_tensor_basis<2>(1, {0.0, 0.0}, BasisFunction(), corner), std::bad_function_call);
}

TEST(BasisEvaluators, PhysicalDerivativesAndReuse)
{
    BasisEvaluator evaluator = point_basis_evaluator(3, 3, integrated_legendre<1>);
    EXPECT_EQ(evaluator.eval().num_functions(), 64u);
    EXPECT_EQ(evaluator.eval().num_derivatives(), 3u);
    EXPECT_EQ(evaluator.eval().num_points(), 1u);

    const std::array<double, 3> r = {0.1, -0.7, 0.45};
    TensorBasisEval reference(64, 3, 1);
    eval_tensor_basis<3>(3, r, integrated_legendre<1>, reference);
    TensorBasisEval unchanged = reference;
    // Scaling factors of 1 must leave the table bitwise unchanged.
    chain_rule<3>(unchanged, {1.0, 1.0, 1.0});
    EXPECT_TRUE(std::equal(unchanged.begin(), unchanged.end(), reference.begin()));

    const std::array<double, 3> h = {0.5, 2.0, 0.25};
    // A cell of length h is mapped from [-1, 1], so derivatives scale by 2 / h: here 4, 1 and 8.
    // The values stay unscaled. shapes refers to the evaluator's own table, which the reuse checks
    // below depend on.
    const TensorBasisEval& shapes = evaluator.tensor_eval<3>(r, {2 / h[0], 2 / h[1], 2 / h[2]});
    for (std::uint64_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(shapes.N(0)[i], reference.N(0)[i]);
        for (std::uint64_t a = 0; a < 3; ++a)
        {
            EXPECT_DOUBLE_EQ(shapes.dN_d(a, 0)[i], reference.dN_d(a, 0)[i] * 2 / h[a]);
        }
    }

    // A copy evaluates on its own table; the next evaluation overwrites the returned one.
    BasisEvaluator copy = evaluator;
    const std::array<double, 3> s = {0.9, 0.2, -0.1};
    copy.tensor_eval<3>(s, {1.0, 1.0, 1.0});
    // Evaluating the copy at s has not disturbed shapes, which still holds the result at r.
    EXPECT_EQ(shapes.N(0)[5], reference.N(0)[5]);
    evaluator.tensor_eval<3>(s, {1.0, 1.0, 1.0});
    EXPECT_TRUE(std::equal(shapes.begin(), shapes.end(), copy.eval().begin()));

    // Construction accepts an empty callback; the exception comes with the first evaluation.
    BasisEvaluator empty = point_basis_evaluator(1, 2, BasisFunction());
    EXPECT_THROW(empty.tensor_eval<2>({0.0, 0.0}, {1.0, 1.0}), std::bad_function_call);
    EXPECT_EQ(basis_evaluator(2, 2, integrated_legendre<1>, 2, 5).eval().num_points(), 5u);
}
