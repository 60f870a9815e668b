/*
 * Runs PardisoSolver on the systems of systems.h and checks residuals, error texts, log records,
 * memory limits and out-of-core files. Typed converts a test matrix to the index and value types
 * under test and hands out a solver that views those arrays; the usual path is then a memory mode,
 * analyze, factorize and forward_backward_solve, in that order. Several tests depend on
 * process-wide state, namely environment variables, the installed-memory reader and the temporary
 * folder, so guard objects put the reader and the folder back.
 */
#include "quenta/extensions/pardiso/pardiso_solver.h"

#include "../util/log_capture.h"
#include "../util/scratch_folder.h"
#include "quenta/util/installed_memory.h"
#include "quenta/util/logging.h"

#include "systems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{

using quenta::extensions::pardiso::pardiso_error_hint;
using quenta::extensions::pardiso::pardiso_error_name;
using quenta::extensions::pardiso::PardisoSolver;
namespace util = quenta::util;
using Type = PardisoSolver::MatrixType;

std::string dev(const std::string& level, const std::string& message)
{
    return std::string(util::dev_log().name()) + "|" + level + "|" + message;
}

// The arrays a solver views, in the index and value types asked for.
template <typename I, typename V> struct Typed
{
    // Copies and converts the arrays, so the UpperCsr may be a temporary that dies right after
    // this call.
    explicit Typed(const UpperCsr& a)
        : offsets(a.offsets_as<I>()), columns(a.columns_as<I>()), values(a.values_as<V>())
    {
    }

    // The solver gets spans into this object's vectors, so the Typed has to outlive each solver it
    // creates.
    std::unique_ptr<PardisoSolver> solver(Type type) const
    {
        auto solver = std::make_unique<PardisoSolver>(
            util::Span<V const>(values), util::Span<I const>(offsets), util::Span<I const>(columns), type);
        // Level 0 turns off PARDISO's own printed statistics. It is set after construction, so it
        // covers the later phases and not the constructor.
        solver->msglvl = 0;
        return solver;
    }

    std::vector<I> offsets;
    std::vector<I> columns;
    std::vector<V> values;
};

// Takes one combination of types through all phases and compares the residual of each right-hand
// side with floor. The matrix and b start in double and are converted to V, while the residual is
// computed in double against the unconverted data, so for float it includes the rounding of the
// input.
template <typename I, typename V>
void expect_solves(const UpperCsr& a, Type type, std::uint64_t nrhs, double floor)
{
    // The trace names the types by their size, because a failure inside this shared template would
    // not tell which instantiation it came from.
    SCOPED_TRACE(std::string(sizeof(I) == 4 ? "32-bit" : "64-bit") + (sizeof(V) == 4 ? " float" : " double") +
                 " nrhs " + std::to_string(nrhs) + " type " + std::to_string(static_cast<int>(type)));
    const Typed<I, V> typed(a);
    auto solver = typed.solver(type);
    solver->in_core_mode();
    solver->analyze();
    solver->factorize();
    const std::vector<double> b = test_rhs(a.n, nrhs);
    const std::vector<V> bt(b.begin(), b.end());
    // Filled with 123 so that a solve that leaves x untouched, or fills just the first system,
    // fails the residual check.
    std::vector<V> x(b.size(), V(123));
    solver->template forward_backward_solve<V>(util::Span<V const>(bt), util::Span<V>(x));
    for (std::uint64_t s = 0; s < nrhs; ++s)
        EXPECT_LT(relative_residual(a, x, b, s), floor) << "system " << s;
}

// Residuals to the precision's floor for both index widths, both precisions, one and two
// right-hand sides and both matrix types.
TEST(PardisoSolver, SolvesPoissonAndElasticity)
{
    // 7^3 = 343 unknowns here and 3 * 3 * 4^2 = 144 for the elasticity below. Two matrices, two
    // types, two counts of right-hand sides and four type pairs make 32 solves.
    const UpperCsr poisson = laplacian_3d(7);
    const UpperCsr elasticity = elasticity_3d(3);
    for (const UpperCsr* a : {&poisson, &elasticity})
        for (Type type : {Type::SymmetricPositiveDefinite, Type::SymmetricIndefinite})
            for (std::uint64_t nrhs : {1u, 2u})
            {
                expect_solves<int, double>(*a, type, nrhs, 1e-13);
                expect_solves<long long, double>(*a, type, nrhs, 1e-13);
                // Float carries about 7 significant digits and double about 16, hence the much
                // looser bound.
                expect_solves<int, float>(*a, type, nrhs, 1e-5);
                expect_solves<long long, float>(*a, type, nrhs, 1e-5);
            }
}

