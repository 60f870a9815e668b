// Upper-triangle systems of about 10^5 unknowns (the 7-point Laplacian on 47³ nodes, linear
// elasticity on 32³ trilinear voxels clamped on one face): analysis, factorisation and one solve
// by the direct solver layer (in-core, hybrid, out-of-core), by MUMPS called with the same
// options (the layer's overhead), by CHOLMOD's supernodal Cholesky (the upper CSR read in place
// as a lower CSC) and by Eigen's SimplicialLDLT; conjugate gradients without preconditioner, with
// Jacobi and with a single-precision factorisation, down to a relative residual of 1e-6 (and on
// 100³ Laplacian nodes for the first two). Each on 1 and 8 threads (BLAS threads for the direct
// solvers, OpenMP for conjugate gradients). Counters: unknowns, peak_MiB (resident set
// high-water mark over the run, reset before it), iterations, residual.
#include "quenta/extensions/dcgsolver/dcg_solver.h"
#include "quenta/extensions/pardiso/blas_threads.h"
#include "quenta/extensions/pardiso/pardiso_solver.h"
#include "quenta/util/logging.h"

#include <Eigen/SparseCholesky>
#include <benchmark/benchmark.h>
#include <dmumps_c.h>
#include <omp.h>
#include <suitesparse/cholmod.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using quenta::extensions::pardiso::PardisoSolver;
namespace util = quenta::util;
namespace dcg = quenta::extensions::dcgsolver;

// A symmetric matrix as the upper triangle in zero-based CSR, with its right-hand side. Entries of
// row r lie in [offsets[r], offsets[r + 1]). Rows are appended in order: push the columns and
// values of a row, call end_row, and call finish once after the last. Both builders put the
// diagonal first and keep columns ascending.
struct System
{
    long long n = 0;
    std::vector<long long> offsets{0};
    std::vector<long long> columns;
    std::vector<double> values;
    std::vector<double> rhs;

    void end_row() { offsets.push_back(static_cast<long long>(columns.size())); }
    // offsets holds one entry more than there are rows. The right-hand side is fixed by the index,
    // so each solver gets the same one, and it isn't zero, which residual needs for its division.
    void finish()
    {
        n = static_cast<long long>(offsets.size()) - 1;
        rhs.resize(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < rhs.size(); ++i)
            rhs[i] = std::sin(0.7 * static_cast<double>(i)) + 0.25;
    }
};

// The diagonal stays 6 at the border too, as if a zero value lay beyond it; this makes the matrix
// positive definite. For m = 3, row 0 has the columns 0, 1, 3 and 9.
System laplacian(int m)
{
    System s;
    // The sum is formed in int before the cast, so m³ must fit in an int: m can be 1290 at most.
    auto id = [m](int i, int j, int k) { return static_cast<long long>(i + m * (j + m * k)); };
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
            {
                s.columns.push_back(id(i, j, k));
                s.values.push_back(6.0);
                // Only the neighbours with a higher number are stored; the other three follow from
                // symmetry.
                for (auto [a, b, c] :
                     std::array<std::array<int, 3>, 3>{{{i + 1, j, k}, {i, j + 1, k}, {i, j, k + 1}}})
                    if (a < m && b < m && c < m)
                    {
                        s.columns.push_back(id(a, b, c));
                        s.values.push_back(-1.0);
                    }
                s.end_row();
            }
    s.finish();
    return s;
}

