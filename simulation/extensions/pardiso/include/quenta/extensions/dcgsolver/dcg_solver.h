#pragma once

// The preconditioned conjugate gradient solver for symmetric sparse systems whose upper triangle
// is given (entries below the diagonal are not read, so a full symmetric matrix works as well).
// The initial guess is zero; the solve stops when the squared residual norm falls to the tolerance
// (an absolute bound):
//
//     DCGSolver solver{ };
//     solver.set_preconditioner( make_jacobi_preconditioner( handle ) ); // optional
//     std::vector<double> x = solver.solve( row_offsets, columns, values, b, 1000, 1e-12 );
//
// Failures throw std::runtime_error through the failure habit.

#include "quenta/extensions/dcgsolver/sparse_matrix.h"
#include "quenta/util/span.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace quenta::fcm
{
template <std::size_t N> class CRSMatrixBase;
}

namespace quenta::extensions::dcgsolver
{

// Applies an approximate inverse of the matrix: (source, target), both of the system's size.
using Preconditioner = std::function<void(util::Span<double const>, util::Span<double>)>;

// The inverse of the matrix's diagonal; keeps the handle alive.
Preconditioner make_jacobi_preconditioner(std::shared_ptr<sparse_matrix> matrix);

struct DCGSolver
{
    // The iteration's integer and floating parameters, numbered as the reverse-communication
    // interface (dcg_rci.h) reads them: ipar[3] the iteration, ipar[4] the iteration cap, ipar[8]
    // and ipar[9] the residual and the caller's stopping test, ipar[10] the preconditioner; dpar[0]
    // and dpar[1] the relative and absolute tolerance, dpar[3] the threshold, dpar[4] the squared
    // residual norm.
    std::array<int, 128> ipar{};
    std::array<double, 128> dpar{};
    Preconditioner preconditioner_;

    std::vector<double> solve(const sparse_matrix* matrix, util::Span<double const> rhs,
                              std::uint64_t max_iter, double tol);

    // Zero-based CSR arrays of a square matrix with rhs.size( ) rows.
    std::vector<double> solve(util::Span<int const> row_offsets, util::Span<int const> columns,
                              util::Span<double const> values, util::Span<double const> rhs,
                              std::uint64_t max_iter, double tol);

    // The finite cell system's upper triangle; fails when its size, offsets or columns do not
    // fit 32-bit indices.
    template <std::size_t N>
    std::vector<double> solve_cg(const fcm::CRSMatrixBase<N>& matrix, const std::vector<double>& rhs,
                                 std::uint64_t max_iter, double tol)
    {
        static_assert(N == 1, "the conjugate gradient solver takes the upper triangle");
        return solve_cg(util::Span<std::uint64_t const>(matrix.row_offsets()),
                        util::Span<std::uint64_t const>(matrix.columns()),
                        util::Span<double const>(matrix.values()), rhs, max_iter, tol);
    }

    std::vector<double> solve_cg(util::Span<std::uint64_t const> row_offsets,
                                 util::Span<std::uint64_t const> columns, util::Span<double const> values,
                                 const std::vector<double>& rhs, std::uint64_t max_iter, double tol);

    void set_preconditioner(Preconditioner preconditioner) { preconditioner_ = std::move(preconditioner); }
    void set_absolute_tolerance(double tol) { dpar[1] = tol; }
    void set_relative_tolerance(double tol) { dpar[0] = tol; }

private:
    void set_max_num_iterations(std::uint64_t max_iter);
    void set_default_stopping_test();
    void enable_preconditioning() { ipar[10] = 1; }
    void disable_preconditioning() { ipar[10] = 0; }
    int get_current_iteration() const { return ipar[3]; }
    double get_current_residual() const { return dpar[4]; }
    double get_convergence_threshold() const { return dpar[3]; }
};

} // namespace quenta::extensions::dcgsolver
