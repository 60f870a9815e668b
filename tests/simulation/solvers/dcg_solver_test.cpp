/*
 * Tests the conjugate gradient solver against independent references: a direct PARDISO solve, a
 * plain matrix product and systems small enough to solve by hand. Csr32 turns a test matrix, given
 * by its upper triangle, into the int arrays that the solver takes as spans. After a solve the
 * tests read ipar and dpar, the parameter arrays of MKL's conjugate gradient interface, and the
 * captured log to see how the run went. The remaining tests cover refused arguments, index ranges
 * and the threaded matrix product.
 */
#include "quenta/extensions/dcgsolver/dcg_solver.h"

#include "../util/log_capture.h"
#include "quenta/extensions/pardiso/pardiso_solver.h"
#include "quenta/fcm/sparsity.h"

#include "systems.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>

namespace
{

using namespace quenta::extensions::dcgsolver;
using quenta::extensions::pardiso::PardisoSolver;
namespace util = quenta::util;

// Owns int copies of the index arrays. The spans handed out refer to these vectors, so an object
// must stay alive, and its vectors unresized, while anything built from such spans is in use.
struct Csr32
{
    explicit Csr32(const UpperCsr& a)
        : offsets(a.offsets_as<int>()), columns(a.columns_as<int>()), values(a.values)
    {
    }

    // One more entry than there are rows: row r occupies the positions offsets[r] up to, but not
    // including, offsets[r + 1] of columns and values.
    std::vector<int> offsets;
    std::vector<int> columns;
    std::vector<double> values;