TEST(PardisoSolver, SolveRunsTheWholeCycle)
{
    // No mode, analyze or factorize call comes before solve here: it has to run these phases
    // itself. Clearing x between the two calls keeps the first solution from passing for the
    // second, as x = 0 has a relative residual of 1.
    const UpperCsr a = elasticity_3d(2);
    const Typed<long long, double> typed(a);
    auto solver = typed.solver(Type::SymmetricIndefinite);
    const std::vector<double> b = test_rhs(a.n);
    std::vector<double> x(a.n);
    solver->solve<double>(util::Span<double const>(b), util::Span<double>(x));
    EXPECT_LT(relative_residual(a, x, b), 1e-13);
    // Released by solve: a second cycle starts from the analysis again.
    std::fill(x.begin(), x.end(), 0.0);
    solver->solve<double>(util::Span<double const>(b), util::Span<double>(x));
    EXPECT_LT(relative_residual(a, x, b), 1e-13);
}

// A graph Laplacian without a fixed node is singular; with null-pivot detection the indefinite
// type still gives a solution of a compatible right-hand side.
TEST(PardisoSolver, IndefiniteTypeSolvesSingularCompatibleSystem)
{
    const UpperCsr a = laplacian_3d(6, false);
    std::vector<double> b = test_rhs(a.n);
    // A symmetric singular matrix reaches just those right-hand sides that are orthogonal to its
    // null space. That space is the constant vectors here, so taking the mean off b, which makes
    // its entries sum to zero, is what makes the system solvable.
    double mean = 0.0;
    for (double v : b)
        mean += v / static_cast<double>(b.size());
    for (double& v : b)
        v -= mean;
    const Typed<int, double> typed(a);
    auto solver = typed.solver(Type::SymmetricIndefinite);
    solver->in_core_mode();
    solver->analyze();
    solver->factorize();
    std::vector<double> x(a.n);
    solver->forward_backward_solve<double>(util::Span<double const>(b), util::Span<double>(x));
    EXPECT_LT(relative_residual(a, x, b), 1e-10);
}

TEST(PardisoSolver, SizeAndPrecisionChecks)
{
    const UpperCsr a = laplacian_3d(2);
    const Typed<int, double> typed(a);
    auto solver = typed.solver(Type::SymmetricPositiveDefinite);
    solver->analyze();
    solver->factorize();
    // The system has 2^3 = 8 unknowns, and the sizes are picked so that each call breaks one rule.
    // With 5 and 5 the lengths agree but 5 % 8 is not 0; with x of 8 and b of 16 both are
    // multiples of 8 but differ.
    std::vector<double> b5(5), x5(5), b16(16), x8(8), b8(8);
    expect_failure(
        [&] { solver->forward_backward_solve<double>(util::Span<double const>(b5), util::Span<double>(x5)); },
        "x.size() % num_dofs() == 0",
        "solution vector size (5) should be a multiple of the number of degrees of freedom (8)");
    expect_failure(
        [&]
        { solver->forward_backward_solve<double>(util::Span<double const>(b16), util::Span<double>(x8)); },
        "x.size() == b.size()", "solution vector size (8) mismatches the right-hand side size (16)");
    // Both sizes are right here, so the precision is the one thing left to refuse: float vectors
    // against a double matrix.
    std::vector<float> bf(8), xf(8);
    expect_failure(
        [&] { solver->forward_backward_solve<float>(util::Span<float const>(bf), util::Span<float>(xf)); },
        "b.empty() or ( std::is_same_v<T, double> and get_floating_precision( values_ ) == "
        "Parameters::FloatingPrecision::Double ) or ( std::is_same_v<T, float> and "
        "get_floating_precision( values_ ) == Parameters::FloatingPrecision::Single )",
        "the floating-point precision of the right-hand side mismatches the matrix precision");
    // Empty b and x pass every check, the precision one included.
    EXPECT_NO_THROW(solver->forward_backward_solve<float>(util::Span<float const>(), util::Span<float>()));
    EXPECT_NO_THROW(solver->forward_backward_solve<double>(util::Span<double const>(), util::Span<double>()));
    // The solver survives the failures.
    b8 = test_rhs(8);
    solver->forward_backward_solve<double>(util::Span<double const>(b8), util::Span<double>(x8));
    EXPECT_LT(relative_residual(a, x8, b8), 1e-13);
}