// Trilinear hexahedra of edge 1/m, E = 1, nu = 0.3, the nodes at x = 0 clamped.
System elasticity(int m)
{
    const double h = 1.0 / m, nu = 0.3;
    // The Lamé constants for E = 1: about 0.577 and 0.385 at nu = 0.3. nu must stay below 0.5,
    // where lambda divides by zero.
    const double lambda = nu / ((1 + nu) * (1 - 2 * nu)), mu = 1 / (2 * (1 + nu));
    // One element matrix serves the whole mesh, since all elements have the same size and
    // material. Row 3 * a + i is component i at corner a.
    std::array<double, 24 * 24> ke{};
    // Two Gauss points per axis at ±1/√3, each of weight 1, hence no weight factor in the sum
    // below.
    const double g = 1.0 / std::sqrt(3.0);
    for (int q = 0; q < 8; ++q)
    {
        const double xi[3] = {(q & 1) ? g : -g, (q & 2) ? g : -g, (q & 4) ? g : -g};
        double dn[8][3];
        for (int a = 0; a < 8; ++a)
            for (int d = 0; d < 3; ++d)
            {
                // Bits 0, 1 and 2 of a corner's number give its side in x, y and z: corner 5
                // (binary 101) is (1, -1, 1).
                const double s[3] = {(a & 1) ? 1.0 : -1.0, (a & 2) ? 1.0 : -1.0, (a & 4) ? 1.0 : -1.0};
                double v = s[d] / 8.0;
                for (int e = 0; e < 3; ++e)
                    if (e != d)
                        v *= 1 + s[e] * xi[e];
                // The shape function is the product of (1 + s * xi) over the axes, divided by 8.
                // The factor 2 / h turns the derivative on [-1, 1] into one over an edge of length
                // h.
                dn[a][d] = v * 2.0 / h;
            }
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                    {
                        // The integrand of isotropic elasticity; the second mu term exists only
                        // for equal components.
                        double v = lambda * dn[a][i] * dn[b][j] + mu * dn[a][j] * dn[b][i];
                        if (i == j)
                            for (int d = 0; d < 3; ++d)
                                v += mu * dn[a][d] * dn[b][d];
                        // h³ / 8 is the volume ratio between the element and the reference cube of
                        // edge 2.
                        ke[(3 * a + i) * 24 + 3 * b + j] += h * h * h / 8 * v;
                    }
    }
    // m elements have m + 1 nodes per axis. With the clamped plane left out, m = 32 gives 32 * 33
    // * 33 nodes and 104544 unknowns.
    const int p = m + 1;
    // Free nodes are those with i >= 1, numbered z, y, x outermost to innermost; three dofs each.
    auto node = [p](int i, int j, int k) { return static_cast<long long>((i - 1) + (p - 1) * (j + p * k)); };
    System s;
    // The loops must run in the order node() numbers in, because end_row gives a row its number by
    // position alone.
    for (int k = 0; k < p; ++k)
        for (int j = 0; j < p; ++j)
            for (int i = 1; i < p; ++i)
                for (int a = 0; a < 3; ++a)
                {
                    // Going through the neighbours from -1 to 1, z outermost, yields ascending
                    // columns, which BM_Cholmod promises to CHOLMOD with its sorted flag.
                    for (int dk = -1; dk <= 1; ++dk)
                        for (int dj = -1; dj <= 1; ++dj)
                            for (int di = -1; di <= 1; ++di)
                            {
                                const int ni = i + di, nj = j + dj, nk = k + dk;
                                // Skips nodes outside the block and those of the clamped plane i =
                                // 0. Their displacement is zero, so dropping the columns leaves
                                // the right-hand side unchanged.
                                if (ni < 1 || ni >= p || nj < 0 || nj >= p || nk < 0 || nk >= p)
                                    continue;
                                for (int b = 0; b < 3; ++b)
                                {
                                    const long long row = 3 * node(i, j, k) + a,
                                                    column = 3 * node(ni, nj, nk) + b;
                                    if (column < row)
                                        continue;
                                    // The elements holding both nodes.
                                    double v = 0.0;
                                    // Element e spans the nodes e and e + 1. Equal nodes k = nk =
                                    // 5 share the elements 4 and 5; the pair 5 and 6 shares only
                                    // element 5.
                                    for (int ek = std::max(k, nk) - 1; ek <= std::min(k, nk); ++ek)
                                        for (int ej = std::max(j, nj) - 1; ej <= std::min(j, nj); ++ej)
                                            for (int ei = std::max(i, ni) - 1; ei <= std::min(i, ni); ++ei)
                                            {
                                                // Nodes on the surface have candidates outside the
                                                // mesh.
                                                if (ei < 0 || ej < 0 || ek < 0 || ei >= m || ej >= m ||
                                                    ek >= m)
                                                    continue;
                                                // The offsets within the element are 0 or 1 and form
                                                // the same bit pattern that numbers the corners of
                                                // ke.
                                                const int la = (i - ei) + 2 * (j - ej) + 4 * (k - ek);
                                                const int lb = (ni - ei) + 2 * (nj - ej) + 4 * (nk - ek);
                                                v += ke[(3 * la + a) * 24 + 3 * lb + b];
                                            }
                                    s.columns.push_back(column);
                                    s.values.push_back(v);
                                }
                            }
                    s.end_row();
                }
    s.finish();
    return s;
}

