/*
 * Solves sparse linear systems by driving the backend through analysis, numerical factorisation,
 * solve and release, in that order. Each phase passes through call_pardiso, which checks the
 * vectors, picks the 32-bit or 64-bit entry point from the index type held in indices_, and
 * reports a nonzero code. The handle pt and the parameter array persist between calls: the first
 * carries the backend's instance, the second takes settings in and brings memory estimates out.
 */
#include "quenta/extensions/pardiso/pardiso_solver.h"

#include "count_text.h"
#include "environment.h"
#include "pardiso_backend.h"
#include "quenta/util/array_cast.h"
#include "quenta/util/installed_memory.h"
#include "quenta/util/logging.h"

#include <iostream>
#include <type_traits>

namespace quenta::extensions::pardiso
{
namespace
{

// Sets the limit to 90% of installed RAM in whole MB: 16 GiB is 17179869184 bytes, which gives
// 14745. The variable belongs to the process, so this overwrites a value set by the user and also
// affects other solvers.
void set_out_of_core_memory_limit()
{
    const auto bytes = util::total_ram_bytes();
    const auto megabytes = static_cast<std::uint64_t>(static_cast<double>(bytes) * 0.9) >> 20;
    set_environment_variable(max_core_size_variable, to_string(megabytes));
}

void log_out_of_core_environment()
{
    if (const auto core = get_environment_variable(max_core_size_variable))
        util::dev_log().info("MKL_PARDISO_OOC_MAX_CORE_SIZE: {:s} MB", *core);
    else
        util::dev_log().warn("MKL_PARDISO_OOC_MAX_CORE_SIZE not set (default is 2000 MB)");
    if (const auto swap = get_environment_variable(max_swap_size_variable))
        util::dev_log().info("MKL_PARDISO_OOC_MAX_SWAP_SIZE: {:s} MB", *swap);
}

// The prefix must end with the opening bracket that is closed here: "ERROR: [" and -7 give ERROR:
// [-7] "Diagonal matrix is singular", then the hint.
std::string error_message(const char* prefix, std::int64_t error)
{
    return prefix + std::to_string(error) + "] \"" + pardiso_error_name(error) + "\". " +
           pardiso_error_hint(error);
}

} // namespace

// Relies on double being the first alternative of Values; reordering the variant would swap the
// two precisions.
Parameters::FloatingPrecision get_floating_precision(const PardisoSolver::Values& values)
{
    return values.index() == 0 ? Parameters::FloatingPrecision::Double
                               : Parameters::FloatingPrecision::Single;
}

// Stores the matrix and the settings without calling the backend, so inconsistent indices are
// reported only by the analysis. One row already needs two offsets, hence the minimum size of 2.
template <typename I>
PardisoSolver::PardisoSolver(Values values, util::Span<I const> row_offsets, util::Span<I const> columns,
                             MatrixType type)
    : values_(values), indices_(MatrixIndices<I const>{row_offsets, columns}),
      mtype(static_cast<std::int64_t>(type))
{
    // Without rows the size checks of every phase would divide by zero.
    if (!(row_offsets.size() >= 2))
        util::assertion_failed("row_offsets.size( ) >= 2", "the matrix has no rows");

    parameters_.set(Parameters::DefaultsParameters::UserSupplied);
    parameters_.set(Parameters::OrderingAlgorithm::ParallelNestedDissection);
    parameters_.set(Parameters::ReportNonZerosInFactors::Report);
    parameters_.enable_matrix_consistency_checks();
    // The first row offset must therefore be 0; the backend rejects anything else with -1.
    parameters_.set_zero_based_indexing();
    // The backend reads the precision when it creates its instance, which happens in the first
    // analysis.
    parameters_.set(get_floating_precision(values_));

    // Hybrid is only the starting mode. The backend reads the mode at factorisation, so a caller
    // can still change it until then.
    hybrid_core_mode();

    util::dev_log().info(std::is_same_v<I, int> ? "using pardiso interface" : "using pardiso_64 interface");
}

// The constructor's body is in this source file, so only the index types instantiated here can be
// linked; they match the two backend entry points.
template PardisoSolver::PardisoSolver(Values, util::Span<int const>, util::Span<int const>, MatrixType);
template PardisoSolver::PardisoSolver(Values, util::Span<long long const>, util::Span<long long const>,
                                      MatrixType);

PardisoSolver::~PardisoSolver()
{
    // After solve has already released the memory the handle is null, and the backend returns 0 at
    // once.
    release_memory();
}

// Leaves the environment's limit alone, because the backend compares its estimate with that limit
// only in hybrid mode.
void PardisoSolver::in_core_mode()
{
    parameters_.set(Parameters::CoreMode::InCore);
}

void PardisoSolver::hybrid_core_mode()
{
    parameters_.set(Parameters::CoreMode::Hybrid);
    // The backend looks the limit up at factorisation, so what counts is the value in the
    // environment then, not the one written here.
    set_out_of_core_memory_limit();
    log_out_of_core_environment();
}

void PardisoSolver::out_of_core_mode()
{
    parameters_.set(Parameters::CoreMode::OutOfCore);
    set_out_of_core_memory_limit();
    log_out_of_core_environment();
}

void PardisoSolver::analyze()
{
    call_pardiso(Phase::Analysis);
    util::dev_log().info("In-core peak memory = {:d}  KB", in_core_memory());
    util::dev_log().info("Estimated out-of-core peak memory = {:d} KB", estimated_out_of_core_memory());
}

// Needs a completed analysis, otherwise the backend answers -1. It can be repeated without a new
// analysis while the sparsity pattern stays the same, since the matrix values are passed again on
// each call.
void PardisoSolver::factorize()
{
    call_pardiso(Phase::NumericalFactorization);
}

// Can be repeated for further right-hand sides after a single factorisation.
template <typename T> void PardisoSolver::forward_backward_solve(util::Span<T const> b, util::Span<T> x)
{
    call_pardiso<T>(Phase::Solve, b, x);
}

// Runs the whole sequence and drops the factors at the end, so a later forward_backward_solve
// needs a new analysis and factorisation first.
template <typename T> void PardisoSolver::solve(util::Span<T const> b, util::Span<T> x)
{
    analyze();
    call_pardiso(Phase::NumericalFactorization);
    call_pardiso<T>(Phase::Solve, b, x);
    call_pardiso(Phase::ReleaseAllMemory);
    std::cout << "\n";
}

template void PardisoSolver::forward_backward_solve<float>(util::Span<float const>, util::Span<float>);
template void PardisoSolver::forward_backward_solve<double>(util::Span<double const>, util::Span<double>);
template void PardisoSolver::solve<float>(util::Span<float const>, util::Span<float>);
template void PardisoSolver::solve<double>(util::Span<double const>, util::Span<double>);

void PardisoSolver::release_memory()
{
    call_pardiso(Phase::ReleaseAllMemory);
}

// CSR offsets hold one entry more than there are rows: {0, 2, 3} describes 2 rows. The
// constructor's size check keeps the result at 1 or more.
std::uint64_t PardisoSolver::num_dofs() const
{
    return std::visit([](const auto& indices) { return indices.row_offsets.size() - 1; }, indices_);
}

// Phases without vectors pass empty spans through the same checks: 0 is a multiple of any n, and
// an empty b skips the precision test. The visit serves only to name the matrix's element type.
void PardisoSolver::call_pardiso(Phase phase)
{
    std::visit(
        [&](auto values)
        {
            call_pardiso(phase, util::Span<typename decltype(values)::value_type const>(),
                         util::Span<typename decltype(values)::value_type>());
        },
        values_);
}

template <typename T> void PardisoSolver::call_pardiso(Phase phase, util::Span<T const> b, util::Span<T> x)
{
    const std::uint64_t n = num_dofs();
    if (!(x.size() % n == 0))
        util::assertion_failed("x.size() % num_dofs() == 0",
                               "solution vector size (" + to_string(x.size()) +
                                   ") should be a multiple of the number of degrees of freedom (" +
                                   to_string(n) + ")");
    if (!(x.size() == b.size()))
        util::assertion_failed("x.size() == b.size()", "solution vector size (" + to_string(x.size()) +
                                                           ") mismatches the right-hand side size (" +
                                                           to_string(b.size()) + ")");
    const auto precision = get_floating_precision(values_);
    // The backend receives untyped pointers and takes their element size from the matrix
    // precision. Float vectors with a double matrix would be read and written past their end, and
    // this is the last place where T is known.
    if (!(b.empty() || (std::is_same_v<T, double> && precision == Parameters::FloatingPrecision::Double) ||
          (std::is_same_v<T, float> && precision == Parameters::FloatingPrecision::Single)))
        util::assertion_failed(
            "b.empty() or ( std::is_same_v<T, double> and get_floating_precision( values_ ) == "
            "Parameters::FloatingPrecision::Double ) or ( std::is_same_v<T, float> and "
            "get_floating_precision( "
            "values_ ) == Parameters::FloatingPrecision::Single )",
            "the floating-point precision of the right-hand side mismatches the matrix precision");

    // Several right-hand sides are stacked one after another: 3000 numbers for 1000 degrees of
    // freedom make nrhs 3.
    const auto nrhs = static_cast<std::int64_t>(b.size() / n);
    const std::int64_t error = std::visit([&](const auto& indices)
                                          { return call_pardiso(phase, indices, nrhs, b.data(), x.data()); },
                                          indices_);
    if (error == 0)
        return;
    // Release also runs from the destructor, so an error here is logged and does not reach
    // assertion_failed.
    if (phase == Phase::ReleaseAllMemory)
    {
        util::dev_log().warn(error_message("Pardiso error during memory release: [", error));
        return;
    }
    util::assertion_failed("error == 0", error_message("ERROR: [", error));
}

template <typename I>
std::int64_t PardisoSolver::call_pardiso(Phase phase, const MatrixIndices<I>& indices, std::int64_t nrhs,
                                         const void* b, void* x)
{
    const auto n = static_cast<std::int64_t>(num_dofs());
    const auto phase_code = static_cast<std::int64_t>(phase);
    if constexpr (std::is_same_v<I, int const>)
    {
        // The 32-bit entry point takes 32-bit parameters; the output entries come back widened,
        // so both widths read them alike.
        auto iparm = util::cast<int, 64, long long>(parameters_.get());
        // The entry point takes its arguments by pointer, so each one needs a named copy of the
        // right width.
        const int maxfct32 = static_cast<int>(maxfct), mnum32 = static_cast<int>(mnum);
        const int mtype32 = static_cast<int>(mtype), phase32 = static_cast<int>(phase_code);
        const int n32 = static_cast<int>(n), nrhs32 = static_cast<int>(nrhs),
                  msglvl32 = static_cast<int>(msglvl);
        int error = 0;
        // The backend ignores the permutation, hence the null pointer. The cast only satisfies the
        // signature: b is copied into x, and the solve works there.
        backend::pardiso_32(pt.data(), &maxfct32, &mnum32, &mtype32, &phase32, &n32,
                            get_values_void_pointer(), indices.row_offsets.data(), indices.columns.data(),
                            nullptr, &nrhs32, iparm.data(), &msglvl32, const_cast<void*>(b), x, &error);
        // Without this copy the memory estimates from the analysis would vanish with the local
        // array.
        for (std::size_t i = 0; i < iparm.size(); ++i)
            parameters_.get()[i] = iparm[i];
        return error;
    }
    else
    {
        static_assert(sizeof(long long) == sizeof(std::int64_t));
        long long error = 0;
        const long long maxfct64 = maxfct, mnum64 = mnum, mtype64 = mtype, phase64 = phase_code, n64 = n,
                        nrhs64 = nrhs, msglvl64 = msglvl;
        // The parameter array already has this entry point's width, so the backend writes its
        // output entries straight into it.
        backend::pardiso_64(pt.data(), &maxfct64, &mnum64, &mtype64, &phase64, &n64,
                            get_values_void_pointer(), indices.row_offsets.data(), indices.columns.data(),
                            nullptr, &nrhs64, parameters_.data(), &msglvl64, const_cast<void*>(b), x, &error);
        return error;
    }
}

// The element type is lost here. The backend recovers it from the precision parameter, which must
// keep matching values_.
const void* PardisoSolver::get_values_void_pointer() const
{
    return std::visit([](auto values) { return static_cast<const void*>(values.data()); }, values_);
}

} // namespace quenta::extensions::pardiso
