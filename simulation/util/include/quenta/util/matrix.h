#pragma once

// Dense row-major matrices, gathered vectors, stacks of matrices and the dense kernels over them.
// The kernels add into their target and never clear it: callers zero targets.

#include "quenta/util/span.h"

#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <utility>
#include <vector>

namespace quenta::util
{

// Row-major view: entry (r, c) is data[r·num_cols + c]. The span's size is not checked against
// the dimensions.
template <typename T> class MatrixView
{
public:
    MatrixView(Span<T> data, std::uint64_t num_rows, std::uint64_t num_cols)
        : data_(data), num_rows_(num_rows), num_cols_(num_cols)
    {
    }

    // A view of double converts to a view of double const.
    template <typename U>
    requires(std::is_same_v<T, U const>) MatrixView(MatrixView<U> other)
        : data_(other.span()), num_rows_(other.num_rows()), num_cols_(other.num_cols())
    {
    }

    std::uint64_t num_rows() const { return num_rows_; }
    std::uint64_t num_cols() const { return num_cols_; }

    T& operator()(std::uint64_t r, std::uint64_t c) const { return data_[r * num_cols_ + c]; }
    Span<T> row(std::uint64_t r) const { return data_.subspan(r * num_cols_, num_cols_); }
    Span<T> span() const { return data_; }

private:
    Span<T> data_;
    std::uint64_t num_rows_;
    std::uint64_t num_cols_;
};

// Owning row-major matrix of doubles.
class Matrix
{
public:
    Matrix() = default;
    Matrix(std::uint64_t num_rows, std::uint64_t num_cols)
        : data_(num_rows * num_cols, 0.0), num_rows_(num_rows), num_cols_(num_cols)
    {
    }

    // New dimensions over the same flat data: entries keep their flat positions, new ones are 0.
    void resize(std::uint64_t num_rows, std::uint64_t num_cols)
    {
        num_rows_ = num_rows;
        num_cols_ = num_cols;
        data_.resize(num_rows * num_cols, 0.0);
    }

    double& operator()(std::uint64_t r, std::uint64_t c) { return data_[r * num_cols_ + c]; }
    double operator()(std::uint64_t r, std::uint64_t c) const { return data_[r * num_cols_ + c]; }

    std::uint64_t num_rows() const { return num_rows_; }
    std::uint64_t num_cols() const { return num_cols_; }

    Span<double> span() { return data_; }
    Span<double const> span() const { return data_; }

    MatrixView<double> matrix_view() { return {data_, num_rows_, num_cols_}; }
    MatrixView<double const> matrix_view() const { return {data_, num_rows_, num_cols_}; }
    operator MatrixView<double>() { return matrix_view(); }
    operator MatrixView<double const>() const { return matrix_view(); }

    std::vector<double> vector() && { return std::move(data_); }

private:
    std::vector<double> data_;
    std::uint64_t num_rows_ = 0;
    std::uint64_t num_cols_ = 0;
};

// A gathered vector: element i is data[indices[i]].
template <typename T> class SubvectorView
{
public:
    SubvectorView(Span<T> data, Span<std::uint64_t const> indices);

    std::uint64_t size() const { return indices_.size(); }
    T& operator[](std::uint64_t i) const { return data_[indices_[i]]; }

private:
    Span<T> data_;
    Span<std::uint64_t const> indices_;
};

extern template class SubvectorView<double const>;

// Equal-sized matrices stored one after another.
class Tensor3D
{
public:
    // Fails unless the size of the data is a multiple of num_rows·num_cols.
    Tensor3D(std::vector<double> data, std::uint64_t num_rows, std::uint64_t num_cols);
    Tensor3D(Tensor3D&&) = default;
    ~Tensor3D() = default;

    std::uint64_t num_rows() const { return num_rows_; }
    std::uint64_t num_cols() const { return num_cols_; }
    Span<double> span() { return data_; }
    std::vector<double> vector() && { return std::move(data_); }

private:
    std::vector<double> data_;
    std::uint64_t num_rows_;
    std::uint64_t num_cols_;
};

// target += A·v. Fails when target has no data or the dimensions do not match.
void matrix_vector_product(MatrixView<double const> matrix, Span<double const> vector, Span<double> target);
void matrix_vector_product(MatrixView<double const> matrix, const SubvectorView<double const>& vector,
                           Span<double> target);

// vᵀ·A·v. Fails unless A is square of the size of v.
double evaluate_bilinear_form(MatrixView<double const> matrix, Span<double const> vector);
double evaluate_bilinear_form(MatrixView<double const> matrix, const SubvectorView<double const>& vector);

// C += A·B. Dimensions are not checked: B is A.num_cols × B.num_cols, C A.num_rows × B.num_cols.
void matrix_mult(MatrixView<double const> a, MatrixView<double const> b, MatrixView<double> c);

// "Matrix <rows>x<cols>" and a line per row, each entry followed by a blank.
std::ostream& operator<<(std::ostream& stream, MatrixView<double const> matrix);

} // namespace quenta::util