// The first call builds all three systems, whichever is asked for. Callers fetch their system
// before reset_peak, so this memory and time stay out of the results.
const System& system_of(int which)
{
    static const System poisson = laplacian(47);
    static const System elastic = elasticity(32);
    static const System large = laplacian(100);
    return which == 0 ? poisson : which == 1 ? elastic : large;
}

// Must choose in the same way as system_of, since finish labels the run with it.
const char* name_of(int which)
{
    return which == 0 ? "poisson47" : which == 1 ? "elasticity32" : "poisson100";
}

// Reads one field of the process status in KiB; std::stod skips the leading blanks and stops at
// the unit. Returns 0 when the key isn't found.
double status_kib(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1));
    return 0;
}

// Sets the peak back to the present resident set and returns that set as the baseline. The
// temporary stream closes at the end of its statement, so the reset is done before VmRSS is read.
double reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kib("VmRSS");
}

// ||A x - b|| / ||b|| with the upper triangle.
double residual(const System& s, const double* x)
{
    std::vector<double> ax(static_cast<std::size_t>(s.n), 0.0);
    for (long long r = 0; r < s.n; ++r)
        for (long long k = s.offsets[r]; k < s.offsets[r + 1]; ++k)
        {
            const long long c = s.columns[k];
            ax[r] += s.values[k] * x[c];
            // An off-diagonal entry also stands for its mirror image below the diagonal; the
            // diagonal itself must count once.
            if (c != r)
                ax[c] += s.values[k] * x[r];
        }
    double r2 = 0, b2 = 0;
    for (long long i = 0; i < s.n; ++i)
    {
        r2 += (ax[i] - s.rhs[i]) * (ax[i] - s.rhs[i]);
        b2 += s.rhs[i] * s.rhs[i];
    }
    return std::sqrt(r2 / b2);
}

// Sets both thread pools. The counts stay until the next call, so each benchmark sets its own
// before it starts.
void set_threads(int threads)
{
    quenta::extensions::pardiso::set_num_blas_threads(threads);
    omp_set_num_threads(threads);
}

// Fills the counters the benchmarks share. peak_before must come from the reset_peak just before
// the timed loop, and argument 0 must be the system's number.
void finish(benchmark::State& state, const System& s, double peak_before, double res)
{
    state.counters["unknowns"] = static_cast<double>(s.n);
    state.counters["peak_MiB"] = (status_kib("VmHWM") - peak_before) / 1024;
    state.counters["residual"] = res;
    state.SetLabel(name_of(static_cast<int>(state.range(0))));
}

// Args: system, threads, memory mode (0 in-core, 1 hybrid, 2 out-of-core).
void BM_Pardiso(benchmark::State& state)
{
    const System& s = system_of(static_cast<int>(state.range(0)));
    set_threads(static_cast<int>(state.range(1)));
    std::vector<double> x(static_cast<std::size_t>(s.n));
    const double before = reset_peak();
    for (auto _ : state)
    {
        // Made anew in each iteration, so that analysis and factorisation are timed in full with
        // nothing reused. The matrix arrays are passed as spans on s, which is static.
        PardisoSolver solver(util::Span<double const>(s.values), util::Span<long long const>(s.offsets),
                             util::Span<long long const>(s.columns),
                             PardisoSolver::MatrixType::SymmetricIndefinite);
        solver.msglvl = 0;
        // Mode 1 makes no call and keeps the solver's default.
        if (state.range(2) == 0)
            solver.in_core_mode();
        else if (state.range(2) == 2)
            solver.out_of_core_mode();
        solver.analyze();
        solver.factorize();
        solver.forward_backward_solve<double>(util::Span<double const>(s.rhs), util::Span<double>(x));
    }
    finish(state, s, before, residual(s, x.data()));
}