TEST(PardisoSolver, RefusesMatrixWithoutRows)
{
    // CSR needs one offset more than it has rows, so a single 0 describes a matrix of zero rows.
    // The refusal comes from the constructor.
    const std::vector<int> offsets{0};
    const std::vector<int> columns;
    const std::vector<double> values;
    expect_failure(
        [&]
        {
            PardisoSolver(util::Span<double const>(values), util::Span<int const>(offsets),
                          util::Span<int const>(columns), Type::SymmetricPositiveDefinite);
        },
        "row_offsets.size( ) >= 2", "the matrix has no rows");
}

// Returns the message of a std::runtime_error, or "no failure" when the call returns, so that a
// missing error shows up as a readable text mismatch. Exceptions of other types pass through to
// the test framework.
std::string failure_of(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no failure";
}

// Failures of the factorisation itself reach the caller with the solver's codes, names and hints.
TEST(PardisoSolver, ReportsSolverErrors)
{
    // A zero pivot under type 2.
    UpperCsr singular;
    // The matrix is diag(1, 0) with the zero stored explicitly. The analysis accepts it, and the
    // error appears when factorize meets the second pivot.
    singular.n = 2;
    singular.offsets = {0, 1, 2};
    singular.columns = {0, 1};
    singular.values = {1.0, 0.0};
    const Typed<int, double> typed(singular);
    auto solver = typed.solver(Type::SymmetricPositiveDefinite);
    solver->analyze();
    EXPECT_EQ(failure_of([&] { solver->factorize(); }),
              "ERROR: [-4] \"Zero pivot, numerical factorization or iterative refinement problem\". " +
                  pardiso_error_hint(-4));

    // An entry below the diagonal is no upper triangle.
    UpperCsr lower = laplacian_3d(2);
    // offsets[1] is the position of the first entry of row 1, its diagonal. Changing that column
    // from 1 to 0 moves the entry to (1, 0), below the diagonal. This has to happen before Typed
    // copies the arrays.
    lower.columns[lower.offsets[1]] = 0;
    const Typed<long long, double> typed_lower(lower);
    auto lower_solver = typed_lower.solver(Type::SymmetricIndefinite);
    EXPECT_EQ(failure_of([&] { lower_solver->analyze(); }),
              "ERROR: [-1] \"Input inconsistent\". Please file a BUG report.");

    // Factorising before the analysis.
    auto early = typed.solver(Type::SymmetricIndefinite);
    EXPECT_EQ(failure_of([&] { early->factorize(); }),
              "ERROR: [-1] \"Input inconsistent\". Please file a BUG report.");
}

// MUMPS's coordinates are 32-bit: the 64-bit form refuses 2^31 unknowns before reading the arrays.
TEST(PardisoSolver, RefusesSystemsBeyondThirtyTwoBitCoordinates)
{
    // The vector has three offsets, but the span below claims 2^31 + 1 of them, which saves
    // allocating 16 GiB. The test therefore relies on the solver taking its size from the span's
    // length and refusing before it reads beyond the third offset.
    const std::vector<long long> offsets{0, 1, 2};
    const std::vector<long long> columns{0, 1};
    const std::vector<double> values{1.0, 1.0};
    PardisoSolver solver(util::Span<double const>(values),
                         util::Span<long long const>(offsets.data(), (1ull << 31) + 1),
                         util::Span<long long const>(columns), Type::SymmetricPositiveDefinite);
    solver.msglvl = 0;
    // 2^31 is one more than the largest signed 32-bit value, 2147483647, so this is the smallest
    // count that must be refused.
    EXPECT_EQ(solver.num_dofs(), 1ull << 31);
    EXPECT_EQ(failure_of([&] { solver.analyze(); }),
              "ERROR: [-8] \"32-bit integer overflow problem\". Please file a BUG report.");
}

TEST(PardisoSolver, ErrorNamesAndHints)
{
    EXPECT_EQ(pardiso_error_name(-3), "Reordering problem");
    EXPECT_EQ(pardiso_error_hint(-3), "Please file a BUG report.");
    // An unlisted code still gets a name that contains the code, but its hint is empty.
    EXPECT_EQ(pardiso_error_name(-12), "Unknown error code [-12]");
    EXPECT_EQ(pardiso_error_hint(-12), "");
    // The long hints are checked by length, by their ending and by which codes share them, so even
    // a trailing space added or dropped in them fails the test.
    EXPECT_EQ(pardiso_error_hint(-2).size(), 373u);
    EXPECT_EQ(pardiso_error_hint(-9), pardiso_error_hint(-2));
    EXPECT_EQ(pardiso_error_hint(-2).substr(pardiso_error_hint(-2).size() - 8), "accurate");
    EXPECT_EQ(pardiso_error_hint(-4).size(), 768u);
    EXPECT_EQ(pardiso_error_hint(-7), pardiso_error_hint(-4));
    EXPECT_EQ(pardiso_error_hint(-10).size(), 108u);
    EXPECT_EQ(pardiso_error_hint(-11).back(), ' ');
    for (int code : {-1, -5, -6, -8})
        EXPECT_EQ(pardiso_error_hint(code), "Please file a BUG report.");
    EXPECT_EQ(pardiso_error_name(-6),
              "Reordering failed (matrix types 11 [Real and nonsymmetric matrix] and 13 "
              "[Complex and nonsymmetric matrix] only)");
}

