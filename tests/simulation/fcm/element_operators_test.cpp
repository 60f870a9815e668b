/*
 * Covers callables that produce element matrices and the loops that run them over elements. An
 * ElementMatrixEvaluator adds its entries to a target view, which lets one operator serve both
 * accumulate_matrices, which sums all elements into one matrix, and store_matrices, which gives
 * each element its own block. The applied forms wrap such an operator, gather an element's
 * solution values through a location map and add either uᵀBu or B·u. Much of the test pins down
 * which check speaks first when several conditions are broken at once, and that refused calls
 * leave the target untouched.
 */
#include "../util/log_capture.h"

#include "quenta/fcm/element_operators.h"
#include "quenta/fcm/location_map.h"
#include "quenta/fcm/point_location.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace quenta::fcm;
using quenta::util::Matrix;
using quenta::util::MatrixView;
using quenta::util::Span;

namespace
{

// Element e adds the 2 × 2 matrix (e + 1)·[[1, 2], [3, 4]].
ElementMatrixEvaluator scaled_operator()
{
    // Entry k of element e is (e + 1)·(k + 1), so a skipped element or a wrong element number
    // changes the sums. The callable must use += because the loops hand it targets that already
    // hold values.
    return ElementMatrixEvaluator(2, 2,
                                  [](std::uint64_t e, MatrixView<double> target)
                                  {
                                      for (std::uint64_t k = 0; k < 4; ++k)
                                      {
                                          target.span()[k] += static_cast<double>((e + 1) * (k + 1));
                                      }
                                  });
}

// The entries are not checked against rows × cols. An empty list gives an operator that has a
// shape but writes nothing, which is enough for the shape failures further down.
ElementMatrixEvaluator constant_operator(std::uint64_t rows, std::uint64_t cols, std::vector<double> entries)
{
    return ElementMatrixEvaluator(rows, cols,
                                  [entries](std::uint64_t, MatrixView<double> target)
                                  {
                                      for (std::uint64_t k = 0; k < entries.size(); ++k)
                                      {
                                          target.span()[k] += entries[k];
                                      }
                                  });
}

} // namespace

TEST(MatrixEvaluators, ShapeOfTheResult)
{
    // Eight functions with three components each give the 24 columns expected below, so (5, 23) is
    // the last entry of the matrix.
    TensorBasisEval shapes(8, 3, 1);
    std::fill(shapes.begin(), shapes.end(), 0.25);
    ElementCoords<3> coords{};
    // The callable sizes the target itself; the row count given here is only the promise that its
    // result is checked against.
    MatrixEvaluator<3> strain(6,
                              [](const TensorBasisEval& s, const ElementCoords<3>&, Matrix& target)
                              {
                                  target.resize(6, 3 * s.num_functions());
                                  target(5, 23) = s.N(0)[7];
                              });
    EXPECT_EQ(strain.num_rows(), 6u);
    Matrix result;
    strain(shapes, coords, result);
    EXPECT_EQ(result.num_cols(), 24u);
    EXPECT_EQ(result(5, 23), 0.25);

    // The counter shows that the callable did run: the row count can be checked only once the
    // target has been resized.
    int calls = 0;
    MatrixEvaluator<3> wrong_rows(6,
                                  [&](const TensorBasisEval&, const ElementCoords<3>&, Matrix& target)
                                  {
                                      ++calls;
                                      target.resize(5, 2);
                                  });
    expect_failure([&] { wrong_rows(shapes, coords, result); }, "target.num_rows() == this->num_rows()",
                   "The matrix returned by MatrixEvaluator should always have the same number of rows.");
    EXPECT_EQ(calls, 1);
    // The two rows match the promise, so the row check passes and the column check is the one that
    // reports.
    MatrixEvaluator<2> no_columns(2, [](const TensorBasisEval&, const ElementCoords<2>&, Matrix& target)
                                  { target.resize(2, 0); });
    ElementCoords<2> coords_2d{};
    expect_failure([&] { no_columns(shapes, coords_2d, result); }, "target.num_cols() > 0",
                   "The matrix returned by MatrixEvaluator should return a matrix with at least one column.");

    // Both arguments are bad here, zero rows and an empty callable, and the row count is reported.
    // The next case has one row and so reaches the callable check.
    expect_failure([] { MatrixEvaluator<3>(0, MatrixEvaluator<3>::Evaluator()); }, "num_rows_ > 0",
                   "A matrix evaluator should have at least one row.");
    expect_failure([] { MatrixEvaluator<3>(1, MatrixEvaluator<3>::Evaluator()); }, "evaluator_",
                   "A matrix evaluator should have a non-null evaluator.");
    expect_failure(
        [] { ElementMatrixEvaluator(1, 1, ElementMatrixEvaluator::Evaluator()); }, "evaluator_",
        "Internal error: evaluator cannot be a nullptr. This should not have happened. Please file a bug.");
}