// MUMPS with the layer's options, on coordinates made outside the timing.
void BM_MumpsDirect(benchmark::State& state)
{
    const System& s = system_of(static_cast<int>(state.range(0)));
    set_threads(static_cast<int>(state.range(1)));
    // MUMPS wants a row and a column number per entry, counted from 1, so the offsets are spread
    // out: entries (0, 0) and (0, 1) become (1, 1) and (1, 2). They are made before reset_peak and
    // don't count in the peak.
    std::vector<MUMPS_INT> irn(s.columns.size()), jcn(s.columns.size());
    for (long long r = 0; r < s.n; ++r)
        for (long long k = s.offsets[r]; k < s.offsets[r + 1]; ++k)
        {
            irn[k] = static_cast<MUMPS_INT>(r + 1);
            jcn[k] = static_cast<MUMPS_INT>(s.columns[k] + 1);
        }
    std::vector<double> x(static_cast<std::size_t>(s.n));
    const double before = reset_peak();
    for (auto _ : state)
    {
        DMUMPS_STRUC_C id{};
        // The value by which MUMPS's C interface denotes the world communicator. It, par and sym
        // must be set before job -1, which reads them; sym = 2 is a general symmetric matrix given
        // by one triangle.
        id.comm_fortran = -987654;
        id.par = 1;
        id.sym = 2;
        id.job = -1;
        dmumps_c(&id);
        // Comes after job -1, which fills icntl with defaults and would overwrite earlier
        // settings. The C index is one below the documented number: ICNTL(1) to (4) silence the
        // output, ICNTL(7) = 7 leaves the ordering to MUMPS and ICNTL(24) = 1 turns on null pivot
        // detection.
        id.icntl[0] = id.icntl[1] = id.icntl[2] = -1;
        id.icntl[3] = 0;
        id.icntl[6] = 7;
        id.icntl[23] = 1;
        id.n = static_cast<MUMPS_INT>(s.n);
        id.nnz = static_cast<MUMPS_INT8>(irn.size());
        id.irn = irn.data();
        id.jcn = jcn.data();
        id.a = const_cast<double*>(s.values.data());
        // Jobs 1, 2 and 3 are analysis, factorisation and solve, and must run in this order on the
        // same structure.
        id.job = 1;
        dmumps_c(&id);
        id.job = 2;
        dmumps_c(&id);
        // MUMPS writes the solution over the right-hand side, so it gets a copy and s.rhs stays
        // intact for the residual.
        x = s.rhs;
        id.rhs = x.data();
        id.nrhs = 1;
        id.lrhs = id.n;
        id.job = 3;
        dmumps_c(&id);
        // Negative values of INFOG(1) are errors. SkipWithError doesn't leave the loop body, so
        // job -2 still frees the instance.
        if (id.infog[0] < 0)
            state.SkipWithError("MUMPS failed");
        id.job = -2;
        dmumps_c(&id);
    }
    finish(state, s, before, residual(s, x.data()));
}