// Installed memory put in by the test; the previous reader comes back at the end.
class InstalledMemory
{
public:
    // set_installed_memory_reader hands back the reader it replaces, and the destructor reinstalls
    // that one. Nested guards therefore unwind correctly: the inner one restores the outer one's
    // reader, and the outer one restores the original.
    explicit InstalledMemory(util::InstalledMemoryReader reader)
        : previous_(util::set_installed_memory_reader(reader))
    {
    }
    ~InstalledMemory() { util::set_installed_memory_reader(previous_); }

private:
    util::InstalledMemoryReader previous_;
};

bool eight_gib(std::uint64_t& kilobytes)
{
    // Readers report kilobytes: 8 * 2^20 KB = 8388608 KB = 8 GiB.
    kilobytes = 8ull << 20;
    return true;
}
bool sixteen_gib(std::uint64_t& kilobytes)
{
    kilobytes = 16ull << 20;
    return true;
}
// The false return stands for a failed query, and the output argument is left as it was.
bool unreadable(std::uint64_t&)
{
    return false;
}

// Reads the variable afresh at each call, since the solver changes it in the running process.
std::string core_size()
{
    const char* value = std::getenv("MKL_PARDISO_OOC_MAX_CORE_SIZE");
    return value != nullptr ? value : "unset";
}

TEST(PardisoSolver, CoreSizeLimitFromInstalledMemory)
{
    // The swap variable is cleared next, because a value inherited from the environment would add
    // a line to the log records expected below.
    const Typed<int, double> typed(laplacian_3d(2));
    ::unsetenv("MKL_PARDISO_OOC_MAX_SWAP_SIZE");
    {
        // The reader and the log capture have to be in place before the solver is created, as the
        // constructor already works out the limit and logs it.
        InstalledMemory memory(&eight_gib);
        LogCapture capture;
        auto solver = typed.solver(Type::SymmetricPositiveDefinite);
        // The limit equals nine tenths of the memory in MB, cut to a whole number: 8192 * 0.9 =
        // 7372.8 gives 7372, and 16384 * 0.9 = 14745.6 gives 14745.
        EXPECT_EQ(core_size(), "7372");
        EXPECT_EQ(capture.records(),
                  (std::vector<std::string>{dev("info", "MKL_PARDISO_OOC_MAX_CORE_SIZE: 7372 MB"),
                                            dev("info", "using pardiso interface")}));
        EXPECT_EQ(util::total_ram_bytes(), 8ull << 30);

        // The in-core mode leaves the environment alone.
        ::setenv("MKL_PARDISO_OOC_MAX_CORE_SIZE", "123", 1);
        solver->in_core_mode();
        EXPECT_EQ(core_size(), "123");

        // With another memory size in place, hybrid_core_mode has to query the reader again and
        // replace the 123 set above. The swap size is logged this time because the variable is now
        // set.
        InstalledMemory more(&sixteen_gib);
        ::setenv("MKL_PARDISO_OOC_MAX_SWAP_SIZE", "50", 1);
        LogCapture again;
        solver->hybrid_core_mode();
        EXPECT_EQ(core_size(), "14745");
        EXPECT_EQ(again.records(),
                  (std::vector<std::string>{dev("info", "MKL_PARDISO_OOC_MAX_CORE_SIZE: 14745 MB"),
                                            dev("info", "MKL_PARDISO_OOC_MAX_SWAP_SIZE: 50 MB")}));
        ::unsetenv("MKL_PARDISO_OOC_MAX_SWAP_SIZE");
    }
    {
        InstalledMemory memory(&unreadable);
        // The constructor is the call that fails, so no solver comes into being without a known
        // memory size.
        expect_failure([&] { typed.solver(Type::SymmetricPositiveDefinite); },
                       "GetPhysicallyInstalledSystemMemory( &total_ram_kilobytes )",
                       "Failed to get size of installed memory!");
    }
}

