/*
 * Solves symmetric systems by driving the reverse-communication iteration in dcg_rci.cpp. The
 * overloads taking arrays narrow the indices where needed, wrap the arrays in a matrix handle and
 * end in the handle overload, which serves products and preconditioning until the iteration
 * converges or fails. The iteration's state sits in the members ipar and dpar, which each solve
 * resets, so one solver object can run only one solve at a time.
 */
#include "quenta/extensions/dcgsolver/dcg_solver.h"

#include "dcg_rci.h"
#include "quenta/util/logging.h"

#include <cmath>
#include <limits>
#include <string>

namespace quenta::extensions::dcgsolver
{
namespace
{

constexpr auto int_max = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

void log_iteration(int iteration, double residual, double threshold)
{
    util::user_log().info("conjugate gradient iteration {:4d}, res. {:3.2e}, threshold {:3.2e}", iteration,
                          residual, threshold);
}

// Guards the casts to int that follow its calls; 2147483647 itself still passes.
void require_int_size(std::uint64_t size, const char* what)
{
    if (!(size <= int_max))
        util::assertion_failed("size <= std::numeric_limits<int>::max( )",
                               std::string("the conjugate gradient solver takes at most 2147483647 ") + what +
                                   " (" + std::to_string(size) + " given)");
}

// Argument errors come before any work.
void check_arguments(std::uint64_t max_iter, double tol)
{
    if (!(max_iter > 0))
        util::assertion_failed("max_iter > 0",
                               "Solver max iterations has to be set to a positive integer value");
    // The negated form also rejects NaN. A tolerance of 0 is accepted, but then only a squared
    // residual of exactly 0 counts as converged.
    if (!(tol >= 0))
        util::assertion_failed("tol >= 0",
                               "Solver convergence tolerance has to be set to a positive or zero value");
}

} // namespace

Preconditioner make_jacobi_preconditioner(std::shared_ptr<sparse_matrix> matrix)
{
    // The lambda owns a share of the handle, so the handle outlives the caller's pointer. The
    // handle is only a view, so the matrix arrays must still be kept alive separately.
    return [matrix = std::move(matrix)](util::Span<double const> x, util::Span<double> y)
    {
        const sparse_status_t status = diagonal_solve(matrix.get(), x.data(), y.data());
        if (!(status == SPARSE_STATUS_SUCCESS))
            util::assertion_failed("status == SPARSE_STATUS_SUCCESS",
                                   " Preconditioning exited with state NOT successful ");
    };
}

void DCGSolver::set_max_num_iterations(std::uint64_t max_iter)
{
    // A cap beyond int is no cap at all; clamped, so that it never wraps to a small one.
    ipar[4] = static_cast<int>(std::min(max_iter, int_max));
}

void DCGSolver::set_default_stopping_test()
{
    // Leaves convergence to the iteration's own residual test and turns request 2 off, which the
    // loop in solve does not serve.
    ipar[8] = 1;
    ipar[9] = 0;
}

std::vector<double> DCGSolver::solve(const sparse_matrix* matrix, util::Span<double const> rhs,
                                     std::uint64_t max_iter, double tol)
{
    check_arguments(max_iter, tol);
    require_int_size(rhs.size(), "unknowns");

    // An empty right-hand side gives n = 0, which dcg_init refuses, so the solve fails instead of
    // returning an empty solution.
    const int n = static_cast<int>(rhs.size());
    const auto size = static_cast<std::size_t>(n);
    // Four blocks of n values: the direction p, the product A p, the residual r and the
    // preconditioned residual z. The offsets in the loop below rely on this order.
    std::vector<double> work(4 * size, 0.0);
    std::vector<double> x(size, 0.0);
    int rci_request = 0;

    // Has to come before the setters below, because it clears ipar and dpar and puts its own
    // defaults there.
    rci::dcg_init(n, x.data(), rhs.data(), &rci_request, ipar.data(), dpar.data(), work.data());
    if (!(rci_request == 0))
        util::assertion_failed("rci_request == 0", "dcg_wrapper: dcg solver didn't initialize");

    set_max_num_iterations(max_iter);
    // Replaces the default of 1e-6, so the threshold is tol alone. It bounds the squared norm: tol
    // = 1e-12 means a residual norm of at most 1e-6.
    set_relative_tolerance(0.0);
    set_absolute_tolerance(tol);
    set_default_stopping_test();
    if (preconditioner_)
        enable_preconditioning();
    else
        disable_preconditioning();

    rci::dcg_check(n, x.data(), rhs.data(), &rci_request, ipar.data(), dpar.data(), work.data());
    if (!(rci_request == 0))
        util::assertion_failed("rci_request == 0",
                               "dcg_wrapper: dcg solver didn't pass input parameters check");

    bool served = false;
    // Each pass resumes the iteration, serves one request and goes round again; the loop is left
    // by returning x or by a failure.
    while (true)
    {
        rci::dcg(n, x.data(), rhs.data(), &rci_request, ipar.data(), dpar.data(), work.data());
        if (rci_request == 1)
        {
            // Reads p from the first block and writes A p to the second. The first product is
            // taken with the zero initial guess, so the starting residual equals rhs.
            const sparse_status_t status_sparse_multiplication =
                symmetric_upper_mv(matrix, work.data(), work.data() + size);
            if (!(status_sparse_multiplication == SPARSE_STATUS_SUCCESS))
                util::assertion_failed("status_sparse_multiplication == SPARSE_STATUS_SUCCESS",
                                       " Matrix - RHS multiplication exited with state NOT successful ");
            served = true;
            continue;
        }
        if (rci_request == 3)
        {
            if (served)
                log_iteration(get_current_iteration(), get_current_residual(), get_convergence_threshold());
            // Must fill all of the fourth block from the third, since the next direction is built
            // from it. This request comes only when preconditioner_ is set.
            preconditioner_(util::Span<double const>(work.data() + 2 * size, size),
                            util::Span<double>(work.data() + 3 * size, size));
            served = true;
            continue;
        }
        if (rci_request == 0)
        {
            int iterations = 0;
            rci::dcg_get(n, x.data(), rhs.data(), &rci_request, ipar.data(), dpar.data(), work.data(),
                         &iterations);
            log_iteration(get_current_iteration(), get_current_residual(), get_convergence_threshold());
            return x;
        }
        // Reached with -1 when the iteration cap is hit and -2 on a breakdown; the partial
        // solution is dropped.
        util::assertion_failed("rci_request == 0", "dcg_wrapper: dcg solver didn't converge");
    }
}

std::vector<double> DCGSolver::solve(util::Span<int const> row_offsets, util::Span<int const> columns,
                                     util::Span<double const> values, util::Span<double const> rhs,
                                     std::uint64_t max_iter, double tol)
{
    // Repeated here although the overload below checks too, so that a bad argument is reported
    // before a fault in the matrix arrays.
    check_arguments(max_iter, tol);
    require_int_size(rhs.size(), "unknowns");
    const int n = static_cast<int>(rhs.size());
    // Released on return and also when the solve throws. It views the caller's arrays, which
    // therefore have to last through the call.
    const UniqueSparseMatrix handle =
        make_mkl_unique_handle(row_offsets, columns, values, n, n, SPARSE_INDEX_BASE_ZERO);
    return solve(handle.get(), rhs, max_iter, tol);
}

std::vector<double> DCGSolver::solve_cg(util::Span<std::uint64_t const> row_offsets,
                                        util::Span<std::uint64_t const> columns,
                                        util::Span<double const> values, const std::vector<double>& rhs,
                                        std::uint64_t max_iter, double tol)
{
    check_arguments(max_iter, tol);
    // The handle's indices are 32-bit: a larger matrix is refused, never cut down to a corrupt one.
    require_int_size(rhs.size(), "unknowns");
    // The last row offset is the number of entries. Empty offsets count as 0 here and are left to
    // the handle's creation to judge.
    require_int_size(row_offsets.empty() ? 0 : row_offsets[row_offsets.size() - 1], "matrix entries");
    std::vector<int> offsets32(row_offsets.size());
    // An earlier offset may still exceed the limit if the offsets fall; clamping keeps it from
    // wrapping to a negative index before the handle's checks see it.
    for (std::uint64_t i = 0; i < row_offsets.size(); ++i)
        offsets32[i] = static_cast<int>(std::min(row_offsets[i], int_max));
    std::vector<int> columns32(columns.size());
    for (std::uint64_t i = 0; i < columns.size(); ++i)
    {
        // Checks only that the index fits an int; whether it lies inside the matrix is checked
        // when the handle is created.
        if (!(columns[i] <= int_max))
            require_int_size(columns[i], "columns");
        columns32[i] = static_cast<int>(columns[i]);
    }
    // The handle made inside this call points into offsets32 and columns32, which live until it
    // returns.
    return solve(util::Span<int const>(offsets32), util::Span<int const>(columns32), values,
                 util::Span<double const>(rhs), max_iter, tol);
}

} // namespace quenta::extensions::dcgsolver