TEST(ElementLoops, AccumulateAndStore)
{
    const ElementMatrixEvaluator op = scaled_operator();
    EXPECT_EQ(op.size(), 4u);

    std::vector<double> sum(4, 1.0);
    // With zero elements the sum keeps its ones: the target is neither cleared nor written.
    accumulate_matrices(op, 0, sum);
    EXPECT_EQ(sum, std::vector<double>(4, 1.0));
    accumulate_matrices(op, 3, sum); // (1 + 2 + 3)·[1, 2, 3, 4] onto ones
    EXPECT_EQ(sum, (std::vector<double>{7, 13, 19, 25}));

    std::vector<double> stored(12, 0.0);
    // Element e fills the four entries from 4e on, so element 1 holds 2, 4, 6, 8 at positions 4 to
    // 7.
    store_matrices(op, 3, stored);
    EXPECT_EQ(stored, (std::vector<double>{1, 2, 3, 4, 2, 4, 6, 8, 3, 6, 9, 12}));

    // Three elements of four entries need exactly 12, so one less and one more are both refused,
    // and before anything is written.
    for (std::size_t length : {11, 13})
    {
        std::vector<double> target(length, 0.0);
        expect_failure([&] { store_matrices(op, 3, target); },
                       "target_data.size() == num_elements * operator_evaluator.size()",
                       "target_data mismatches location_map in store_matrices");
        EXPECT_EQ(target, std::vector<double>(length, 0.0));
    }
    // An empty span also has the wrong length, yet the null pointer is what gets reported, so that
    // check must stay ahead of the size check.
    expect_failure([&] { store_matrices(op, 3, Span<double>()); }, "target_data",
                   "target_data has a nullptr to data in store_matrices");
    expect_failure([&] { accumulate_matrices(op, 3, Span<double>()); }, "target_data",
                   "target_data has a nullptr to data in accumulate_matrices");
    // Accumulating needs room for one element matrix only. The condition is >=, so unlike in
    // store_matrices a longer target is accepted.
    std::vector<double> short_target(3, 0.0);
    expect_failure([&] { accumulate_matrices(op, 3, short_target); },
                   "target_data.size() >= operator_evaluator.size()",
                   "target_data is shorter than the element matrix in accumulate_matrices");
}