// Both widths show the solver's estimates after the analysis.
TEST(PardisoSolver, MemoryLinesAfterAnalysis)
{
    // The loop analyses this one matrix with 32-bit and then 64-bit indices and keeps both in-core
    // estimates, which have to agree at the end.
    const UpperCsr a = elasticity_3d(3);
    std::vector<long long> in_core;
    for (bool wide : {false, true})
    {
        const Typed<int, double> narrow_arrays(a);
        const Typed<long long, double> wide_arrays(a);
        auto solver = wide ? wide_arrays.solver(Type::SymmetricIndefinite)
                           : narrow_arrays.solver(Type::SymmetricIndefinite);
        // Capturing starts after the construction, which keeps the constructor's own lines out of
        // the records.
        LogCapture capture;
        solver->analyze();
        EXPECT_GT(solver->in_core_memory(), 0);
        EXPECT_GT(solver->estimated_out_of_core_memory(), 0);
        EXPECT_LE(solver->estimated_out_of_core_memory(), solver->in_core_memory());
        // The records are matched to the letter, including two spaces before KB in the first line
        // and one in the second.
        EXPECT_EQ(
            capture.records(),
            (std::vector<std::string>{
                dev("info", "In-core peak memory = " + std::to_string(solver->in_core_memory()) + "  KB"),
                dev("info", "Estimated out-of-core peak memory = " +
                                std::to_string(solver->estimated_out_of_core_memory()) + " KB")}));
        in_core.push_back(solver->in_core_memory());
    }
    EXPECT_EQ(in_core[0], in_core[1]);
}

// The temporary folder of the test: out-of-core files land there.
class TemporaryFolder
{
public:
    explicit TemporaryFolder(const std::filesystem::path& path)
    {
        const char* previous = std::getenv("TMPDIR");
        // Kept apart from the text, because an unset variable and an empty one must be restored
        // differently.
        had_ = previous != nullptr;
        // Copied into a string, since the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        previous_ = had_ ? previous : "";
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~TemporaryFolder()
    {
        if (had_)
            ::setenv("TMPDIR", previous_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    bool had_ = false;
    std::string previous_;
};

// Counts the direct entries of the folder without descending into subfolders. A
// default-constructed directory_iterator is the end of the range.
std::size_t files_in(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

TEST(PardisoSolver, OutOfCoreSolvesAsInCore)
{
    ScratchFolder scratch;
    // Declared after scratch and so destroyed first: TMPDIR stops pointing at the folder before
    // the scratch object goes away.
    TemporaryFolder temporary(scratch.path());
    const UpperCsr a = elasticity_3d(4);
    const Typed<long long, double> typed(a);
    const std::vector<double> b = test_rhs(a.n, 2);

    // The in-core solution is the reference for the cases below, and that run must leave no files
    // behind.
    std::vector<double> in_core(b.size());
    {
        auto solver = typed.solver(Type::SymmetricIndefinite);
        solver->in_core_mode();
        solver->analyze();
        solver->factorize();
        EXPECT_EQ(files_in(scratch.path()), 0u);
        solver->forward_backward_solve<double>(util::Span<double const>(b), util::Span<double>(in_core));
    }

    struct Case
    {
        const char* name;
        std::function<void(PardisoSolver&)> mode;
        bool out_of_core;
    };
    const std::vector<Case> cases{
        {"out-of-core", [](PardisoSolver& s) { s.out_of_core_mode(); }, true},
        // The hybrid mode follows the limit as the environment holds it, so a user can lower it.
        {"hybrid over the limit",
         [](PardisoSolver& s)
         {
             // The limit has to be lowered after hybrid_core_mode, which writes the variable
             // itself and would overwrite an earlier 0. With 0 MB allowed, even this small system
             // goes out of core.
             s.hybrid_core_mode();
             ::setenv("MKL_PARDISO_OOC_MAX_CORE_SIZE", "0", 1);
         },
         true},
        {"hybrid within the limit", [](PardisoSolver& s) { s.hybrid_core_mode(); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto solver = typed.solver(Type::SymmetricIndefinite);
        c.mode(*solver);
        solver->analyze();
        solver->factorize();
        // Checked while the factors are still held; files exist exactly in the cases that work out
        // of core.
        EXPECT_EQ(files_in(scratch.path()) > 0, c.out_of_core);
        std::vector<double> x(b.size());
        solver->forward_backward_solve<double>(util::Span<double const>(b), util::Span<double>(x));
        // The relative part of the tolerance covers normal entries, and the added 1e-12 keeps the
        // bound above zero for entries close to 0.
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(x[i], in_core[i], 1e-10 * std::abs(in_core[i]) + 1e-12) << i;
        // Releasing has to delete the files. The next case uses the same folder, and leftovers
        // would make an in-core run look like an out-of-core one.
        solver->release_memory();
        EXPECT_EQ(files_in(scratch.path()), 0u);
    }
}

} // namespace
