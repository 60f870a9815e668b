/*
 * Checks the postprocessors that turn an evaluated basis and a located point into result values. A
 * processor gathers an element's coefficients through the location map and combines them with the
 * shape functions, or with a matrix built from them; the magnitude and von Mises processors
 * instead wrap another processor and reduce its output to one number. On a mesh, find_element
 * comes first, its local coordinates go to the basis evaluator, and both results go to the
 * processor. The basis degree must therefore match the numbering, and the output span must match
 * the processor in type and size.
 */
#include "quenta/fcm/point_postprocessors.h"

#include "../util/log_capture.h"
#include "result_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

// The gradient of field 0: row a holds the derivatives by coordinate a of field 0's functions,
// field 1's columns are zero.
MatrixEvaluator<3> gradient_of_field_0(std::uint64_t* calls = nullptr)
{
    return MatrixEvaluator<3>(
        3,
        [calls](const TensorBasisEval& shapes, const ElementCoords<3>&, util::Matrix& target)
        {
            if (calls != nullptr)
                ++*calls;
            const std::uint64_t n = shapes.num_functions();
            // Columns are grouped by field: the first n belong to field 0, the next n to field 1.
            // For degree 1 that is a 3 × 16 matrix. The loops write only the first group, so the
            // second has to come out of resize as zeros.
            target.resize(3, 2 * n);
            for (std::uint64_t a = 0; a < 3; ++a)
                for (std::uint64_t j = 0; j < n; ++j)
                    target(a, j) = shapes.dN_d(a, 0)[j];
        });
}

// The solution is u = (x, y), which every degree can represent. The values must therefore equal
// the point's own coordinates and the gradient of field 0 must be (1, 0, 0), wherever the point
// lies.
TEST(PointPostprocessors, LinearFieldReproducedOnRealMesh)
{
    std::mt19937 random(71);
    for (std::uint64_t p : {1, 2, 3})
    {
        SCOPED_TRACE(p);
        LinearFieldMesh f(p);
        const auto as_double = make_solution_processor<3, double>("u", f.map.view(), p, f.solution);
        const auto as_float = make_solution_processor<3, float>("u", f.map.view(), p, f.solution);
        const auto gradient =
            make_applied_operator_processor<3>("grad", f.map.view(), p, f.solution, gradient_of_field_0());
        EXPECT_EQ(as_double.num_fields(), 2u);
        EXPECT_EQ(as_float.type_size(), 4u);
        EXPECT_EQ(gradient.num_fields(), 3u);
        for (int i = 0; i < 20; ++i)
        {
            const Point xyz = f.random_point(random);
            const auto u = f.at<double>(as_double, xyz);
            EXPECT_NEAR(u[0], xyz[0], 1e-12);
            EXPECT_NEAR(u[1], xyz[1], 1e-12);
            // The float processor gets a wider tolerance because single precision carries only
            // about seven digits.
            const auto v = f.at<float>(as_float, xyz);
            EXPECT_NEAR(v[0], xyz[0], 1e-5);
            EXPECT_NEAR(v[1], xyz[1], 1e-5);
            // The operator processor delivers float although the solution is double, so it is read
            // as float.
            const auto g = f.at<float>(gradient, xyz);
            EXPECT_NEAR(g[0], 1.0, 1e-5);
            EXPECT_NEAR(g[1], 0.0, 1e-5);
            EXPECT_NEAR(g[2], 0.0, 1e-5);
        }
    }
}

