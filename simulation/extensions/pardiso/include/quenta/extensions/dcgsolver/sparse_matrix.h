#pragma once

// A handle on a sparse matrix in compressed sparse row form, as the conjugate gradient solver
// multiplies with it: a view of the caller's arrays (row starts and ends, columns, values), which
// the caller keeps alive and unchanged for the handle's life.

#include "quenta/util/span.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quenta::extensions::dcgsolver
{

enum sparse_index_base_t
{
    SPARSE_INDEX_BASE_ZERO = 0,
    SPARSE_INDEX_BASE_ONE = 1
};

enum sparse_status_t
{
    SPARSE_STATUS_SUCCESS = 0,
    SPARSE_STATUS_NOT_INITIALIZED = 1,
    SPARSE_STATUS_INVALID_VALUE = 3,
    SPARSE_STATUS_EXECUTION_FAILED = 5
};

struct sparse_matrix
{
    sparse_index_base_t index_base = SPARSE_INDEX_BASE_ZERO;
    int rows = 0;
    int columns = 0;
    const int* rows_start = nullptr;
    const int* rows_end = nullptr;
    const int* column_indices = nullptr;
    const double* values = nullptr;
    // Reciprocals of the diagonal, made at the first diagonal solve.
    std::vector<double> inverse_diagonal;
    // Per-thread sums of the products' mirrored entries; one solve at a time uses a handle.
    mutable std::vector<double> scratch;
};

// Checks the arrays (rows and columns at least 1, row ranges inside the column and value arrays
// and not falling, columns inside the matrix) and creates the handle; nullptr with the status when
// they do not hold together.
sparse_status_t create_csr(sparse_matrix** handle, sparse_index_base_t base, int rows, int columns,
                           const int* rows_start, const int* rows_end, const int* column_indices,
                           const double* values, std::uint64_t num_entries);

// y = A x for the symmetric matrix whose upper triangle (with the diagonal) the handle holds;
// entries below the diagonal are not read. x and y hold `rows` values and do not overlap.
sparse_status_t symmetric_upper_mv(const sparse_matrix* handle, const double* x, double* y);

// y = D^-1 x with D the diagonal of the matrix; fails when a diagonal entry is missing or zero.
sparse_status_t diagonal_solve(sparse_matrix* handle, const double* x, double* y);

sparse_status_t destroy(sparse_matrix* handle);

// Destroys a handle; a failure is logged on the developer log, never thrown.
struct MklSparseMatrixDeleter
{
    void operator()(sparse_matrix* handle) const;
};

using UniqueSparseMatrix = std::unique_ptr<sparse_matrix, MklSparseMatrixDeleter>;

// A zero- or one-based CSR handle whose row i spans [row_offsets[i], row_offsets[i + 1]). Fails
// through the failure habit when the arrays do not form a matrix of that size.
std::shared_ptr<sparse_matrix> make_mkl_shared_handle(util::Span<int const> row_offsets,
                                                      util::Span<int const> columns,
                                                      util::Span<double const> values, int num_rows,
                                                      int num_columns, sparse_index_base_t base);
UniqueSparseMatrix make_mkl_unique_handle(util::Span<int const> row_offsets, util::Span<int const> columns,
                                          util::Span<double const> values, int num_rows, int num_columns,
                                          sparse_index_base_t base);

} // namespace quenta::extensions::dcgsolver
