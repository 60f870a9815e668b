// A sphere of 256³ voxels, 4³ voxels per element, degree 2 and three fields: the time of meshing
// and of numbering, and the peak memory each step adds (resident set high-water mark, reset
// before the step) against the bytes of the location map.
#include "quenta/fcm/matching_voxelizations.h"
#include "quenta/fcm/node_numbering.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace
{

using namespace quenta::fcm;

constexpr std::uint64_t N = 256;

// A field of /proc/self/status in KiB.
double status_kib(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind(key + ":", 0) == 0)
        {
            return std::stod(line.substr(key.size() + 1));
        }
    }
    return 0;
}

// Resets the high-water mark to the present resident set; returns the resident set.
double reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kib("VmRSS");
}

const MatchingVoxelizations& sphere()
{
    static const MatchingVoxelizations domains = []
    {
        const double r = N / 2.0;
        std::vector<bool> inside(N * N * N);
        std::uint64_t flat = 0;
        for (std::uint64_t k = 0; k < N; ++k)
            for (std::uint64_t j = 0; j < N; ++j)
                for (std::uint64_t i = 0; i < N; ++i)
                {
                    const double x = i + 0.5 - r, y = j + 0.5 - r, z = k + 0.5 - r;
                    inside[flat++] = x * x + y * y + z * z <= r * r;
                }
        const GridGeometry<3> grid({0, 0, 0}, {1, 1, 1}, {N, N, N});
        MatchingVoxelizations set(grid);
        set.add(std::make_unique<quenta::util::VoxelDomainData<3, bool>>(grid, std::move(inside)), "common",
                "sphere");
        return set;
    }();
    return domains;
}

void BM_MakeMeshAssembly(benchmark::State& state)
{
    const MatchingVoxelizations& domains = sphere();
    double peak = 0;
    std::uint64_t elements = 0;
    for (auto _ : state)
    {
        const double before = reset_peak();
        const MeshAssembly<3> assembly = make_mesh_assembly(domains, {N / 4, N / 4, N / 4}, {4, 4, 4});
        peak = status_kib("VmHWM") - before;
        elements = assembly.domain(0).sparsity().num_elements();
    }
    state.counters["elements"] = double(elements);
    state.counters["peak_MiB"] = peak / 1024;
}
BENCHMARK(BM_MakeMeshAssembly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MakeLocationMap(benchmark::State& state)
{
    const MeshAssembly<3> assembly = make_mesh_assembly(sphere(), {N / 4, N / 4, N / 4}, {4, 4, 4});
    double peak = 0;
    double map_bytes = 0;
    for (auto _ : state)
    {
        const double before = reset_peak();
        const LocationMap map = make_location_map(assembly, 2, 3);
        peak = status_kib("VmHWM") - before;
        map_bytes = double(map.end() - map.begin()) * sizeof(std::uint64_t);
    }
    state.counters["map_MiB"] = map_bytes / (1024 * 1024);
    state.counters["peak_MiB"] = peak / 1024;
}
BENCHMARK(BM_MakeLocationMap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
