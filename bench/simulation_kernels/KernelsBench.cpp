/*
 * Times two separate kernels: the preintegration of an elastic stiffness over the voxels of a
 * single element, and a formula of three variables evaluated about a million times in an OpenMP
 * loop. The formula runs through the parser and, for comparison, as a lambda behind std::function;
 * loop and per-evaluation vector are the same in both, so the gap between the two rates is the
 * cost of parsing over compiled code. Results pass through DoNotOptimize, without which the
 * compiler could drop the work.
 */
#include "quenta/io/preintegration.h"
#include "quenta/muparser/parse_to_function.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <vector>

namespace
{

using namespace quenta;

// Adapts integrated_legendre<1> to the BasisFunction signature; the lambda captures nothing, so
// the returned function depends on no local state.
fcm::BasisFunction legendre()
{
    return [](std::uint64_t p, double x, std::array<util::Span<double>, 2> targets)
    { fcm::integrated_legendre<1>(p, x, targets); };
}

// Arguments: p, voxels per element axis. Reports the blocks (voxels) preintegrated per second.
void BM_PreintegrateElasticStiffness(benchmark::State& state)
{
    const auto p = static_cast<std::uint64_t>(state.range(0));
    const auto n_v = static_cast<std::uint64_t>(state.range(1));
    io::Model model;
    model.discretization.p = p;
    model.discretization.n_voxels = {n_v, n_v, n_v};
    const io::Material steel = io::LinearElasticDefinition{210000.0, 0.3, 7.8e-9, {}};
    // The grid has one unit cell, so an iteration yields n_v³ blocks: 4 voxels per axis give 64.
    const fcm::GridGeometry<3> grid({0, 0, 0}, {1, 1, 1}, {1, 1, 1});
    for (auto _ : state)
    {
        auto blocks = io::preintegrate_lhs<3>(model, steel, grid, legendre());
        benchmark::DoNotOptimize(blocks.span().begin());
    }
    state.counters["blocks/s"] =
        benchmark::Counter(double(n_v * n_v * n_v) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreintegrateElasticStiffness)
    ->ArgsProduct({{1, 2, 3}, {2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

constexpr int evaluations = 1 << 20;

// Argument: threads. The formula x*y+z through the parsers.
void BM_FormulaEvaluations(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    // All threads of the loop below call this one f at the same time.
    auto f = muparser::parse_to_function("x*y+z", {"x", "y", "z"});
    for (auto _ : state)
    {
        double sum = 0.0;
#pragma omp parallel for num_threads(threads) reduction(+ : sum) schedule(static)
        for (int i = 0; i < evaluations; ++i)
        {
            // Built inside the loop so that no two threads share it; its allocation is part of the
            // timing here and in the compiled variant.
            std::vector<double> values{double(i), 0.5, 1.0};
            sum += f(values);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["evaluations/s"] =
        benchmark::Counter(double(evaluations) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormulaEvaluations)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same expression compiled, called through the same kind of std::function.
void BM_CompiledEvaluations(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    std::function<double(std::vector<double>&)> f = [](std::vector<double>& v) { return v[0] * v[1] + v[2]; };
    for (auto _ : state)
    {
        double sum = 0.0;
#pragma omp parallel for num_threads(threads) reduction(+ : sum) schedule(static)
        for (int i = 0; i < evaluations; ++i)
        {
            std::vector<double> values{double(i), 0.5, 1.0};
            sum += f(values);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["evaluations/s"] =
        benchmark::Counter(double(evaluations) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompiledEvaluations)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