    // The matrix size is not passed on its own; the solver takes the number of rows from b and
    // checks the arrays against it.
    std::vector<double> solve(DCGSolver& solver, const std::vector<double>& b, std::uint64_t max_iter,
                              double tol) const
    {
        return solver.solve(util::Span<int const>(offsets), util::Span<int const>(columns),
                            util::Span<double const>(values), util::Span<double const>(b), max_iter, tol);
    }
};

std::vector<double> direct_solution(const UpperCsr& a, const std::vector<double>& b)
{
    // Named locals instead of temporaries, because the solver receives spans of them and uses them
    // through all its phases.
    const std::vector<int> offsets = a.offsets_as<int>(), columns = a.columns_as<int>();
    PardisoSolver solver(util::Span<double const>(a.values), util::Span<int const>(offsets),
                         util::Span<int const>(columns),
                         PardisoSolver::MatrixType::SymmetricPositiveDefinite);
    solver.msglvl = 0;
    solver.in_core_mode();
    // PARDISO's phases build on each other: analysis fixes the ordering, factorisation needs it,
    // and the solve needs the factors.
    solver.analyze();
    solver.factorize();
    std::vector<double> x(b.size());
    solver.forward_backward_solve<double>(util::Span<double const>(b), util::Span<double>(x));
    return x;
}

// A single-precision factorisation of the same matrix as the preconditioner, as the assembly
// installs it.
Preconditioner single_precision_preconditioner(const UpperCsr& a, std::shared_ptr<PardisoSolver>& keep,
                                               std::vector<float>& values, std::vector<int>& offsets,
                                               std::vector<int>& columns)
{
    // The arrays are written into the caller's vectors because the solver sees them only through
    // spans. They have to outlive the returned preconditioner and must not be resized while it is
    // in use.
    values = a.values_as<float>();
    offsets = a.offsets_as<int>();
    columns = a.columns_as<int>();
    keep = std::make_shared<PardisoSolver>(util::Span<float const>(values), util::Span<int const>(offsets),
                                           util::Span<int const>(columns),
                                           PardisoSolver::MatrixType::SymmetricPositiveDefinite);
    keep->msglvl = 0;
    keep->analyze();
    keep->factorize();
    // The closure shares ownership of the solver, so the factors live as long as the
    // preconditioner does, even if the caller releases keep.
    return [solver = keep](util::Span<double const> source, util::Span<double> target)
    {
        // The residual is rounded to float and the result widened back. This limits the accuracy
        // of one application, not of the final solution, since the iteration itself runs in
        // double.
        std::vector<float> b(source.begin(), source.end()), x(source.size());
        solver->forward_backward_solve<float>(util::Span<float const>(b), util::Span<float>(x));
        std::copy(x.begin(), x.end(), target.begin());
    };
}

// The largest absolute difference between entries, 0 for empty vectors. b must be at least as long
// as a.
double max_difference(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// rfind with start position 0 can match only at the beginning, so this is a prefix test that does
// not search the whole record.
std::size_t iteration_lines(const LogCapture& capture)
{
    return static_cast<std::size_t>(std::count_if(
        capture.records().begin(), capture.records().end(),
        [](const std::string& r) { return r.rfind("user_log|info|conjugate gradient iteration", 0) == 0; }));
}

// No preconditioner, Jacobi and a single-precision factorisation give the direct solution within
// the tolerance; only with a preconditioner is every iteration logged.
TEST(DCGSolver, PreconditionersReachTheDirectSolution)
{
    // The grid size is per direction, so the system has 9 * 9 * 9 = 729 unknowns.
    const UpperCsr a = laplacian_3d(9);
    const Csr32 csr(a);
    const std::vector<double> b = test_rhs(a.n);
    const std::vector<double> expected = direct_solution(a, b);

    // Declared outside the case list because the third preconditioner reads through these vectors
    // during the solves below.
    std::shared_ptr<PardisoSolver> factorisation;
    std::vector<float> values;
    std::vector<int> offsets, columns;
    struct Case
    {
        const char* name;
        Preconditioner preconditioner;
    };
    // The order matters: the iteration counts are compared by index after the loop, 0 for no
    // preconditioner and 2 for the factorisation. A null preconditioner stands for none.
    const std::vector<Case> cases{
        {"none", nullptr},
        {"jacobi", make_jacobi_preconditioner(make_mkl_shared_handle(
                       util::Span<int const>(csr.offsets), util::Span<int const>(csr.columns),
                       util::Span<double const>(csr.values), static_cast<int>(a.n), static_cast<int>(a.n),
                       SPARSE_INDEX_BASE_ZERO))},
        {"single-precision factorisation",
         single_precision_preconditioner(a, factorisation, values, offsets, columns)},
    };
    std::vector<int> iterations;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DCGSolver solver{};
        solver.set_preconditioner(c.preconditioner);
        // A capture for each case, so that the line count covers this solve alone.
        LogCapture capture;
        const std::vector<double> x = csr.solve(solver, b, 1000, 1e-20);
        ASSERT_EQ(x.size(), a.n);
        EXPECT_LT(max_difference(x, expected), 1e-9);
        // MKL keeps the square of the residual norm in dpar[4], so the tolerance of 1e-20
        // corresponds to a norm of 1e-10.
        EXPECT_LE(solver.dpar[4], 1e-20);
        // The expected text is built from the solver's own state: ipar[3] is the iteration count,
        // dpar[4] the squared residual and dpar[3] the squared target. The last line must
        // therefore describe the final state.
        const std::string last = capture.records().back();
        EXPECT_EQ(last, "user_log|info|" +
                            fmt::format("conjugate gradient iteration {:4d}, res. {:3.2e}, threshold {:3.2e}",
                                        solver.ipar[3], solver.dpar[4], solver.dpar[3]));
        // One line per iteration before each preconditioner call, one at the end.
        EXPECT_EQ(iteration_lines(capture),
                  c.preconditioner ? static_cast<std::size_t>(solver.ipar[3]) + 1 : 1u);
        iterations.push_back(solver.ipar[3]);
    }
    // The factorisation leaves only the rounding of single precision.
    EXPECT_LT(iterations[2], 6);
    // The matrix is nearly inverted by each application, so it must also beat the plain iteration,
    // not just stay below a fixed count.
    EXPECT_LT(iterations[2], iterations[0]);
}

TEST(DCGSolver, FullAndUpperMatricesGiveTheSameSolution)
{
    const UpperCsr upper = laplacian_3d(6);
    // The full matrix: every row holds its mirrored entries as well.
    RowMaps rows(upper.n);
    // Each stored entry (r, c) is also written to (c, r). On the diagonal both assignments hit the
    // same key, so the entry is stored once.
    for (std::uint64_t r = 0; r < upper.n; ++r)
        for (long long k = upper.offsets[r]; k < upper.offsets[r + 1]; ++k)
        {
            const auto c = static_cast<std::size_t>(upper.columns[static_cast<std::size_t>(k)]);
            rows[r][static_cast<long long>(c)] = upper.values[static_cast<std::size_t>(k)];
            rows[c][static_cast<long long>(r)] = upper.values[static_cast<std::size_t>(k)];
        }
    // Csr32 can be constructed only from an UpperCsr, so the object starts as the upper matrix and
    // its arrays are then replaced.
    Csr32 full(upper);
    full.offsets = {0};
    full.columns.clear();
    full.values.clear();
    for (const auto& row : rows)
    {
        for (const auto& [c, v] : row)
        {
            full.columns.push_back(static_cast<int>(c));
            full.values.push_back(v);
        }
        // Closes the row: the running number of entries is where the next row starts. Rows of 4
        // and 5 entries would give the offsets 0, 4, 9.
        full.offsets.push_back(static_cast<int>(full.columns.size()));
    }
    const std::vector<double> b = test_rhs(upper.n);
    DCGSolver solver{};
    const std::vector<double> from_upper = Csr32(upper).solve(solver, b, 500, 1e-18);
    const std::vector<double> from_full = full.solve(solver, b, 500, 1e-18);
    // Exact equality, not a tolerance: the mirrored entries below the diagonal must not even
    // change the rounding. Since both solves use the same solver object, it also shows that the
    // first leaves nothing behind that alters the second.
    EXPECT_EQ(from_upper, from_full);

    // The finite cell system's form gives the same again.
    quenta::fcm::CRSMatrixBase<1> matrix(
        std::vector<std::uint64_t>(upper.offsets.begin(), upper.offsets.end()),
        std::vector<std::uint64_t>(upper.columns.begin(), upper.columns.end()), upper.values);
    EXPECT_EQ(solver.solve_cg(matrix, b, 500, 1e-18), from_upper);
}

TEST(DCGSolver, ArgumentChecks)
{
    const UpperCsr a = laplacian_3d(2);
    const Csr32 csr(a);
    const std::vector<double> b = test_rhs(a.n);
    DCGSolver solver{};
    expect_failure([&] { csr.solve(solver, b, 0, 1e-10); }, "max_iter > 0",
                   "Solver max iterations has to be set to a positive integer value");
    // NaN makes every ordered comparison false. The condition tol >= 0 therefore rejects it,
    // whereas a test for tol < 0 would let it through.
    for (double tol : {-1e-10, std::numeric_limits<double>::quiet_NaN()})
        expect_failure([&] { csr.solve(solver, b, 10, tol); }, "tol >= 0",
                       "Solver convergence tolerance has to be set to a positive or zero value");
    // 512 is 8 * 8 * 8, the number of unknowns. Three iterations are far too few for this
    // tolerance, so the cap ends the run and must raise an error instead of returning an
    // unfinished result.
    expect_failure([&] { Csr32(laplacian_3d(8)).solve(solver, test_rhs(512), 3, 1e-20); }, "rci_request == 0",
                   "dcg_wrapper: dcg solver didn't converge", {});
}

TEST(DCGSolver, IterationCapMessageFollowsItsLines)
{
    const UpperCsr a = laplacian_3d(8);
    const Csr32 csr(a);
    DCGSolver solver{};
    // A preconditioner is needed for this test, because without one the solver logs only a single
    // closing line and there would be no iteration lines to order.
    solver.set_preconditioner(make_jacobi_preconditioner(
        make_mkl_shared_handle(util::Span<int const>(csr.offsets), util::Span<int const>(csr.columns),
                               util::Span<double const>(csr.values), static_cast<int>(a.n),
                               static_cast<int>(a.n), SPARSE_INDEX_BASE_ZERO)));
    LogCapture capture;
    EXPECT_THROW(csr.solve(solver, test_rhs(a.n), 3, 1e-20), std::runtime_error);
    // Iterations 0, 1 and 2 logged before their preconditioner calls; the third ends the run.
    EXPECT_EQ(iteration_lines(capture), 3u);
    EXPECT_EQ(solver.ipar[3], 3);
    // The error must come after the iteration lines, so that a reader of the log sees the progress
    // before the verdict.
    EXPECT_EQ(capture.records().back(), "user_log|error|dcg_wrapper: dcg solver didn't converge");
}

TEST(DCGSolver, ZeroToleranceAndHugeIterationCap)
{
    // A tolerance of 0 is accepted: a 1 x 1 system reaches a zero residual in one step.
    const std::vector<int> offsets{0, 1}, columns{0};
    // The system is 2 x = 4. One step gives x = 2 with no rounding, which is why a cap of one
    // iteration and an exact comparison are enough.
    const std::vector<double> values{2.0}, b{4.0};
    DCGSolver solver{};
    const auto x = solver.solve(util::Span<int const>(offsets), util::Span<int const>(columns),
                                util::Span<double const>(values), util::Span<double const>(b), 1, 0.0);
    EXPECT_EQ(x, std::vector<double>{2.0});

    // A cap beyond int is clamped, not wrapped to zero iterations.
    const UpperCsr a = laplacian_3d(4);
    // 1ull << 32 is 4294967296, whose low 32 bits are all zero; a plain narrowing to int would
    // leave a cap of 0.
    const auto y = Csr32(a).solve(solver, test_rhs(a.n), 1ull << 32, 1e-20);
    // ipar[4] is the iteration cap that MKL works with.
    EXPECT_EQ(solver.ipar[4], std::numeric_limits<int>::max());
    EXPECT_LT(relative_residual(a, y, test_rhs(a.n)), 1e-9);
}

TEST(DCGSolver, RefusesWhatDoesNotFitIntIndices)
{
    DCGSolver solver{};
    // The column index 2^33 = 8589934592 is the number in the message. The matrix holds just two
    // entries, so the range is tested without a large allocation.
    quenta::fcm::CRSMatrixBase<1> wide_column({0, 1, 2}, {0, 1ull << 33}, {1.0, 1.0});
    expect_failure(
        [&] {
            solver.solve_cg(wide_column, {1.0, 1.0}, 10, 0.0);
        },
        "size <= std::numeric_limits<int>::max( )",
        "the conjugate gradient solver takes at most 2147483647 columns (8589934592 given)");
    // Here the columns are small, but the offsets claim 2^32 = 4294967296 entries although the
    // arrays hold two. This reaches the separate limit on the number of entries.
    quenta::fcm::CRSMatrixBase<1> wide_offsets({0, 1ull << 32, 1ull << 32}, {0, 1}, {1.0, 1.0});
    expect_failure(
        [&] {
            solver.solve_cg(wide_offsets, {1.0, 1.0}, 10, 0.0);
        },
        "size <= std::numeric_limits<int>::max( )",
        "the conjugate gradient solver takes at most 2147483647 matrix entries (4294967296 given)");
    // Offsets that do not fit the right-hand side's size.
    const std::vector<int> offsets{0, 1}, columns{0};
    // Two values in b mean two rows, which need three row offsets; only two are given.
    const std::vector<double> values{1.0}, b{1.0, 1.0};
    expect_failure(
        [&]
        {
            solver.solve(util::Span<int const>(offsets), util::Span<int const>(columns),
                         util::Span<double const>(values), util::Span<double const>(b), 10, 0.0);
        },
        "num_rows >= 1 and row_offsets.size( ) == num_rows + 1 and columns.size( ) == values.size( )",
        "the sparse matrix arrays do not match its size (2 rows, 2 row offsets, 1 columns, 1 values)");
    // A column outside the matrix.
    const std::vector<int> offsets2{0, 1, 2}, outside{0, 2};
    // Offsets and lengths are consistent for two rows this time. Only the column index 2 is wrong,
    // since a 2 x 2 matrix has columns 0 and 1, so the error comes from the later check on the
    // matrix.
    const std::vector<double> values2{1.0, 1.0};
    expect_failure(
        [&]
        {
            solver.solve(util::Span<int const>(offsets2), util::Span<int const>(outside),
                         util::Span<double const>(values2), util::Span<double const>(b), 10, 0.0);
        },
        "status == SPARSE_STATUS_SUCCESS",
        "the sparse matrix has row offsets or column indices outside its size");
}

TEST(DCGSolver, JacobiRefusesZeroDiagonal)
{
    // Row 0 holds 1.0 and 0.5, row 1 holds only its diagonal entry, stored explicitly as 0.0.
    // Jacobi would have to divide by it.
    const std::vector<int> offsets{0, 2, 3}, columns{0, 1, 1};
    const std::vector<double> values{1.0, 0.5, 0.0}, b{1.0, 1.0};
    DCGSolver solver{};
    // Creating the preconditioner stands outside the EXPECT_THROW: the zero diagonal has to be
    // reported when the preconditioner is applied during the solve.
    solver.set_preconditioner(make_jacobi_preconditioner(
        make_mkl_shared_handle(util::Span<int const>(offsets), util::Span<int const>(columns),
                               util::Span<double const>(values), 2, 2, SPARSE_INDEX_BASE_ZERO)));
    LogCapture capture;
    EXPECT_THROW(solver.solve(util::Span<int const>(offsets), util::Span<int const>(columns),
                              util::Span<double const>(values), util::Span<double const>(b), 10, 0.0),
                 std::runtime_error);
    EXPECT_EQ(capture.records().back(), "user_log|error| Preconditioning exited with state NOT successful ");
}

// The threaded product against the plain one, on a matrix large enough to be split.
TEST(DCGSolver, ThreadedProductMatchesReference)
{
    // 32 * 32 * 32 = 32768 rows, a number that does not divide evenly among the 3 threads tried
    // below.
    const UpperCsr a = laplacian_3d(32);
    const Csr32 csr(a);
    const std::vector<double> x = test_rhs(a.n);
    const std::vector<double> expected = reference_product(a, x);
    const UniqueSparseMatrix handle =
        make_mkl_unique_handle(util::Span<int const>(csr.offsets), util::Span<int const>(csr.columns),
                               util::Span<double const>(csr.values), static_cast<int>(a.n),
                               static_cast<int>(a.n), SPARSE_INDEX_BASE_ZERO);
    // The thread count outlasts this test, so it is remembered here and put back at the end.
    const int threads = omp_get_max_threads();
    for (int t : {1, 3, 4})
    {
        omp_set_num_threads(t);
        // Filled with -1 instead of 0, so that a row left unwritten, or a product added to the old
        // content, shows up as a difference.
        std::vector<double> y(a.n, -1.0);
        ASSERT_EQ(symmetric_upper_mv(handle.get(), x.data(), y.data()), SPARSE_STATUS_SUCCESS);
        // A tolerance is needed because splitting the work changes the order of the additions and
        // with it the rounding.
        EXPECT_LT(max_difference(y, expected), 1e-12) << t << " threads";
    }
    omp_set_num_threads(threads);
}

} // namespace
