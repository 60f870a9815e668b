/*
 * Builds and runs operators that write one small matrix per finite element. A MatrixEvaluator
 * wraps a callback and checks the matrix it fills, while an ElementMatrixEvaluator carries a fixed
 * row and column count along with its callback. The two factory functions at the end turn an
 * operator B_e into one that applies B_e to the element's part of a solution, and both go through
 * the same helper for checks and lookup. The resulting operators add to their target, so
 * accumulate_matrices can sum them over the elements in one buffer, whereas store_matrices gives
 * each element its own slice.
 */
#include "quenta/fcm/element_operators.h"

#include "quenta/fcm/location_map.h"
#include "quenta/fcm/point_location.h"
#include "quenta/util/logging.h"

#include <utility>

namespace quenta::fcm
{
namespace
{

// The texts of the checks of one applied operator.
struct AppliedMessages
{
    const char* shape;
    const char* solution;
    const char* target;
    // The row check is the one whose condition differs between the two operators: one expects a
    // literal 1, the other the row count of B_e. The conditions of the other checks are the same
    // for both and are spelled out where they are tested.
    const char* rows_condition;
    const char* rows;
    const char* cols;
};

const AppliedMessages bilinear_form_messages = {
    "operator_evaluator mismatches location_map in make_applied_bilinear_form_evaluator",
    "solution has a nullptr to data in make_applied_bilinear_form_evaluator",
    "target has a nullptr to data in make_applied_bilinear_form_evaluator",
    "target.num_rows() == num_rows",
    "target num_rows mismatches expected size (1) in make_applied_bilinear_form_evaluator",
    "target num_cols mismatches matrix size in make_applied_bilinear_form_evaluator",
};

const AppliedMessages operator_messages = {
    "operator_evaluator mismatches location_map in make_applied_operator_evaluator",
    "solution has a nullptr to data in make_applied_operator_evaluator",
    "target has a nullptr to data in make_applied_operator_evaluator",
    "target.num_rows() == operator_evaluator.num_rows()",
    "target num_rows mismatches matrix size in make_applied_operator_evaluator",
    "target num_cols mismatches matrix size in make_applied_operator_evaluator",
};

// An operator of num_rows × 1 that applies the element matrix B_e to the element's solution values
// u_e: apply(B_e, u_e, target data) adds its result into the target.
template <typename Apply>
ElementMatrixEvaluator make_applied_evaluator(ElementMatrixEvaluator operator_evaluator,
                                              const LocationMapView& location_map,
                                              util::Span<double const> solution, std::uint64_t num_rows,
                                              const AppliedMessages& messages, Apply apply)
{
    // B_e needs one column per entry of u_e, which holds the values of all fields at all ids of
    // the element. With 8 ids and 3 fields, for example, B_e must have 24 columns.
    if (operator_evaluator.num_cols() != location_map.num_element_ids() * location_map.num_fields())
    {
        util::assertion_failed(
            "operator_evaluator.num_cols() == location_map.num_element_ids() * location_map.num_fields()",
            messages.shape);
    }
    if (!solution)
    {
        util::assertion_failed("solution", messages.solution);
    }
    const std::uint64_t num_cols = 1;
    // The returned evaluator outlives this call, so nothing is captured by reference: the operator
    // is moved in and the message texts are copied as pointers to literals. The solution is kept
    // as a span, so its data must stay alive as long as the evaluator is used.
    auto evaluate = [operator_evaluator = std::move(operator_evaluator), location_map, solution, num_rows,
                     messages, apply](std::uint64_t element, util::MatrixView<double> target)
    {
        if (!target.span())
        {
            util::assertion_failed("target.span()", messages.target);
        }
        if (target.num_rows() != num_rows)
        {
            util::assertion_failed(messages.rows_condition, messages.rows);
        }
        if (target.num_cols() != num_cols)
        {
            util::assertion_failed("target.num_cols() == num_cols", messages.cols);
        }
        // The matrix is local to one call, so the B_e of one element never mixes with that of the
        // next. The target cannot serve as scratch space, because it has only num_rows × 1 entries
        // and may already hold a running sum.
        util::Matrix matrix(operator_evaluator.num_rows(), operator_evaluator.num_cols());
        operator_evaluator(element, matrix.matrix_view());
        // Picks u_e out of the global solution through the element's ids, without first copying
        // the values into a vector of their own. The ids have to be valid positions in the
        // solution.
        const util::SubvectorView<double const> values(solution, location_map.element(element));
        apply(matrix, values, target.span());
    };
    return ElementMatrixEvaluator(num_rows, num_cols, std::move(evaluate));
}

} // namespace

// The checks read the members rather than the parameters, since the evaluator parameter has
// already been moved from when the body runs.
template <std::size_t D>
MatrixEvaluator<D>::MatrixEvaluator(std::uint64_t num_rows, Evaluator evaluator)
    : num_rows_(num_rows), evaluator_(std::move(evaluator))
{
    if (num_rows_ == 0)
    {
        util::assertion_failed("num_rows_ > 0", "A matrix evaluator should have at least one row.");
    }
    if (!evaluator_)
    {
        util::assertion_failed("evaluator_", "A matrix evaluator should have a non-null evaluator.");
    }
}

// The shape can be checked only after the callback has run, because the callback receives the
// target by reference and determines its final shape. The row count must equal the declared one;
// the column count is not declared anywhere, so it just has to be non-zero.
template <std::size_t D>
void MatrixEvaluator<D>::operator()(const TensorBasisEval& shapes, const ElementCoords<D>& coords,
                                    util::Matrix& target) const
{
    evaluator_(shapes, coords, target);
    if (target.num_rows() != num_rows_)
    {
        util::assertion_failed(
            "target.num_rows() == this->num_rows()",
            "The matrix returned by MatrixEvaluator should always have the same number of rows.");
    }
    if (target.num_cols() == 0)
    {
        util::assertion_failed(
            "target.num_cols() > 0",
            "The matrix returned by MatrixEvaluator should return a matrix with at least one column.");
    }
}

// The member definitions live in this source file, so other files can link against these two
// dimensions and no others.
template class MatrixEvaluator<2>;
template class MatrixEvaluator<3>;

ElementMatrixEvaluator::ElementMatrixEvaluator(std::uint64_t num_rows, std::uint64_t num_cols,
                                               Evaluator evaluator)
    : num_rows_(num_rows), num_cols_(num_cols), evaluator_(std::move(evaluator))
{
    if (!evaluator_)
    {
        util::assertion_failed("evaluator_", "Internal error: evaluator cannot be a nullptr. This should not "
                                             "have happened. Please file a bug.");
    }
}

// Hands the same view to the operator for each element and never clears it. The sum therefore
// relies on operators that add: contributions of 1, 2 and 4 on a target of 0 leave 7, while an
// overwriting operator would leave just the last element's matrix.
void accumulate_matrices(const ElementMatrixEvaluator& operator_evaluator, std::uint64_t num_elements,
                         util::Span<double> target_data)
{
    if (!target_data)
    {
        util::assertion_failed("target_data", "target_data has a nullptr to data in accumulate_matrices");
    }
    // Element operators write without looking at the span's length: a short target is refused here.
    if (target_data.size() < operator_evaluator.size())
    {
        util::assertion_failed("target_data.size() >= operator_evaluator.size()",
                               "target_data is shorter than the element matrix in accumulate_matrices");
    }
    // The view keeps the full target span even when that is longer than the element matrix, so an
    // operator must not take the span's length for its own size.
    const util::MatrixView<double> view(target_data, operator_evaluator.num_rows(),
                                        operator_evaluator.num_cols());
    for (std::uint64_t element = 0; element < num_elements; ++element)
    {
        operator_evaluator(element, view);
    }
}

void store_matrices(const ElementMatrixEvaluator& operator_evaluator, std::uint64_t num_elements,
                    util::Span<double> target_data)
{
    if (!target_data)
    {
        util::assertion_failed("target_data", "target_data has a nullptr to data in store_matrices");
    }
    // The slices lie back to back in element order, hence the exact length check. With a size of
    // 576 and 10 elements the target must hold 5760 values, and element 2 gets 1152 to 1727. The
    // slices are not cleared, so an adding operator adds to what the caller left there.
    const std::uint64_t size = operator_evaluator.size();
    if (target_data.size() != num_elements * size)
    {
        util::assertion_failed("target_data.size() == num_elements * operator_evaluator.size()",
                               "target_data mismatches location_map in store_matrices");
    }
    for (std::uint64_t element = 0; element < num_elements; ++element)
    {
        operator_evaluator(element, util::MatrixView<double>(target_data.subspan(element * size, size),
                                                             operator_evaluator.num_rows(),
                                                             operator_evaluator.num_cols()));
    }
}

// Reduces B_e and u_e to a single number per element, which is why the target is 1 × 1. The +=
// lets accumulate_matrices produce the total over the elements.
ElementMatrixEvaluator make_applied_bilinear_form_evaluator(ElementMatrixEvaluator operator_evaluator,
                                                            const LocationMapView& location_map,
                                                            util::Span<double const> solution)
{
    return make_applied_evaluator(
        std::move(operator_evaluator), location_map, solution, 1, bilinear_form_messages,
        [](const util::Matrix& matrix, const util::SubvectorView<double const>& values,
           util::Span<double> target)
        { target[0] += util::evaluate_bilinear_form(matrix.matrix_view(), values); });
}

ElementMatrixEvaluator make_applied_operator_evaluator(ElementMatrixEvaluator operator_evaluator,
                                                       const LocationMapView& location_map,
                                                       util::Span<double const> solution)
{
    // Read before the operator is moved into the call below: a moved-from evaluator need not
    // report its row count any more.
    const std::uint64_t num_rows = operator_evaluator.num_rows();
    return make_applied_evaluator(
        std::move(operator_evaluator), location_map, solution, num_rows, operator_messages,
        [num_rows](const util::Matrix& matrix, const util::SubvectorView<double const>& values,
                   util::Span<double> target)
        {
            // The view may lie over a longer buffer (accumulate_matrices passes the
            // whole target).
            if (target.size() > num_rows)
            {
                // For 24 rows and a target of 30 values, the product sees the first 24 and the
                // other 6 stay untouched.
                target = target.subspan(0, num_rows);
            }
            util::matrix_vector_product(matrix.matrix_view(), values, target);
        });
}

} // namespace quenta::fcm
