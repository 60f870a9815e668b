/*
 * Turns the solver settings of a model and a sparse matrix into a function that solves for one
 * right-hand side after another. The expensive analysis and factorisation happen while the
 * function is built, so repeated calls reuse them. The direct route factorises in double
 * precision; the other runs conjugate gradients preconditioned by a single-precision
 * factorisation. Both keep a view of the matrix values, so the matrix must outlive the returned
 * function and stay unchanged.
 */
#include "quenta/io/linear_solver.h"

#include "quenta/extensions/dcgsolver/dcg_solver.h"
#include "quenta/extensions/pardiso/pardiso_solver.h"
#include "quenta/util/logging.h"
#include "quenta/util/timer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace quenta::io
{
namespace
{

using Pardiso = extensions::pardiso::PardisoSolver;

using ValueStorage =
    std::variant<util::Span<const float>, std::vector<float>, util::Span<const double>, std::vector<double>>;
using IndexStorage = std::variant<util::Span<const int>, std::vector<int>, util::Span<const long long>,
                                  std::vector<long long>>;

// Gives one kind of view whether the storage borrows or owns its array. For an owned array the
// view is valid only while the storage object keeps it. A storage of another element type makes
// std::get throw.
template <typename T, typename Storage> util::Span<const T> view_of(const Storage& storage)
{
    if (const auto* view = std::get_if<util::Span<const T>>(&storage))
    {
        return *view;
    }
    const auto& owned = std::get<std::vector<T>>(storage);
    return util::Span<const T>(owned.data(), owned.size());
}

// The arrays one factorisation works on, and the solver over views of them.
struct PardisoData
{
    // The arrays are moved into the members first and the solver is built over views of those
    // members, not of the arguments.
    PardisoData(ValueStorage values_, IndexStorage row_offsets_, IndexStorage columns_,
                Pardiso::MatrixType type, std::shared_ptr<const void> keep_alive_ = nullptr)
        : values(std::move(values_)), row_offsets(std::move(row_offsets_)), columns(std::move(columns_)),
          keep_alive(std::move(keep_alive_))
    {
        // Compares the variant alternatives, so it refuses mixed widths and also a viewed int
        // array paired with an owned one.
        if (row_offsets.index() != columns.index())
        {
            throw std::runtime_error("incompatible index types");
        }
        // Depends on the order of the alternatives in ValueStorage: 0 and 1 are float, 2 and 3
        // double. Reordering them would select the wrong type. The index test below works the same
        // way.
        const Pardiso::Values solver_values = values.index() < 2 ? Pardiso::Values(view_of<float>(values))
                                                                 : Pardiso::Values(view_of<double>(values));
        if (row_offsets.index() < 2)
        {
            solver = std::make_unique<Pardiso>(solver_values, view_of<int>(row_offsets),
                                               view_of<int>(columns), type);
        }
        else
        {
            solver = std::make_unique<Pardiso>(solver_values, view_of<long long>(row_offsets),
                                               view_of<long long>(columns), type);
        }
    }

    ValueStorage values;
    IndexStorage row_offsets;
    IndexStorage columns;
    // Storage that the views above point into and that someone else shares.
    std::shared_ptr<const void> keep_alive;
    // Declared last, so it is destroyed first, while the arrays it views still exist.
    std::unique_ptr<Pardiso> solver;
};

// Converts without a range check; the caller must have chosen a type wide enough for the largest
// value.
template <typename To> std::vector<To> narrow(util::Span<const std::uint64_t> values)
{
    std::vector<To> result(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        result[i] = static_cast<To>(values[i]);
    }
    return result;
}

// The index arrays at the width the matrix size asks for.
IndexStorage index_storage(util::Span<const std::uint64_t> indices, std::uint64_t num_nonzeros)
{
    // Decided by the nonzero count, not by the array's own length, so row offsets and columns get
    // the same width and pass the type check in PardisoData.
    if (uses_64_bit_indices(num_nonzeros))
    {
        return narrow<long long>(indices);
    }
    return narrow<int>(indices);
}

// Magnetostatic systems are treated as indefinite; the other analyses promise the solver a
// positive definite matrix.
Pardiso::MatrixType matrix_type(const Model& model)
{
    return model.type == AnalysisType::MAGNETO_STATIC ? Pardiso::MatrixType::SymmetricIndefinite
                                                      : Pardiso::MatrixType::SymmetricPositiveDefinite;
}

// The preconditioner: the single-precision factorisation applied through two work vectors.
extensions::dcgsolver::Preconditioner make_pardiso_preconditioner(std::shared_ptr<PardisoData> data)
{
    // The work vectors live in the closure and keep their memory between calls, hence mutable.
    // Copies of the closure have their own vectors but share the factorisation through data.
    return [data = std::move(data), input = std::vector<float>(),
            output = std::vector<float>()](util::Span<const double> r, util::Span<double> z) mutable
    {
        input.resize(r.size());
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            // Rounding to float affects just the preconditioner; the iterations still receive the
            // matrix in double precision.
            input[i] = static_cast<float>(r[i]);
        }
        output.resize(z.size());
        data->solver->forward_backward_solve<float>(util::Span<const float>(input.data(), input.size()),
                                                    util::Span<float>(output.data(), output.size()));
        for (std::size_t i = 0; i < output.size(); ++i)
        {
            z[i] = output[i];
        }
    };
}

LinearSolveFunction make_direct_solver(const Model& model, const PardisoSolver& settings,
                                       const fcm::CRSMatrixBase<1>& matrix)
{
    // Holds the chosen mode until the solver exists, so an invalid setting fails before the costly
    // work.
    void (Pardiso::*select_mode)() = nullptr;
    switch (settings.core_mode)
    {
    case PardisoSolver::CoreMode::MemoryOnly:
        select_mode = &Pardiso::in_core_mode;
        break;
    case PardisoSolver::CoreMode::MemoryDiskHybrid:
        select_mode = &Pardiso::hybrid_core_mode;
        break;
    case PardisoSolver::CoreMode::DiskMostly:
        select_mode = &Pardiso::out_of_core_mode;
        break;
    default:
        // Before anything is converted or analysed.
        throw std::invalid_argument("invalid solver core mode encountered");
    }
    const std::uint64_t nnz = matrix.num_nonzeros();
    auto data = std::make_shared<PardisoData>(
        util::Span<const double>(matrix.values().data(), matrix.values().size()),
        index_storage(matrix.row_offsets(), nnz), index_storage(matrix.columns(), nnz), matrix_type(model));
    (data->solver.get()->*select_mode)();
    // The core mode is set before the analysis, and the analysis must precede the factorisation.
    // Both run once, leaving just the substitutions for each solve.
    data->solver->analyze();
    data->solver->factorize();
    // Capturing the shared pointer keeps the arrays and the factorisation alive as long as some
    // copy of the function exists.
    return [data](util::Span<double> rhs, util::Span<double> solution) {
        data->solver->forward_backward_solve<double>(util::Span<const double>(rhs.data(), rhs.size()),
                                                     solution);
    };
}

// The 32-bit index arrays of the iterations; shared with the preconditioner that views them.
struct NarrowIndices
{
    std::vector<int> row_offsets;
    std::vector<int> columns;
};

LinearSolveFunction make_conjugate_gradient_solver(const DCGSolver& settings,
                                                   const fcm::CRSMatrixBase<1>& matrix)
{
    const std::uint64_t nnz = matrix.num_nonzeros();
    // The iterations index with 32 bits: a larger matrix would be silently corrupted.
    if (nnz > static_cast<std::uint64_t>(INT_MAX) || matrix.num_rows() > static_cast<std::uint64_t>(INT_MAX))
    {
        util::assertion_failed(
            "matrix.num_nonzeros() <= INT_MAX",
            "the conjugate gradient solver takes at most 2147483647 stored matrix entries [" +
                std::to_string(nnz) + "]");
    }
    // The size check above makes these narrowing casts fit. Shared ownership lets the iterations
    // and the preconditioner use the same arrays.
    auto indices = std::make_shared<const NarrowIndices>(
        NarrowIndices{narrow<int>(matrix.row_offsets()), narrow<int>(matrix.columns())});
    extensions::dcgsolver::DCGSolver solver;
    {
        const util::Timer timer("initialize preconditioner", util::dev_log());
        // A single-precision copy, moved into PardisoData below, so the preconditioner does not
        // refer to the matrix values.
        std::vector<float> values(matrix.values().begin(), matrix.values().end());
        IndexStorage row_offsets;
        IndexStorage columns;
        // The factorisation may want 64-bit indices although the iterations use 32. Then it gets
        // converted copies of its own; otherwise it views the shared arrays and saves that memory.
        if (uses_64_bit_indices(nnz))
        {
            row_offsets = narrow<long long>(matrix.row_offsets());
            columns = narrow<long long>(matrix.columns());
        }
        else
        {
            row_offsets = util::Span<const int>(indices->row_offsets.data(), indices->row_offsets.size());
            columns = util::Span<const int>(indices->columns.data(), indices->columns.size());
        }
        // Passing indices as the keep-alive argument stops the viewed arrays from being freed
        // before the solver.
        auto data =
            std::make_shared<PardisoData>(std::move(values), std::move(row_offsets), std::move(columns),
                                          Pardiso::MatrixType::SymmetricPositiveDefinite, indices);
        data->solver->analyze();
        data->solver->factorize();
        // Silences the solver after the setup, as the preconditioner is applied again and again
        // during the iterations.
        data->solver->msglvl = 0;
        solver.set_preconditioner(make_pardiso_preconditioner(std::move(data)));
    }
    const util::Span<const double> values(matrix.values().data(), matrix.values().size());
    return
        [solver, indices, values, tolerance = settings.tolerance, max_iterations = settings.max_iterations](
            util::Span<double> rhs, util::Span<double> solution) mutable
    {
        // The result arrives in its own vector, so solution is not written until the solve has
        // returned and the length check has passed.
        const std::vector<double> result =
            solver.solve(util::Span<const int>(indices->row_offsets.data(), indices->row_offsets.size()),
                         util::Span<const int>(indices->columns.data(), indices->columns.size()), values,
                         util::Span<const double>(rhs.data(), rhs.size()), max_iterations, tolerance);
        if (solution.size() < result.size())
        {
            util::assertion_failed("solution.size() >= result.size()",
                                   "the solution vector is shorter than the right-hand side");
        }
        // A longer solution span is accepted, and its entries beyond the result keep their old
        // values.
        std::copy(result.begin(), result.end(), solution.begin());
    };
}

} // namespace

// The branch is resolved at compile time, as each builder takes its own settings type. Any method
// other than PardisoSolver goes to the conjugate gradient builder, so a new alternative needs its
// own branch here.
LinearSolveFunction make_linear_system_solver(const Model& model, const fcm::CRSMatrixBase<1>& matrix)
{
    return std::visit(
        [&](const auto& settings) -> LinearSolveFunction
        {
            if constexpr (std::is_same_v<std::decay_t<decltype(settings)>, PardisoSolver>)
            {
                return make_direct_solver(model, settings, matrix);
            }
            else
            {
                return make_conjugate_gradient_solver(settings, matrix);
            }
        },
        model.solver.method);
}

} // namespace quenta::io
