#pragma once

// Callables with a fixed output shape that compute pointwise and element matrices, the loops that run
// an element operator over all elements, and the operators applied to a solution vector.
//
// Element operators add their matrix into the target view and never clear it: callers zero targets.

#include "quenta/fcm/basis.h"
#include "quenta/util/matrix.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quenta::fcm
{

template <std::size_t D> struct ElementCoords;
class LocationMapView;

// A pointwise operator: from the shape functions at a point and the point's element coordinates it
// fills a matrix with a fixed number of rows (the callable chooses the columns).
template <std::size_t D> class MatrixEvaluator
{
public:
    using Evaluator = std::function<void(const TensorBasisEval&, const ElementCoords<D>&, util::Matrix&)>;

    // Fails for zero rows or an empty callable.
    MatrixEvaluator(std::uint64_t num_rows, Evaluator evaluator);

    std::uint64_t num_rows() const { return num_rows_; }

    // Runs the callable, then fails unless the target has num_rows rows and at least one column.
    void operator()(const TensorBasisEval& shapes, const ElementCoords<D>& coords,
                    util::Matrix& target) const;

private:
    std::uint64_t num_rows_;
    Evaluator evaluator_;
};

extern template class MatrixEvaluator<2>;
extern template class MatrixEvaluator<3>;

// An element operator: adds the num_rows × num_cols matrix of an element into a view.
class ElementMatrixEvaluator
{
public:
    using Evaluator = std::function<void(std::uint64_t, util::MatrixView<double>)>;

    // Fails for an empty callable; the sizes are not checked.
    ElementMatrixEvaluator(std::uint64_t num_rows, std::uint64_t num_cols, Evaluator evaluator);

    std::uint64_t num_rows() const { return num_rows_; }
    std::uint64_t num_cols() const { return num_cols_; }
    std::uint64_t size() const { return num_rows_ * num_cols_; }

    void operator()(std::uint64_t element, util::MatrixView<double> target) const
    {
        evaluator_(element, target);
    }

private:
    std::uint64_t num_rows_;
    std::uint64_t num_cols_;
    Evaluator evaluator_;
};

// Adds the matrices of elements 0 .. num_elements - 1 into the one matrix at target_data, which must
// hold at least size() entries.
void accumulate_matrices(const ElementMatrixEvaluator& operator_evaluator, std::uint64_t num_elements,
                         util::Span<double> target_data);
// Adds the matrix of element e into entries [e·size(), (e + 1)·size()); target_data holds exactly
// num_elements·size() entries.
void store_matrices(const ElementMatrixEvaluator& operator_evaluator, std::uint64_t num_elements,
                    util::Span<double> target_data);

// The 1 × 1 operator u_eᵀ·B_e·u_e, with u_e the solution at the ids of element e. Keeps the location
// map's ids and the solution by reference: both must outlive the result.
ElementMatrixEvaluator make_applied_bilinear_form_evaluator(ElementMatrixEvaluator operator_evaluator,
                                                            const LocationMapView& location_map,
                                                            util::Span<double const> solution);
// The num_rows × 1 operator B_e·u_e, with the same references.
ElementMatrixEvaluator make_applied_operator_evaluator(ElementMatrixEvaluator operator_evaluator,
                                                       const LocationMapView& location_map,
                                                       util::Span<double const> solution);

} // namespace quenta::fcm