TEST(PointPostprocessors, CellsWithoutElement)
{
    // Active cell 0 only, over [0, 4] x [0, 1] x [0, 1]; x at the nodes.
    SparseGridMesh<3> mesh(GridGeometry<3>({0, 0, 0}, {4, 1, 1}, {4, 1, 1}), {0, NoId, NoId, NoId});
    // One element, one field and the eight vertex functions of degree 1.
    LocationMap map(1, 1, 8);
    make_location_map(mesh.sparsity(), 1, map.view(), 0);
    std::vector<double> solution(8);
    // The local index runs fastest in x, so local % 2 is the node's x index: 0 on the face x = 0
    // and 1 on the face x = 1. The coefficients thus describe the field x.
    for (std::uint64_t local = 0; local < 8; ++local)
        solution[map.view().entry(0, 0, local)] = static_cast<double>(local % 2);
    BasisEvaluator evaluator = point_basis_evaluator(1, 3, integrated_legendre<1>);
    std::uint64_t calls = 0;
    const auto u = make_solution_processor<3, double>("u", map.view(), 1, solution);
    const auto g = make_applied_operator_processor<3>(
        "g", map.view(), 1, solution,
        MatrixEvaluator<3>(1,
                           [&calls](const TensorBasisEval&, const ElementCoords<3>&, util::Matrix& target)
                           {
                               // Counts the calls, so the test can tell a skipped operator from
                               // one that was applied and happened to give zero.
                               ++calls;
                               target.resize(1, 8);
                           }));
    // `zero` only carries the value type, which has to agree with the processor's own type.
    const auto at = [&](const auto& processor, double x, auto zero)
    {
        using T = decltype(zero);
        const auto coords = find_element({x, 0.5, 0.5}, mesh);
        // Starting from -1 shows that the processor really writes its zeros and does not just
        // leave the target untouched.
        std::vector<T> value(1, T(-1));
        processor(evaluator.tensor_eval<3>(coords.rst, {2, 2, 2}), coords, util::Span<T>(value));
        return value[0];
    };
    // The neighbour of the element extrapolates from the shared face (value 1, the far nodes 0).
    EXPECT_NEAR(at(u, 1.5, 0.0), 0.5, 1e-14);
    // A cell sharing no node: zeros, and the operator is never called.
    EXPECT_EQ(at(u, 3.5, 0.0), 0.0);
    // Cell 3 covers x from 3 to 4, while the only element ends at x = 1.
    EXPECT_EQ(at(g, 3.5, 0.0f), 0.0f);
    EXPECT_EQ(calls, 0u);
}

// Yields the same values at any point, which lets the wrapping processors be tested without a
// mesh. T becomes the processor's data type, and the callback keeps its own copy of the values, so
// it does not depend on the argument's lifetime.
template <typename T> Postprocessor<3> constant_processor(std::vector<T> values)
{
    const std::uint64_t n = values.size();
    return Postprocessor<3>(
        "c", n,
        typename Postprocessor<3>::template Callback<T>(
            [values](const TensorBasisEval&, const ElementCoords<3>&, util::Span<T> target)
            {
                // The target must have room for all n values, the number of components declared
                // above.
                for (std::size_t i = 0; i < values.size(); ++i)
                    target[i] = values[i];
            }));
}

// Passes a basis that was not evaluated at a mesh point and default coordinates, so it suits only
// processors that ignore both, as the constant ones do. The processor must have a single float
// component.
float evaluate_once(const Postprocessor<3>& processor)
{
    const BasisEvaluator evaluator = point_basis_evaluator(1, 3, integrated_legendre<1>);
    float value = -1.0f;
    processor(evaluator.eval(), ElementCoords<3>{}, util::Span<float>(&value, 1));
    return value;
}