// The upper CSR is the lower CSC of the same symmetric matrix: CHOLMOD reads it in place.
void BM_Cholmod(benchmark::State& state)
{
    const System& s = system_of(static_cast<int>(state.range(0)));
    set_threads(static_cast<int>(state.range(1)));
    // The offsets and columns are handed over without conversion, which needs integers of equal
    // size.
    static_assert(sizeof(SuiteSparse_long) == sizeof(long long));
    std::vector<double> x(static_cast<std::size_t>(s.n));
    const double before = reset_peak();
    for (auto _ : state)
    {
        cholmod_common common;
        cholmod_l_start(&common);
        // Forces the supernodal method instead of letting CHOLMOD choose by the matrix.
        common.supernodal = CHOLMOD_SUPERNODAL;
        // A header filled by hand over the arrays of s. CHOLMOD didn't allocate them, so it must
        // not be asked to free them. stype = -1 says that the lower triangle is stored, and packed
        // that the offsets alone bound the columns.
        cholmod_sparse a{};
        a.nrow = a.ncol = static_cast<std::size_t>(s.n);
        a.nzmax = s.values.size();
        a.p = const_cast<long long*>(s.offsets.data());
        a.i = const_cast<long long*>(s.columns.data());
        a.x = const_cast<double*>(s.values.data());
        a.stype = -1;
        a.itype = CHOLMOD_LONG;
        a.xtype = CHOLMOD_REAL;
        a.dtype = CHOLMOD_DOUBLE;
        a.sorted = 1;
        a.packed = 1;
        cholmod_dense b{};
        // d is the distance between columns, equal to the row count for this single vector.
        b.nrow = b.d = static_cast<std::size_t>(s.n);
        b.ncol = 1;
        b.nzmax = b.nrow;
        b.x = const_cast<double*>(s.rhs.data());
        b.xtype = CHOLMOD_REAL;
        b.dtype = CHOLMOD_DOUBLE;
        cholmod_factor* factor = cholmod_l_analyze(&a, &common);
        cholmod_l_factorize(&a, factor, &common);
        cholmod_dense* solution = cholmod_l_solve(CHOLMOD_A, factor, &b, &common);
        // Warnings count as failures too: a matrix that isn't positive definite leaves a status
        // other than CHOLMOD_OK.
        if (solution == nullptr || common.status != CHOLMOD_OK)
            state.SkipWithError("CHOLMOD failed");
        else
            std::copy_n(static_cast<double*>(solution->x), x.size(), x.begin());
        // The solution and the factor are released through common, so cholmod_l_finish has to come
        // last.
        cholmod_l_free_dense(&solution, &common);
        cholmod_l_free_factor(&factor, &common);
        cholmod_l_finish(&common);
    }
    finish(state, s, before, residual(s, x.data()));
}

// Eigen reads the upper CSR as the lower triangle of a column-major matrix as well.
void BM_EigenSimplicialLDLT(benchmark::State& state)
{
    const System& s = system_of(static_cast<int>(state.range(0)));
    set_threads(1);
    // The mapped matrix type has int indices, so the 64-bit ones are copied, before the peak is
    // reset. The number of entries must fit in an int.
    const std::vector<int> offsets(s.offsets.begin(), s.offsets.end()),
        columns(s.columns.begin(), s.columns.end());
    const Eigen::Map<const Eigen::SparseMatrix<double, Eigen::ColMajor, int>> a(
        s.n, s.n, static_cast<Eigen::Index>(s.values.size()), offsets.data(), columns.data(),
        s.values.data());
    const Eigen::Map<const Eigen::VectorXd> b(s.rhs.data(), s.n);
    Eigen::VectorXd x;
    const double before = reset_peak();
    for (auto _ : state)
    {
        // The constructor does both analysis and factorisation; the next line only solves.
        Eigen::SimplicialLDLT<Eigen::SparseMatrix<double, Eigen::ColMajor, int>, Eigen::Lower> solver(a);
        x = solver.solve(b);
    }
    finish(state, s, before, residual(s, x.data()));
}

