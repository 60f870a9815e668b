// A thermal solution of a million unknowns, built without a solve: a block of 99³ elements of one
// voxel each (p = 1, so (99 + 1)³ = 10⁶ nodes), smooth made-up coefficients and projection.
//
// BM_SaveSolution / BM_LoadSolution: to_file and make_solution of the file, against the floor of
// the same bytes written and read whole (BM_WriteBytesFloor, BM_ReadBytesFloor). Bytes processed
// are the file's bytes. The file goes to the system's temporary folder and is removed.
//
// BM_EvaluatorOverVoxels: the temperature evaluator at every voxel midpoint in an OpenMP loop on 1
// and 8 threads; BM_RangeOverVoxels: get_range of the temperature (it runs on the calling thread)
// with 1 and 8 OpenMP threads set. Items processed are voxels.
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/fcm/node_numbering.h"
#include "quenta/io/named_location_map.h"
#include "quenta/io/solution.h"
#include "quenta/io/solution_file.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace
{

using namespace quenta;

constexpr std::uint64_t N = 99;

std::shared_ptr<io::Solution<3>> make_bench_solution()
{
    io::Model model;
    model.type = io::AnalysisType::THERMAL;
    model.discretization.n_elements = std::array<std::uint64_t, 3>{N, N, N};
    model.discretization.n_voxels = {1, 1, 1};
    io::Domain domain;
    domain.geometry = std::string("block.nii");
    domain.material = io::HeatConductionDefinition{1.0, 1.0, std::nullopt};
    model.domains = {domain};
    const fcm::GridGeometry<3> grid({0, 0, 0}, {1, 1, 1}, {N, N, N});
    fcm::MatchingVoxelizations voxelizations(grid);
    voxelizations.add(std::make_unique<util::VoxelDomainData<3, bool>>(grid, std::vector<bool>(N * N * N, true)),
                      "name", "subgrid");
    fcm::MeshAssembly<3> assembly = fcm::make_mesh_assembly(voxelizations, {N, N, N}, {1, 1, 1});
    io::NamedLocationMap map = io::make_location_map<3>(model, assembly, 1);
    // As the constraint step leaves a solved map: its count of free dofs set.
    map.get_location_map().set_num_dofs(map.num_ids());
    std::vector<double> dofs(map.num_ids());
    for (std::size_t i = 0; i < dofs.size(); ++i)
        dofs[i] = std::sin(0.001 * double(i));
    fcm::LocationMap projection = fcm::make_location_map<3>(assembly, 1, 3);
    std::vector<double> values(projection.num_ids());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::cos(0.001 * double(i));
    io::SolutionMembers<3> members(
        std::move(dofs), io::SolutionData(std::move(values), std::move(projection), 1), std::move(map),
        std::move(assembly),
        [](std::uint64_t p, double x, std::array<util::Span<double>, 2> targets)
        { fcm::integrated_legendre<1>(p, x, targets); },
        std::move(voxelizations));
    return std::make_shared<io::Solution<3>>(std::move(members), std::move(model));
}

const io::Solution<3>& solution()
{
    static const std::shared_ptr<io::Solution<3>> s = make_bench_solution();
    return *s;
}

std::filesystem::path file(const char* what)
{
    return std::filesystem::temp_directory_path() /
           ("bench_solution_" + std::to_string(::getpid()) + "_" + what + ".kv");
}

void BM_SaveSolution(benchmark::State& state)
{
    const io::Solution<3>& s = solution();
    const auto path = file("save");
    for (auto _ : state)
        s.to_file(path);
    const auto size = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["unknowns"] = static_cast<double>(s.data.dofs.size());
    state.counters["file_MiB"] = static_cast<double>(size) / (1 << 20);
}

void BM_LoadSolution(benchmark::State& state)
{
    const auto path = file("load");
    solution().to_file(path);
    const auto size = std::filesystem::file_size(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(io::make_solution(path));
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The floor: the file's bytes, already in memory, written in one call; and read back whole.
std::string file_bytes()
{
    const auto path = file("bytes");
    solution().to_file(path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    return bytes;
}

void BM_WriteBytesFloor(benchmark::State& state)
{
    const std::string bytes = file_bytes();
    const auto path = file("floor");
    for (auto _ : state)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadBytesFloor(benchmark::State& state)
{
    const std::string bytes = file_bytes();
    const auto path = file("floor_read");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::vector<char> target(bytes.size());
    for (auto _ : state)
    {
        std::ifstream in(path, std::ios::binary);
        in.read(target.data(), static_cast<std::streamsize>(target.size()));
        benchmark::DoNotOptimize(target.data());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_EvaluatorOverVoxels(benchmark::State& state)
{
    const io::Solution<3>& s = solution();
    const int threads = static_cast<int>(state.range(0));
    const io::PointEvaluator evaluator = s.make_evaluator(io::Field::TEMPERATURE, 0);
    const double h = 1.0 / double(N);
    double checksum = 0.0;
    for (auto _ : state)
    {
        double sum = 0.0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : sum)
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(N); ++k)
            for (std::uint64_t j = 0; j < N; ++j)
                for (std::uint64_t i = 0; i < N; ++i)
                    sum += evaluator({(double(i) + 0.5) * h, (double(j) + 0.5) * h, (double(k) + 0.5) * h});
        checksum = sum;
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N * N * N));
}

void BM_RangeOverVoxels(benchmark::State& state)
{
    const io::Solution<3>& s = solution();
    const int before = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.get_range(io::Field::TEMPERATURE, 0));
    omp_set_num_threads(before);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N * N * N));
}

BENCHMARK(BM_SaveSolution)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteBytesFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadSolution)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadBytesFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EvaluatorOverVoxels)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RangeOverVoxels)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