TEST(PointPostprocessors, MagnitudeAndVonMises)
{
    EXPECT_FLOAT_EQ(
        evaluate_once(make_displacement_magnitude_processor<3>("m", constant_processor<float>({3, 4, 0}))),
        5.0f);
    // Only the first three components count.
    EXPECT_FLOAT_EQ(evaluate_once(make_displacement_magnitude_processor<3>(
                        "m", constant_processor<float>({3, 4, 0, 100}))),
                    5.0f);

    // Stresses are given as three normal components followed by three shear components. The sign
    // of the shear must not matter, hence a negative tau.
    const double tau = -2.5;
    const struct
    {
        // Uniaxial -7 gives 7, pure shear gives sqrt(3) * |tau|, and equal normal stresses give 0.
        // The last case mixes all six: 0.5 * (1 + 4 + 1 + 6 * 5.25) = 18.75, whose root is about
        // 4.33.
        std::vector<double> stress;
        double expected;
    } cases[] = {
        {{-7, 0, 0, 0, 0, 0}, 7.0},
        {{0, 0, 0, tau, 0, 0}, std::sqrt(3.0) * 2.5},
        {{0, 0, 0, 0, 0, tau}, std::sqrt(3.0) * 2.5},
        {{4, 4, 4, 0, 0, 0}, 0.0},
        {{1, 2, 3, 0.5, -1, 2},
         std::sqrt(0.5 * ((1 - 2) * (1 - 2) + (1 - 3) * (1 - 3) + (2 - 3) * (2 - 3) + 6 * (0.25 + 1 + 4)))},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(evaluate_once(make_von_mises_processor<3>("s", constant_processor<double>(c.stress))),
                    c.expected, 1e-5);

    // The wrapped postprocessor is a copy with its own scratch: the wrapper's copy evaluates alike.
    const auto magnitude =
        make_displacement_magnitude_processor<3>("m", constant_processor<float>({0, 0, 2}));
    const auto copy = magnitude;
    EXPECT_FLOAT_EQ(evaluate_once(magnitude), 2.0f);
    EXPECT_FLOAT_EQ(evaluate_once(copy), 2.0f);
}

TEST(PointPostprocessors, WrongShapes)
{
    // The two input types are swapped on purpose: von Mises reads double and the magnitude reads
    // float. Construction accepts this, and the mismatch shows only on evaluation.
    const auto von_mises_of_float = make_von_mises_processor<3>("s", constant_processor<float>({1, 2, 3}));
    const auto magnitude_of_double =
        make_displacement_magnitude_processor<3>("m", constant_processor<double>({1, 2, 3}));
    for (const auto* processor : {&von_mises_of_float, &magnitude_of_double})
    {
        try
        {
            evaluate_once(*processor);
            // Reached only if nothing was thrown; the next processor is still tried.
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "postprocessor data type mismatch");
        }
    }
    // Unlike the data type, the number of components is checked on construction, so no evaluation
    // is needed here. The bracketed 2 in the message is the number supplied.
    expect_failure(
        [] {
            make_displacement_magnitude_processor<3>("m", constant_processor<float>({3, 4}));
        },
        "displacement.num_fields() >= 3",
        "a displacement magnitude needs a postprocessor of at least 3 components [2]");
    expect_failure(
        [] {
            make_von_mises_processor<3>("s", constant_processor<double>({3, 4}));
        },
        "stress.num_fields() >= 3", "a von Mises stress needs a postprocessor of at least 3 components [2]");

    LinearFieldMesh f(1);
    const Point xyz{1.3, -0.7, 0.8};
    using Fill = std::function<void(util::Matrix&)>;
    // The fitting shape is 3 rows by 16 columns, two fields times eight functions, with three
    // output values. Each case breaks one of these numbers, so that one particular check has to
    // fire.
    const struct
    {
        Fill fill;
        std::uint64_t out_size;
        const char* condition;
        const char* message;
    } operator_cases[] = {
        {[](util::Matrix& m) { m.resize(2, 16); }, 3, "target.num_rows() == this->num_rows()",
         "The matrix returned by MatrixEvaluator should always have the same number of rows."},
        {[](util::Matrix& m) { m.resize(3, 0); }, 3, "target.num_cols() > 0",
         "The matrix returned by MatrixEvaluator should return a matrix with at least one column."},
        {[](util::Matrix& m) { m.resize(3, 16); }, 2, "stress.num_rows() == target.size()",
         "size of location map mismatches the fields number"},
        {[](util::Matrix& m) { m.resize(3, 15); }, 3, "element_map.size() == stress.num_cols()",
         "evaluated stress matrix size mismatches location map"},
    };
    for (const auto& c : operator_cases)
    {
        SCOPED_TRACE(c.message);
        // The evaluator always announces three rows, which is why the first case, filling only
        // two, contradicts it.
        const auto processor = make_applied_operator_processor<3>(
            "g", f.map.view(), 1, f.solution,
            MatrixEvaluator<3>(3, [fill = c.fill](const TensorBasisEval&, const ElementCoords<3>&,
                                                  util::Matrix& target) { fill(target); }));
        // The -1 values are compared again after the failure: a rejected evaluation must leave the
        // output as it was.
        std::vector<float> out(c.out_size, -1.0f);
        expect_failure(
            [&]
            {
                const auto coords = find_element(xyz, f.mesh);
                processor(f.evaluator.tensor_eval<3>(coords.rst, {4, 4, 4}), coords, util::Span<float>(out));
            },
            c.condition, c.message);
        EXPECT_EQ(out, std::vector<float>(c.out_size, -1.0f));
    }

    // A basis of another degree than the numbering, for both factories.
    BasisEvaluator quadratic = point_basis_evaluator(2, 3, integrated_legendre<1>);
    const auto coords = find_element(xyz, f.mesh);
    for (const auto& processor :
         {make_solution_processor<3, float>("u", f.map.view(), 1, f.solution),
          make_applied_operator_processor<3>("g", f.map.view(), 1, f.solution, gradient_of_field_0())})
    {
        std::vector<float> out(processor.num_fields());
        expect_failure(
            [&] {
                processor(quadratic.tensor_eval<3>(coords.rst, {4, 4, 4}), coords, util::Span<float>(out));
            },
            "location_map.num_element_ids() == basis.num_functions()",
            "size of location map mismatches the size of the evaluated basis functions");
    }
}

} // namespace
