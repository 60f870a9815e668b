/*
 * Wraps borrowed compressed-row arrays in a handle and offers two operations on it: a symmetric
 * product that reads just the upper triangle, and a division by the diagonal. create_csr checks
 * the offsets and column indices of each row before a handle exists, so both operations index the
 * arrays without further bounds checks and rely on them staying alive with the same structure.
 * Working memory lives in the handle: the product reuses scratch and the solve caches
 * inverse_diagonal. Products on one handle must therefore not overlap in time, nor may the first
 * solve overlap another. The make functions turn a refused matrix into an assertion failure and
 * tie destroy to a smart pointer.
 */
#include "quenta/extensions/dcgsolver/sparse_matrix.h"

#include "quenta/util/logging.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenta::extensions::dcgsolver
{
namespace
{

// Products below this many entries stay on the calling thread.
constexpr std::uint64_t parallel_entries = 1 << 16;

bool arrays_consistent(sparse_index_base_t base, int rows, int columns, const int* rows_start,
                       const int* rows_end, const int* column_indices, std::uint64_t num_entries)
{
    // At least one row is required because later code reads rows_start[0] and rows_end[rows - 1]
    // unconditionally. A matrix without entries may pass a null column array.
    if (rows < 1 || columns < 1 || rows_start == nullptr || rows_end == nullptr ||
        (num_entries > 0 && column_indices == nullptr))
        return false;
    const std::int64_t offset = base == SPARSE_INDEX_BASE_ONE ? 1 : 0;
    for (int i = 0; i < rows; ++i)
    {
        // Widened before the base is subtracted, so an extreme int cannot overflow. With base one,
        // a row stored as 1 to 3 covers positions 0 and 1.
        const std::int64_t begin = static_cast<std::int64_t>(rows_start[i]) - offset;
        const std::int64_t end = static_cast<std::int64_t>(rows_end[i]) - offset;
        // This has to precede the column loop: it keeps k below num_entries, the stated length of
        // column_indices.
        if (begin < 0 || end < begin || static_cast<std::uint64_t>(end) > num_entries)
            return false;
        for (std::int64_t k = begin; k < end; ++k)
        {
            const std::int64_t column = static_cast<std::int64_t>(column_indices[k]) - offset;
            if (column < 0 || column >= columns)
                return false;
        }
    }
    return true;
}

// The first row of each thread's share, splitting the entries evenly; shares[threads] = rows.
std::vector<int> row_shares(const sparse_matrix& a, int threads)
{
    const int offset = a.index_base == SPARSE_INDEX_BASE_ONE ? 1 : 0;
    const auto first = static_cast<std::int64_t>(a.rows_start[0]) - offset;
    const auto last = static_cast<std::int64_t>(a.rows_end[a.rows - 1]) - offset;
    // Prefilled with a.rows, which also sets the closing element, so the last share runs to the
    // end of the matrix.
    std::vector<int> shares(static_cast<std::size_t>(threads) + 1, a.rows);
    shares[0] = 0;
    int row = 0;
    for (int t = 1; t < threads; ++t)
    {
        // Rows are never split, so shares are only roughly even. With row starts 0, 4, 7, 9, ten
        // entries and two threads, the target is 5 and the first row starting at or after it is
        // row 2. The shares become 0, 2, 4, giving the threads 7 and 3 entries.
        const std::int64_t target = first + (last - first) * t / threads;
        // row carries over from one thread to the next, so the shares never decrease; a share may
        // be empty when one row holds many entries.
        while (row < a.rows && static_cast<std::int64_t>(a.rows_start[row]) - offset < target)
            ++row;
        shares[static_cast<std::size_t>(t)] = row;
    }
    return shares;
}

} // namespace

// Stores the pointers without copying, so the caller keeps ownership of the arrays and must keep
// them alive as long as the handle. On refusal *handle is null, unless handle itself was null.
sparse_status_t create_csr(sparse_matrix** handle, sparse_index_base_t base, int rows, int columns,
                           const int* rows_start, const int* rows_end, const int* column_indices,
                           const double* values, std::uint64_t num_entries)
{
    if (handle == nullptr)
        return SPARSE_STATUS_INVALID_VALUE;
    *handle = nullptr;
    if (!arrays_consistent(base, rows, columns, rows_start, rows_end, column_indices, num_entries) ||
        (num_entries > 0 && values == nullptr))
        return SPARSE_STATUS_INVALID_VALUE;
    auto* created = new sparse_matrix;
    created->index_base = base;
    created->rows = rows;
    created->columns = columns;
    created->rows_start = rows_start;
    created->rows_end = rows_end;
    created->column_indices = column_indices;
    created->values = values;
    *handle = created;
    return SPARSE_STATUS_SUCCESS;
}

// Computes y = A x for a symmetric A of which the upper triangle is used. x and y must not
// overlap, because threads write y while others still read x. A non-square matrix is reported with
// the same status as a null handle.
sparse_status_t symmetric_upper_mv(const sparse_matrix* handle, const double* x, double* y)
{
    if (handle == nullptr || handle->rows != handle->columns)
        return SPARSE_STATUS_NOT_INITIALIZED;
    const sparse_matrix& a = *handle;
    const int n = a.rows;
    const int offset = a.index_base == SPARSE_INDEX_BASE_ONE ? 1 : 0;
    const auto num_entries = static_cast<std::uint64_t>(a.rows_end[n - 1] - a.rows_start[0]);
    const int threads = num_entries < parallel_entries ? 1 : std::max(omp_get_max_threads(), 1);
    const std::vector<int> shares = row_shares(a, threads);
    // y = U x + U^T x - D x: each row's own sum goes straight to y; the mirrored entries of a
    // thread's rows land at or after its first row, in its own scratch row, summed afterwards.
    a.scratch.resize(static_cast<std::size_t>(threads) * static_cast<std::size_t>(n));
#pragma omp parallel num_threads(threads)
    {
        const int t = omp_get_thread_num();
        const int first = shares[static_cast<std::size_t>(t)];
        const int last = shares[static_cast<std::size_t>(t) + 1];
        // The scratch rows are sized before the threads start, as a later reallocation would
        // invalidate this pointer.
        double* mirrored = a.scratch.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(n);
        // Old sums survive from the previous product. Clearing from first on is enough, since j >
        // i >= first for each mirrored entry.
        std::fill(mirrored + first, mirrored + n, 0.0);
        for (int i = first; i < last; ++i)
        {
            const double xi = x[i];
            double sum = 0.0;
            for (int k = a.rows_start[i] - offset; k < a.rows_end[i] - offset; ++k)
            {
                const int j = a.column_indices[k] - offset;
                const double v = a.values[k];
                // Entries below the diagonal match neither branch, so a matrix stored in full
                // gives the same result as its upper triangle. For upper rows (2, 1) and (0, 3)
                // with x = (1, 2), row 0 sums to 4 and mirrors 1 into row 1, whose own sum is 6;
                // the final y is (4, 7).
                if (j > i)
                {
                    sum += v * x[j];
                    mirrored[j] += v * xi;
                }
                else if (j == i)
                {
                    sum += v * xi;
                }
            }
            y[i] = sum;
        }
#pragma omp barrier
#pragma omp for schedule(static)
        // A row can receive mirrored entries from several threads, so this may start only when all
        // of them have finished and y holds each row's own sum.
        for (int j = 0; j < n; ++j)
        {
            double sum = 0.0;
            // Shares ascend, so the first one beyond j ends the search. The test also keeps the
            // sum away from scratch elements that were not cleared for this product.
            for (int s = 0; s < threads && shares[static_cast<std::size_t>(s)] <= j; ++s)
                sum += a.scratch[static_cast<std::size_t>(s) * static_cast<std::size_t>(n) +
                                 static_cast<std::size_t>(j)];
            y[j] += sum;
        }
    }
    return SPARSE_STATUS_SUCCESS;
}

// y may be the same array as x, since each element depends on its own index alone.
sparse_status_t diagonal_solve(sparse_matrix* handle, const double* x, double* y)
{
    if (handle == nullptr)
        return SPARSE_STATUS_NOT_INITIALIZED;
    sparse_matrix& a = *handle;
    // Filled by the first successful call and kept for the life of the handle; values changed in
    // the caller's array afterwards do not reach it.
    if (a.inverse_diagonal.empty())
    {
        const int offset = a.index_base == SPARSE_INDEX_BASE_ONE ? 1 : 0;
        std::vector<double> inverse(static_cast<std::size_t>(a.rows), 0.0);
        for (int i = 0; i < a.rows; ++i)
        {
            double diagonal = 0.0;
            // The whole row is scanned, so column order does not matter and repeated diagonal
            // entries add up.
            for (int k = a.rows_start[i] - offset; k < a.rows_end[i] - offset; ++k)
                if (a.column_indices[k] - offset == i)
                    diagonal += a.values[k];
            // Catches a missing or zero diagonal, NaN, and values so small that the reciprocal
            // overflows, such as 1e-310. Nothing is cached on this path, so the next call scans
            // again.
            if (diagonal == 0.0 || !std::isfinite(1.0 / diagonal))
                return SPARSE_STATUS_EXECUTION_FAILED;
            inverse[static_cast<std::size_t>(i)] = 1.0 / diagonal;
        }
        a.inverse_diagonal = std::move(inverse);
    }
    for (int i = 0; i < a.rows; ++i)
        y[i] = x[i] * a.inverse_diagonal[static_cast<std::size_t>(i)];
    return SPARSE_STATUS_SUCCESS;
}

sparse_status_t destroy(sparse_matrix* handle)
{
    if (handle == nullptr)
        return SPARSE_STATUS_NOT_INITIALIZED;
    delete handle;
    return SPARSE_STATUS_SUCCESS;
}

void MklSparseMatrixDeleter::operator()(sparse_matrix* handle) const
{
    // A deleter has no way to return the status, so it is logged. destroy refuses nothing but a
    // null handle.
    const sparse_status_t status = destroy(handle);
    if (status != SPARSE_STATUS_SUCCESS)
        util::dev_log().warn("failed to deallocate mkl sparse matrix [error code={}]",
                             static_cast<int>(status));
}

namespace
{

sparse_matrix* create_checked(util::Span<int const> row_offsets, util::Span<int const> columns,
                              util::Span<double const> values, int num_rows, int num_columns,
                              sparse_index_base_t base)
{
    // num_rows is widened before 1 is added, so the largest int does not overflow.
    if (!(num_rows >= 1 && row_offsets.size() == static_cast<std::uint64_t>(num_rows) + 1 &&
          columns.size() == values.size()))
        util::assertion_failed("num_rows >= 1 and row_offsets.size( ) == num_rows + 1 and columns.size( ) == "
                               "values.size( )",
                               "the sparse matrix arrays do not match its size (" + std::to_string(num_rows) +
                                   " rows, " + std::to_string(row_offsets.size()) + " row offsets, " +
                                   std::to_string(columns.size()) + " columns, " +
                                   std::to_string(values.size()) + " values)");
    sparse_matrix* handle = nullptr;
    // Each row ends where the next begins, so the end array is the offset array shifted by one:
    // offsets 0, 2, 3 give row 0 positions 0 and 1, and row 1 position 2.
    const sparse_status_t status =
        create_csr(&handle, base, num_rows, num_columns, row_offsets.data(), row_offsets.data() + 1,
                   columns.data(), values.data(), values.size());
    if (!(status == SPARSE_STATUS_SUCCESS))
        util::assertion_failed("status == SPARSE_STATUS_SUCCESS",
                               "the sparse matrix has row offsets or column indices outside its size");
    return handle;
}

} // namespace

// The spans are borrowed, not copied: their data must outlive the last copy of the returned
// pointer.
std::shared_ptr<sparse_matrix> make_mkl_shared_handle(util::Span<int const> row_offsets,
                                                      util::Span<int const> columns,
                                                      util::Span<double const> values, int num_rows,
                                                      int num_columns, sparse_index_base_t base)
{
    return std::shared_ptr<sparse_matrix>(
        create_checked(row_offsets, columns, values, num_rows, num_columns, base), MklSparseMatrixDeleter{});
}

// Same checks and the same borrowing as the shared form, but with a single owner.
UniqueSparseMatrix make_mkl_unique_handle(util::Span<int const> row_offsets, util::Span<int const> columns,
                                          util::Span<double const> values, int num_rows, int num_columns,
                                          sparse_index_base_t base)
{
    return UniqueSparseMatrix(create_checked(row_offsets, columns, values, num_rows, num_columns, base));
}

} // namespace quenta::extensions::dcgsolver
