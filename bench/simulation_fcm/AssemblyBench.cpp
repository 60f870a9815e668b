// Assembling element matrices of three-field (elasticity-sized) elements on 32³ elements, a full
// block and an inscribed sphere, into the upper compressed-row matrix on 1 and 8 threads, against
// Eigen's setFromTriplets of the same element matrices on one thread, full or, like ours, upper
// triangle only. Items are elements.
#include "quenta/fcm/assembly.h"
#include "quenta/fcm/constraints.h"
#include "quenta/fcm/node_numbering.h"

#include <Eigen/Sparse>
#include <benchmark/benchmark.h>
#include <omp.h>

#include <random>

namespace
{

using namespace quenta::fcm;
namespace util = quenta::util;

// Compares threaded assembly into a preallocated sparse matrix with Eigen building its matrix from
// triplets, on a cube of N elements per axis or the sphere inside it. Both benchmarks construct
// the same Problem for a given degree and shape, so they scatter identical values through
// identical element numbering. The sparsity pattern is prepared before timing in BM_Assemble,
// whereas BM_EigenTriplets creates its triplets and its matrix inside the timed loop.
constexpr std::uint64_t N = 32;

// One random symmetric matrix stands for all elements, so no integration cost enters the timings.
// The grid must be declared before the map, because members are initialised in declaration order
// and the map's size is read from the grid.
struct Problem
{
    SparseGrid<3> grid;
    LocationMap map;
    std::vector<double> element_matrix;

    Problem(std::uint64_t p, bool sphere)
        : grid(make_grid(sphere)), map(grid.num_elements(), 3, num_element_nodes<3>(p))
    {
        // The map is sized in the initialiser list but numbered here, before constrain works on
        // it.
        make_location_map(grid, p, map.view(), 0);
        constrain<3>(grid, p, {}, map);
        const std::uint64_t n = 3 * num_element_nodes<3>(p);
        std::mt19937 random(1);
        std::uniform_real_distribution<double> value(-1, 1);
        element_matrix.assign(n * n, 0.0);
        // Draws the upper triangle only and mirrors each value, which makes the matrix exactly
        // symmetric; storing just the upper half therefore loses nothing.
        for (std::uint64_t i = 0; i < n; ++i)
            for (std::uint64_t j = i; j < n; ++j)
                element_matrix[i * n + j] = element_matrix[j * n + i] = value(random);
    }

    // Builds the table from flat cell index to element number. Kept cells are numbered
    // consecutively in scan order and the others hold NoId, so element numbers have no gaps even
    // for the sphere.
    static SparseGrid<3> make_grid(bool sphere)
    {
        std::vector<std::uint64_t> table(N * N * N, NoId);
        std::uint64_t next = 0, flat = 0;
        for (std::uint64_t k = 0; k < N; ++k)
            for (std::uint64_t j = 0; j < N; ++j)
                for (std::uint64_t i = 0; i < N; ++i, ++flat)
                {
                    // Cell centre relative to the middle of the cube, from -15.5 to 15.5. The
                    // radius is 16, so the limit is 256: cell (0, 16, 16) gives 240.25 + 0.25 +
                    // 0.25 = 240.75 and is kept, while corner (0, 0, 0) gives 720.75 and is left
                    // out.
                    const double x = i + 0.5 - N / 2.0, y = j + 0.5 - N / 2.0, z = k + 0.5 - N / 2.0;
                    if (!sphere || x * x + y * y + z * z <= N * N / 4.0)
                        table[flat] = next++;
                }
        return SparseGrid<3>({N, N, N}, table);
    }
};

void BM_Assemble(benchmark::State& state)
{
    const Problem problem(state.range(0), state.range(1) != 0);
    const int threads = static_cast<int>(state.range(2));
    SparsityBuilder builder = get_element_self_coupling(problem.map.view());
    // The couplings are sorted before the matrix is allocated from them.
    builder.sort_couplings();
    auto matrix = allocate_matrix<CRSMatrixBase<1>>(builder, {problem.map.view().num_global_dofs()});
    std::vector<double> rhs(matrix.num_rows(), 0.0);
    // Ignores the element index and copies the shared matrix; the right-hand side span is left
    // untouched.
    const ElementCallback callback = [&](std::uint64_t, util::Span<double> k, util::Span<double>)
    { std::copy(problem.element_matrix.begin(), problem.element_matrix.end(), k.begin()); };
    // The thread count is global OpenMP state, so it is saved here and restored after the loop to
    // keep this row's setting out of the next.
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    for (auto _ : state)
    {
        SystemView<CRSMatrixBasePtr<1>> system{CRSMatrixBasePtr<1>(matrix), rhs};
        assemble(problem.map.view(), {}, system, callback);
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * problem.grid.num_elements()));
}

void BM_EigenTriplets(benchmark::State& state)
{
    const Problem problem(state.range(0), state.range(1) != 0);
    const LocationMapView view = problem.map.view();
    const std::uint64_t n = view.num_fields() * view.num_element_ids();
    const bool upper = state.range(2) != 0;
    const auto size = static_cast<Eigen::Index>(view.num_global_dofs());
    for (auto _ : state)
    {
        std::vector<Eigen::Triplet<double>> triplets;
        // Reserving up front avoids regrowth during the fill. For n = 24 that is 300 triplets per
        // element for the upper triangle against 576 for the full matrix.
        triplets.reserve(problem.grid.num_elements() * (upper ? n * (n + 1) / 2 : n * n));
        for (std::uint64_t e = 0; e < problem.grid.num_elements(); ++e)
        {
            const auto ids = view.element(e);
            for (std::uint64_t a = 0; a < n; ++a)
                for (std::uint64_t b = 0; b < n; ++b)
                    if (!upper || ids[a] <= ids[b])
                        triplets.emplace_back(ids[a], ids[b], problem.element_matrix[a * n + b]);
        }
        Eigen::SparseMatrix<double> matrix(size, size);
        // setFromTriplets sums entries with the same row and column, which is how contributions of
        // neighbouring elements to shared unknowns are combined.
        matrix.setFromTriplets(triplets.begin(), triplets.end());
        benchmark::DoNotOptimize(matrix.valuePtr());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * problem.grid.num_elements()));
}

// Arguments: degree, sphere, threads.
BENCHMARK(BM_Assemble)
    ->ArgsProduct({{1, 2}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
// Arguments: degree, sphere, upper triangle only. Degree 2 upper only: the full block's triplets of
// the whole matrix take over 3 GB.
BENCHMARK(BM_EigenTriplets)
    ->ArgsProduct({{1}, {0, 1}, {0, 1}})
    ->Args({2, 0, 1})
    ->Args({2, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
