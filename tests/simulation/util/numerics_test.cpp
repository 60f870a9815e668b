/*
 * Pins down the numeric helpers at their edges: tolerant comparisons, scalar and array functions,
 * spans and nested vectors, dense kernels and matrix containers. The kernels are compared with
 * plain loops over random input from fixed seeds, and the targets they add into start at one, so a
 * kernel that overwrites instead of adding fails. Refused sizes and null pointers go through
 * expect_failure, which checks the log records along with the exception.
 */
#include "log_capture.h"

#include "quenta/util/array_math.h"
#include "quenta/util/enumerate.h"
#include "quenta/util/matrix.h"
#include "quenta/util/nested_vector.h"
#include "quenta/util/tolerance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace
{

using namespace quenta::util;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(Tolerance, Constants)
{
    // Ten machine epsilons: 5 * 2^-22 = 10 * 2^-23, about 1.2e-6, for float, and 10 * 2^-52, about
    // 2.2e-15, for double.
    EXPECT_EQ(default_eps<float>(), std::ldexp(5.0f, -22));
    EXPECT_EQ(default_eps<double>(), std::ldexp(5.0, -51));
    EXPECT_EQ(stl_tolerance<double>(), 1e-6);
}

// Each comparison against the mixed tolerance, at its boundaries and with NaN.
TEST(Tolerance, Comparisons)
{
    // The table is evaluated as it is built, so `result` already holds the outcome and the loop
    // below just compares it and names the failing row.
    struct Case
    {
        const char* what;
        bool result;
        bool expected;
    };
    const double eps = 1e-15;
    // The expectations fit a tolerance scaled by the larger magnitude: in rel_greater(2, 1, 0.4)
    // the difference 1 exceeds 0.8, in rel_less(1, 2, 0.6) it stays below 1.2. NaN makes the
    // strict comparisons false and the inclusive ones true, so in_range lets NaN pass and cannot
    // serve as a NaN check. Dividing 0.3 by 0.1 gives slightly less than 3, which is_multiple must
    // forgive.
    const Case cases[] = {
        {"tiny values compare absolutely", equal(1e-20, 0.0, eps), true},
        {"unit values compare relatively", equal(1.0, 1.0 + 1e-12, eps), false},
        // m = eps: relative, tolerance eps·eps, so a difference of eps/2 is too much.
        {"m equal to eps is relative", equal(1e-15, 0.5e-15, eps), false},
        {"m below eps is absolute", equal(0.9e-15, 0.0, eps), true},
        {"relative within", equal(1000.0, 1000.0 + 5e-13, eps), true},
        {"is_zero below eps", is_zero(0.5e-3, 1e-3), true},
        {"is_zero at eps", is_zero(1e-3, 1e-3), false},
        {"is_zero negative below eps", is_zero(-0.999e-3, 1e-3), true},
        {"rel_equal of zero and tiny", rel_equal(0.0, 1e-300, eps), false},
        {"abs_equal", abs_equal(1.0, 1.0 + 1e-3, 2e-3), true},
        {"greater_than within tolerance", greater_than(1.0 + 1e-7, 1.0, 1e-6), false},
        {"greater_than beyond tolerance", greater_than(1.0 + 1e-5, 1.0, 1e-6), true},
        {"less_than beyond tolerance", less_than(1.0, 1.0 + 1e-5, 1e-6), true},
        {"greater_equal slightly below", greater_equal(1.0 - 1e-7, 1.0, 1e-6), true},
        {"less_equal slightly above", less_equal(1.0 + 1e-7, 1.0, 1e-6), true},
        {"rel_greater", rel_greater(2.0, 1.0, 0.4), true},
        {"rel_less", rel_less(1.0, 2.0, 0.6), false},
        {"abs_greater", abs_greater(2.0, 1.0, 0.5), true},
        {"abs_less", abs_less(1.0, 2.0, 1.5), false},
        {"in_range just below lower bound", in_range(-1e-7, 0.0, 1.0, 1e-6), true},
        {"in_range below lower bound", in_range(-1e-5, 0.0, 1.0, 1e-6), false},
        {"in_range above upper bound", in_range(1.0 + 1e-5, 0.0, 1.0, 1e-6), false},
        {"is_multiple 0.3 of 0.1", is_multiple(0.3, 0.1, default_eps<double>()), true},
        {"is_multiple 0.35 of 0.1", is_multiple(0.35, 0.1, 1e-6), false},
        {"is_multiple negative", is_multiple(-2.5, 0.5, 1e-9), true},
        {"NaN equal", equal(NaN, NaN, eps), false},
        {"NaN greater_than", greater_than(NaN, 0.0, eps), false},
        {"NaN less_than", less_than(0.0, NaN, eps), false},
        {"NaN greater_equal", greater_equal(NaN, 0.0, eps), true},
        {"NaN less_equal", less_equal(0.0, NaN, eps), true},
        {"NaN in range", in_range(NaN, 0.0, 1.0, eps), true},
        {"float equal", equal(1.0f, 1.0f + 1e-7f, default_eps<float>()), true},
        {"float less_than", less_than(1.0f, 1.1f, default_eps<float>()), true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
}

TEST(ArrayMath, ScalarAndArrayFunctions)
{
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    // A NaN loses against a number on either side and remains just when both arguments are NaN.
    EXPECT_EQ(max_ignore_nan(fnan, 2.0f), 2.0f);
    EXPECT_EQ(max_ignore_nan(2.0f, fnan), 2.0f);
    EXPECT_TRUE(std::isnan(max_ignore_nan(fnan, fnan)));
    EXPECT_EQ(min_ignore_nan(fnan, -2.0f), -2.0f);
    EXPECT_EQ(min_ignore_nan(3.0f, 1.0f), 1.0f);

    EXPECT_EQ(ceil_div(10, 5), 2u);
    EXPECT_EQ(ceil_div(11, 5), 3u);
    EXPECT_EQ(ceil_div(0, 5), 0u);
    EXPECT_EQ(int_pow(3, 0), 1u);
    EXPECT_EQ(int_pow(3, 4), 81u);
    // 2^64 does not fit 64 bits and wraps to 0; no overflow is reported.
    EXPECT_EQ(int_pow(2, 64), 0u);
    EXPECT_EQ(prod(std::array<std::uint64_t, 3>{2, 3, 4}), 24u);
    EXPECT_EQ(linearly_interpolate(2.0, 6.0, 0.25), 3.0);
    // The squared distance, without a root: 1 + 4 + 9 = 14.
    EXPECT_EQ(distance2({1, 2, 3}, {2, 4, 6}), 14.0);
    EXPECT_EQ(invert(std::array<double, 2>{2, 0})[0], 0.5);
    // Inverting a zero entry yields infinity and not an error.
    EXPECT_EQ(invert(std::array<double, 2>{2, 0})[1], Inf);
    EXPECT_EQ((entrywise_max<std::uint64_t, 3>({1, 5, 3}, {4, 2, 3})),
              (std::array<std::uint64_t, 3>{4, 5, 3}));
    EXPECT_EQ((entrywise_min<std::uint64_t, 3>({1, 5, 3}, {4, 2, 3})),
              (std::array<std::uint64_t, 3>{1, 2, 3}));
    EXPECT_EQ(cast<int>(std::array<std::uint64_t, 3>{1, 2, 3}), (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(cast<float>(std::vector<double>{0.5, 1.25}), (std::vector<float>{0.5f, 1.25f}));

    std::vector<double> x = {1, 2}, y = {10, 20, 30};
    // Adds twice x to y over the length of x: 10 + 2*1 = 12, 20 + 2*2 = 24, and the third entry of
    // the longer y stays 30.
    add(Span<double const>(x), Span<double>(y), 2.0);
    EXPECT_EQ(y, (std::vector<double>{12, 24, 30}));

    static_assert(constexpr_sqrt(4.0) == 2.0);
    EXPECT_TRUE(std::isnan(constexpr_sqrt(-1.0)));
    // Unlike std::sqrt, infinity gives NaN, and an input as small as 1e-17 comes back unchanged
    // instead of as its root, near 3.2e-9.
    EXPECT_TRUE(std::isnan(constexpr_sqrt(Inf)));
    EXPECT_EQ(constexpr_sqrt(1e-17), 1e-17);
    std::mt19937_64 random(5);
    for (int i = 0; i < 1000; ++i)
    {
        // Drawing the exponent spreads the values evenly over magnitudes from about 1e-13 to 1e26,
        // so the relative bound, just under two machine epsilons, is tried across that whole
        // range.
        double value = std::exp(std::uniform_real_distribution<double>(-30.0, 60.0)(random));
        EXPECT_NEAR(constexpr_sqrt(value), std::sqrt(value), 4e-16 * std::sqrt(value)) << value;
    }
}

TEST(Span, ViewsAndBytes)
{
    std::vector<std::uint16_t> values = {1, 2, 3, 4};
    Span<std::uint16_t> span(values);
    EXPECT_TRUE(span);
    EXPECT_EQ(span.byte_size(), 8u);
    EXPECT_EQ(span.byte_span().size(), 8u);
    // The arguments are offset and count: the part holds 2 and 3, so index 1 is 3.
    EXPECT_EQ(span.subspan(1, 2)[1], 3);
    Span<std::uint16_t const> constant = span;
    EXPECT_EQ(constant.size(), 4u);
    EXPECT_FALSE(Span<int>());
    EXPECT_TRUE(Span<int>().empty());
    // A pointer without elements is still a span that points somewhere.
    EXPECT_TRUE(Span<std::uint16_t>(values.data(), 0));

    std::vector<std::string> names = {"a", "b"};
    std::vector<std::pair<std::uint64_t, std::string>> seen;
    for (auto [i, name] : enumerate(names))
    {
        seen.emplace_back(i, name);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::string>>{{0, "a"}, {1, "b"}}));

    // The numbers are row boundaries: rows run from 0 to 2, 2 to 2 and 2 to 5, which gives lengths
    // 2, 0 and 3. The empty row points where the next one starts.
    NestedVector<float> nested({0, 2, 2, 5});
    EXPECT_EQ(nested.span(0).size(), 2u);
    EXPECT_EQ(nested.span(1).size(), 0u);
    EXPECT_EQ(nested.span(2).size(), 3u);
    nested.span(2)[0] = 7.0f;
    EXPECT_EQ(nested.span(1).data(), nested.span(2).data());
    EXPECT_EQ(nested.span(2)[0], 7.0f);
}

// The kernels against plain sums, accumulating into a target of ones.
TEST(DenseKernels, AccumulateIntoTheTarget)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    const std::uint64_t rows = 3, cols = 4;
    Matrix a(rows, cols), b(cols, 2), square(cols, cols);
    for (auto* m : {&a, &b, &square})
    {
        for (double& entry : m->span())
        {
            entry = value(random);
        }
    }
    std::vector<double> v(cols);
    for (double& entry : v)
    {
        entry = value(random);
    }

    std::vector<double> target(rows, 1.0);
    matrix_vector_product(a, Span<double const>(v), Span<double>(target));
    for (std::uint64_t i = 0; i < rows; ++i)
    {
        double expected = 1.0;
        for (std::uint64_t j = 0; j < cols; ++j)
        {
            expected += a(i, j) * v[j];
        }
        EXPECT_DOUBLE_EQ(target[i], expected);
    }

    // Gathered: the vector is every second element of a longer one.
    std::vector<double> spread(2 * cols, 99.0);
    std::vector<std::uint64_t> indices;
    for (std::uint64_t j = 0; j < cols; ++j)
    {
        // The values sit at positions 1, 3, 5 and 7 among entries of 99, so a view that ignored
        // the indices would change the result visibly.
        spread[2 * j + 1] = v[j];
        indices.push_back(2 * j + 1);
    }
    SubvectorView<double const> gathered{Span<double const>(spread), Span<std::uint64_t const>(indices)};
    std::vector<double> gathered_target(rows, 1.0);
    matrix_vector_product(a, gathered, Span<double>(gathered_target));
    // Gathering changes where the entries are read and not the order of the sums, so the results
    // must match exactly.
    EXPECT_EQ(gathered_target, target);

    double form = 0.0;
    for (std::uint64_t i = 0; i < cols; ++i)
    {
        for (std::uint64_t j = 0; j < cols; ++j)
        {
            form += v[i] * square(i, j) * v[j];
        }
    }
    // The order of the additions may differ from the plain loop, so rounding is allowed for.
    EXPECT_NEAR(evaluate_bilinear_form(square, Span<double const>(v)), form, 1e-14);
    EXPECT_EQ(evaluate_bilinear_form(square, gathered),
              evaluate_bilinear_form(square, Span<double const>(v)));

    Matrix c(rows, 2);
    for (double& entry : c.span())
    {
        entry = 1.0;
    }
    matrix_mult(a, b, c);
    for (std::uint64_t i = 0; i < rows; ++i)
    {
        for (std::uint64_t j = 0; j < 2; ++j)
        {
            double expected = 1.0;
            for (std::uint64_t k = 0; k < cols; ++k)
            {
                expected += a(i, k) * b(k, j);
            }
            EXPECT_NEAR(c(i, j), expected, 1e-14);
        }
    }
}

TEST(DenseKernels, Failures)
{
    std::vector<double> entries(6, 1.0), four(4, 1.0), two(2), three(3);
    MatrixView<double const> a(Span<double const>(entries), 2, 3);
    expect_failure([&] { matrix_vector_product(a, Span<double const>(four), Span<double>(two)); },
                   "matrix.num_cols() == vector.size()", "matrix (2x3) vector (4) size mismatch ");
    expect_failure([&] { matrix_vector_product(a, Span<double const>(three), Span<double>(three)); },
                   "matrix.num_rows() == target.size()", "matrix (2x3) vector (3) size mismatch ");
    // A null target also has size 0 and not 2, so this message shows that the pointer is checked
    // before the size.
    expect_failure([&] { matrix_vector_product(a, Span<double const>(three), Span<double>()); }, "target",
                   "target has a nullptr to data in matrix_vector_product");
    // The vector fits the 3 columns, so it is the row count that shows a bilinear form needs a
    // square matrix.
    expect_failure([&] { evaluate_bilinear_form(a, Span<double const>(three)); },
                   "matrix.num_rows() == vector.size()", "matrix (2x3) vector (3) size mismatch ");
    std::vector<std::uint64_t> indices = {0};
    expect_failure([&]
                   { SubvectorView<double const>(Span<double const>(), Span<std::uint64_t const>(indices)); },
                   "data_", "data_ has a nullptr to data in SubvectorView");
    expect_failure([&]
                   { SubvectorView<double const>(Span<double const>(three), Span<std::uint64_t const>()); },
                   "indices_", "indices_ has a nullptr to data in SubvectorView");
}

TEST(Matrices, ResizeTensorAndPrinting)
{
    Matrix m(2, 2);
    m(0, 0) = 1, m(0, 1) = 2, m(1, 0) = 3, m(1, 1) = 4;
    // Resizing keeps the flat row-major storage and appends zeros; entries do not keep their
    // positions. The 3 moves from (1, 0) to (0, 2).
    m.resize(2, 3);
    EXPECT_EQ(std::move(m).vector(), (std::vector<double>{1, 2, 3, 4, 0, 0}));

    Tensor3D tensor(std::vector<double>(8, 1.0), 2, 2);
    EXPECT_EQ(tensor.span().size() / (tensor.num_rows() * tensor.num_cols()), 2u);
    expect_failure([] { Tensor3D(std::vector<double>(7), 2, 2); },
                   "data.size() % ( num_rows_ * num_cols_ ) == 0",
                   "mismatching sizes given to Tensor3D (data.size()=7, num_rows=2, num_cols=2");
    // With zero rows the remainder's divisor would be 0, so the size must be refused before the
    // division is made.
    expect_failure([] { Tensor3D(std::vector<double>(7), 0, 2); },
                   "data.size() % ( num_rows_ * num_cols_ ) == 0",
                   "mismatching sizes given to Tensor3D (data.size()=7, num_rows=0, num_cols=2");

    std::vector<double> entries = {1, 2.5, -3, 4};
    std::ostringstream text;
    // A header line with the shape comes first, then one line per row with a space after each
    // entry, including the last.
    text << MatrixView<double const>(Span<double const>(entries), 2, 2);
    EXPECT_EQ(text.str(), "Matrix 2x2\n1 2.5 \n-3 4 \n");
}

} // namespace