TEST(AppliedOperators, BilinearFormAndProduct)
{
    // Two elements of one field and two ids each, sharing id 1.
    LocationMap map(2, 1, 2);
    const std::vector<std::uint64_t> ids = {0, 1, 1, 2};
    std::copy(ids.begin(), ids.end(), map.view().begin());
    // Gathered through the ids, element 0 sees the values (1, 2) and element 1 sees (2, 3).
    const std::vector<double> solution = {1.0, 2.0, 3.0};

    // The identity gives the squared norm of each element's values; zero adds nothing.
    std::vector<double> norms(2, 0.0);
    // A bilinear form yields one number per element, so two elements need a target of two entries:
    // 1 + 4 = 5 and 4 + 9 = 13.
    store_matrices(
        make_applied_bilinear_form_evaluator(constant_operator(2, 2, {1, 0, 0, 1}), map.view(), solution), 2,
        norms);
    EXPECT_EQ(norms, (std::vector<double>{5.0, 13.0}));
    std::vector<double> total = {0.5};
    accumulate_matrices(
        make_applied_bilinear_form_evaluator(constant_operator(2, 2, {0, 0, 0, 0}), map.view(), solution), 2,
        total);
    EXPECT_EQ(total[0], 0.5);
    // uᵀBu with B = (e + 1)·[[1, 2], [3, 4]]: e0 u = (1, 2) gives 27, e1 u = (2, 3) gives 2·70.
    accumulate_matrices(make_applied_bilinear_form_evaluator(scaled_operator(), map.view(), solution), 2,
                        total);
    EXPECT_EQ(total[0], 0.5 + 27.0 + 140.0);

    // B·u added into a column of the operator's rows.
    const ElementMatrixEvaluator product =
        make_applied_operator_evaluator(scaled_operator(), map.view(), solution);
    EXPECT_EQ(product.num_rows(), 2u);
    EXPECT_EQ(product.num_cols(), 1u);
    // Starting from ones shows that store_matrices does not clear its target: each block is added
    // to what is there.
    std::vector<double> columns(4, 1.0);
    store_matrices(product, 2, columns);
    EXPECT_EQ(columns, (std::vector<double>{1 + 5, 1 + 11, 1 + 2 * 8, 1 + 2 * 18}));

    // Shared by the failing calls below and compared with zeros after the product cases, so a
    // check that came after the first write would show up.
    std::vector<double> two_columns(4, 0.0);
    expect_failure([&] { product(0, MatrixView<double>(two_columns, 2, 2)); },
                   "target.num_cols() == num_cols",
                   "target num_cols mismatches matrix size in make_applied_operator_evaluator");
    expect_failure([&] { product(0, MatrixView<double>(two_columns, 3, 1)); },
                   "target.num_rows() == operator_evaluator.num_rows()",
                   "target num_rows mismatches matrix size in make_applied_operator_evaluator");
    // The shape is right this time, which leaves the null data as the only thing to report.
    expect_failure([&] { product(0, MatrixView<double>(Span<double>(), 2, 1)); }, "target.span()",
                   "target has a nullptr to data in make_applied_operator_evaluator");
    EXPECT_EQ(two_columns, std::vector<double>(4, 0.0));

    // The form accepts a 1 × 1 target only. The cases below break the data, the rows and the
    // columns one at a time.
    const ElementMatrixEvaluator form =
        make_applied_bilinear_form_evaluator(scaled_operator(), map.view(), solution);
    expect_failure([&] { form(0, MatrixView<double>(Span<double>(), 1, 1)); }, "target.span()",
                   "target has a nullptr to data in make_applied_bilinear_form_evaluator");
    expect_failure([&] { form(0, MatrixView<double>(two_columns, 2, 1)); }, "target.num_rows() == num_rows",
                   "target num_rows mismatches expected size (1) in make_applied_bilinear_form_evaluator");
    expect_failure([&] { form(0, MatrixView<double>(two_columns, 1, 2)); }, "target.num_cols() == num_cols",
                   "target num_cols mismatches matrix size in make_applied_bilinear_form_evaluator");

    // The shape is checked before the solution.
    const std::string shape =
        "operator_evaluator.num_cols() == location_map.num_element_ids() * location_map.num_fields()";
    // The map offers 2 ids × 1 field = 2 values per element against 3 columns. The solution is
    // null as well, so the message shows which check runs first.
    expect_failure([&] { make_applied_bilinear_form_evaluator(constant_operator(3, 3, {}), map.view(), {}); },
                   shape,
                   "operator_evaluator mismatches location_map in make_applied_bilinear_form_evaluator");
    expect_failure([&] { make_applied_operator_evaluator(constant_operator(3, 3, {}), map.view(), {}); },
                   shape, "operator_evaluator mismatches location_map in make_applied_operator_evaluator");
    // A 2 × 2 operator fits the map, so the check goes on to the null solution.
    expect_failure([&] { make_applied_bilinear_form_evaluator(scaled_operator(), map.view(), {}); },
                   "solution", "solution has a nullptr to data in make_applied_bilinear_form_evaluator");
    expect_failure([&] { make_applied_operator_evaluator(scaled_operator(), map.view(), {}); }, "solution",
                   "solution has a nullptr to data in make_applied_operator_evaluator");

    // The maker takes the callable over.
    ElementMatrixEvaluator original = scaled_operator();
    make_applied_operator_evaluator(std::move(original), map.view(), solution);
    std::vector<double> four(4, 0.0);
    // The evaluator that was moved from has to be left with an empty std::function, whose call
    // throws bad_function_call.
    EXPECT_THROW(original(0, MatrixView<double>(four, 2, 2)), std::bad_function_call);
}