// Args: system, threads, preconditioner (0 none, 1 Jacobi, 2 single-precision factorisation).
void BM_ConjugateGradient(benchmark::State& state)
{
    const System& s = system_of(static_cast<int>(state.range(0)));
    set_threads(static_cast<int>(state.range(1)));
    // Keeps messages below warning level out of the timed loop.
    util::user_log().set_level(spdlog::level::warn);
    const std::vector<int> offsets(s.offsets.begin(), s.offsets.end()),
        columns(s.columns.begin(), s.columns.end());
    // Read by the single-precision factorisation alone, but made for each mode and before the peak
    // is reset.
    const std::vector<float> values32(s.values.begin(), s.values.end());
    double b2 = 0;
    for (double v : s.rhs)
        b2 += v * v;
    std::vector<double> x;
    int iterations = 0;
    const double before = reset_peak();
    for (auto _ : state)
    {
        // The preconditioner is set up inside the loop, so the time includes its cost and not just
        // the iterations.
        dcg::DCGSolver solver{};
        std::shared_ptr<PardisoSolver> factorisation;
        if (state.range(2) == 1)
            solver.set_preconditioner(dcg::make_jacobi_preconditioner(
                dcg::make_mkl_shared_handle(util::Span<int const>(offsets), util::Span<int const>(columns),
                                            util::Span<double const>(s.values), static_cast<int>(s.n),
                                            static_cast<int>(s.n), dcg::SPARSE_INDEX_BASE_ZERO)));
        if (state.range(2) == 2)
        {
            factorisation = std::make_shared<PardisoSolver>(
                util::Span<float const>(values32), util::Span<int const>(offsets),
                util::Span<int const>(columns), PardisoSolver::MatrixType::SymmetricPositiveDefinite);
            factorisation->msglvl = 0;
            factorisation->analyze();
            factorisation->factorize();
            // The lambda holds a shared pointer, so the factorisation lives as long as the solver
            // can call it. Each call rounds the vector to float, solves, and widens the result to
            // double.
            solver.set_preconditioner(
                [factorisation](util::Span<double const> source, util::Span<double> target)
                {
                    std::vector<float> b(source.begin(), source.end()), y(source.size());
                    factorisation->forward_backward_solve<float>(util::Span<float const>(b),
                                                                 util::Span<float>(y));
                    std::copy(y.begin(), y.end(), target.begin());
                });
        }
        // The limit is given for squared norms: 1e-12 * b2 is the square of 1e-6 * ||b||. At most
        // 100000 iterations are allowed.
        x = solver.solve(util::Span<int const>(offsets), util::Span<int const>(columns),
                         util::Span<double const>(s.values), util::Span<double const>(s.rhs), 100000,
                         1e-12 * b2);
        iterations = solver.ipar[3];
    }
    state.counters["iterations"] = iterations;
    finish(state, s, before, residual(s, x.data()));
}

// Registers two systems on 1 and 8 threads: 12 runs with the three memory modes, 4 without. In the
// latter case the third argument is a plain 0 that the MUMPS and CHOLMOD benchmarks don't read.
void direct_args(benchmark::internal::Benchmark* b, bool modes)
{
    for (int system : {0, 1})
        for (int threads : {1, 8})
            for (int mode : modes ? std::vector<int>{0, 1, 2} : std::vector<int>{0})
                b->Args({system, threads, mode});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

BENCHMARK(BM_Pardiso)->Apply([](benchmark::internal::Benchmark* b) { direct_args(b, true); });
BENCHMARK(BM_MumpsDirect)->Apply([](benchmark::internal::Benchmark* b) { direct_args(b, false); });
BENCHMARK(BM_Cholmod)->Apply([](benchmark::internal::Benchmark* b) { direct_args(b, false); });
// Registered for one thread only, matching the fixed set_threads(1) in the function; the last
// argument isn't read.
BENCHMARK(BM_EigenSimplicialLDLT)
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_ConjugateGradient)
    ->Apply(
        [](benchmark::internal::Benchmark* b)
        {
            for (int system : {0, 1})
                for (int threads : {1, 8})
                    for (int preconditioner : {0, 1, 2})
                        b->Args({system, threads, preconditioner});
            // The large system runs without the factorisation, which adds 4 runs to the 12 above.
            for (int threads : {1, 8})
                for (int preconditioner : {0, 1})
                    b->Args({2, threads, preconditioner});
            b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
        });

} // namespace
BENCHMARK_MAIN();
