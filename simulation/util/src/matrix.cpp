/*
 * Multiplies dense matrices, evaluates bilinear forms and checks the sizes given to the matrix
 * types. The overloads for a plain span and for an indexed subvector forward to the same
 * templates, so both get the same checks and loops. Products add to their target instead of
 * overwriting it, so the caller sets the starting values.
 */
#include "quenta/util/matrix.h"

#include "quenta/util/logging.h"
#include "quenta/util/text.h"

#include <ostream>
#include <string>

namespace quenta::util
{
namespace
{

// The size printed as the vector's is that of the operand that failed, which may be the target.
// The function can be noreturn because assertion_failed ends by throwing.
[[noreturn]] void fail_size_mismatch(const char* condition, MatrixView<double const> matrix,
                                     std::uint64_t size)
{
    assertion_failed(condition, stringify("matrix (", matrix.num_rows(), "x", matrix.num_cols(), ") vector (",
                                          size, ") size mismatch "));
}

// Runs before the first write, so a refused call leaves the target as it was.
template <typename Vector>
void check_matrix_vector_product(MatrixView<double const> matrix, const Vector& vector, Span<double> target)
{
    if (!target)
    {
        assertion_failed("target", "target has a nullptr to data in matrix_vector_product");
    }
    if (matrix.num_cols() != vector.size())
    {
        fail_size_mismatch("matrix.num_cols() == vector.size()", matrix, vector.size());
    }
    if (matrix.num_rows() != target.size())
    {
        fail_size_mismatch("matrix.num_rows() == target.size()", matrix, target.size());
    }
}

template <typename Vector>
void add_matrix_vector_product(MatrixView<double const> matrix, const Vector& vector, Span<double> target)
{
    check_matrix_vector_product(matrix, vector, target);
    for (std::uint64_t i = 0; i < matrix.num_rows(); ++i)
    {
        for (std::uint64_t j = 0; j < matrix.num_cols(); ++j)
        {
            // Adds to what the target holds: with target[i] = 1, the row {2, 3} and the vector {4,
            // 5}, the result is 1 + 8 + 15 = 24.
            target[i] += matrix(i, j) * vector[j];
        }
    }
}

// Both dimensions are compared with the one vector, so the matrix must be square.
template <typename Vector> double bilinear_form(MatrixView<double const> matrix, const Vector& vector)
{
    if (matrix.num_cols() != vector.size())
    {
        fail_size_mismatch("matrix.num_cols() == vector.size()", matrix, vector.size());
    }
    if (matrix.num_rows() != vector.size())
    {
        fail_size_mismatch("matrix.num_rows() == vector.size()", matrix, vector.size());
    }
    double sum = 0.0;
    for (std::uint64_t i = 0; i < matrix.num_rows(); ++i)
    {
        for (std::uint64_t j = 0; j < matrix.num_cols(); ++j)
        {
            // The grouping fixes the rounding; regrouping the factors can change the last bits of
            // the sum.
            sum += (vector[i] * matrix(i, j)) * vector[j];
        }
    }
    return sum;
}

} // namespace

// Checks that both spans point to data. The index values are not compared with the size of data
// here, so the caller has to keep them in range.
template <typename T>
SubvectorView<T>::SubvectorView(Span<T> data, Span<std::uint64_t const> indices)
    : data_(data), indices_(indices)
{
    if (!data_)
    {
        assertion_failed("data_", "data_ has a nullptr to data in SubvectorView");
    }
    if (!indices_)
    {
        assertion_failed("indices_", "indices_ has a nullptr to data in SubvectorView");
    }
}

// The constructor is defined in this source file, so another element type needs its own
// instantiation here to link.
template class SubvectorView<double const>;

Tensor3D::Tensor3D(std::vector<double> data, std::uint64_t num_rows, std::uint64_t num_cols)
    : data_(std::move(data)), num_rows_(num_rows), num_cols_(num_cols)
{
    // A matrix without entries cannot divide the data: refused rather than divided by zero.
    std::uint64_t matrix_size = num_rows_ * num_cols_;
    // With 2x3 matrices, 24 values make 4 of them and 25 are refused. Empty data passes, since 0 %
    // 6 is 0. The test reads data_ because data has been moved from.
    if (matrix_size == 0 || data_.size() % matrix_size != 0)
    {
        assertion_failed("data.size() % ( num_rows_ * num_cols_ ) == 0",
                         "mismatching sizes given to Tensor3D (data.size()=" + std::to_string(data_.size()) +
                             ", num_rows=" + std::to_string(num_rows_) +
                             ", num_cols=" + std::to_string(num_cols_));
    }
}

void matrix_vector_product(MatrixView<double const> matrix, Span<double const> vector, Span<double> target)
{
    add_matrix_vector_product(matrix, vector, target);
}

void matrix_vector_product(MatrixView<double const> matrix, const SubvectorView<double const>& vector,
                           Span<double> target)
{
    add_matrix_vector_product(matrix, vector, target);
}

double evaluate_bilinear_form(MatrixView<double const> matrix, Span<double const> vector)
{
    return bilinear_form(matrix, vector);
}

double evaluate_bilinear_form(MatrixView<double const> matrix, const SubvectorView<double const>& vector)
{
    return bilinear_form(matrix, vector);
}

// Accumulates into c, so c must hold zeros for a plain product. The loop bounds come from a and b:
// b needs a.num_cols() rows, and c needs a.num_rows() rows and b.num_cols() columns.
void matrix_mult(MatrixView<double const> a, MatrixView<double const> b, MatrixView<double> c)
{
    for (std::uint64_t i = 0; i < a.num_rows(); ++i)
    {
        for (std::uint64_t j = 0; j < b.num_cols(); ++j)
        {
            for (std::uint64_t k = 0; k < a.num_cols(); ++k)
            {
                c(i, j) += a(i, k) * b(k, j);
            }
        }
    }
}

std::ostream& operator<<(std::ostream& stream, MatrixView<double const> matrix)
{
    stream << "Matrix " << matrix.num_rows() << "x" << matrix.num_cols() << "\n";
    for (std::uint64_t i = 0; i < matrix.num_rows(); ++i)
    {
        for (std::uint64_t j = 0; j < matrix.num_cols(); ++j)
        {
            stream << matrix(i, j) << " ";
        }
        stream << "\n";
    }
    return stream;
}

} // namespace quenta::util
