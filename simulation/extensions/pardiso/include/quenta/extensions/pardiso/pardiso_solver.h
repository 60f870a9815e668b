#pragma once

// The sparse direct solver for symmetric systems. It holds views of one matrix in compressed
// sparse row form (the upper triangle, zero-based) and runs the solver's phases: analysis,
// numerical factorisation, forward and backward substitution, and release.
//
//     PardisoSolver solver( values, row_offsets, columns, PardisoSolver::MatrixType::SymmetricIndefinite );
//     solver.in_core_mode( );
//     solver.analyze( );
//     solver.factorize( );
//     solver.forward_backward_solve<double>( b, x ); // as often as needed
//
// The caller keeps the three arrays alive and unchanged for the solver's life: every phase reads
// them. Failures throw std::runtime_error through the failure habit; the object survives them.

#include "quenta/extensions/pardiso/parameters.h"
#include "quenta/util/span.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace quenta::extensions::pardiso
{

class PardisoSolver
{
public:
    enum class MatrixType : std::int64_t
    {
        SymmetricPositiveDefinite = 2,
        SymmetricIndefinite = -2
    };

    enum class Phase : std::int64_t
    {
        Analysis = 11,
        NumericalFactorization = 22,
        Solve = 33,
        ReleaseAllMemory = -1
    };

    template <typename I> struct MatrixIndices
    {
        util::Span<I> row_offsets;
        util::Span<I> columns;
    };

    using Values = std::variant<util::Span<double const>, util::Span<float const>>;
    using Indices = std::variant<MatrixIndices<int const>, MatrixIndices<long long const>>;

    // Fails for a matrix without rows. Starts in the hybrid memory mode.
    template <typename I>
    PardisoSolver(Values values, util::Span<I const> row_offsets, util::Span<I const> columns,
                  MatrixType type);

    PardisoSolver(const PardisoSolver&) = delete;
    PardisoSolver& operator=(const PardisoSolver&) = delete;
    ~PardisoSolver();

    // The memory mode; chosen before analyze.
    void in_core_mode();
    void hybrid_core_mode();
    void out_of_core_mode();

    void analyze();
    void factorize();

    // b and x hold one or more right-hand sides and their solutions one after the other.
    template <typename T> void forward_backward_solve(util::Span<T const> b, util::Span<T> x);

    // analyze, factorize, forward_backward_solve and release in one call.
    template <typename T> void solve(util::Span<T const> b, util::Span<T> x);

    void release_memory();

    std::uint64_t num_dofs() const;

    std::int64_t in_core_memory() const { return parameters_.in_core_memory(); }
    std::int64_t estimated_out_of_core_memory() const { return parameters_.estimated_out_of_core_memory(); }
    const Parameters& parameters() const { return parameters_; }

private:
    void call_pardiso(Phase phase);
    template <typename T> void call_pardiso(Phase phase, util::Span<T const> b, util::Span<T> x);
    template <typename I>
    std::int64_t call_pardiso(Phase phase, const MatrixIndices<I>& indices, std::int64_t nrhs, const void* b,
                              void* x);
    const void* get_values_void_pointer() const;

    std::array<void*, 64> pt{};
    Values values_;
    Indices indices_;
    Parameters parameters_;
    std::int64_t mtype;
    std::int64_t maxfct = 1;

public:
    // 1 prints the solver's statistics to standard output, 0 silences it; read by every call.
    std::int64_t msglvl = 1;

private:
    std::int64_t mnum = 1;
};

Parameters::FloatingPrecision get_floating_precision(const PardisoSolver::Values& values);

// The error's name and a hint for the user; unknown codes get a name that quotes them and no hint.
std::string pardiso_error_name(std::int64_t error);
std::string pardiso_error_hint(std::int64_t error);

} // namespace quenta::extensions::pardiso
