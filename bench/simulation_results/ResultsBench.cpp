// A 256³ grid with a 6-component float field (a stress-like smooth field) and the ghost-type
// array, written as a VTI file raw and zlib-compressed (blocks compressed on 1 and 8 threads),
// against the memory floor (one memcpy of the same bytes) and zlib's compress of the same bytes
// in one call on one thread. Bytes processed are the arrays' bytes; the file goes to the system's
// temporary folder and is removed.
#include "quenta/fcm/vtk_files.h"
#include "quenta/zlib/zlib_compressor.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{

using namespace quenta::fcm;

constexpr std::uint64_t N = 256;

// The input shared by the benchmarks: 256³ voxels with 24 bytes of stress and one ghost byte each,
// so 384 MiB and 16 MiB. The six components of a voxel lie next to each other.
struct Field
{
    std::vector<float> stress;
    std::vector<unsigned char> ghosts;

    Field() : stress(N * N * N * 6), ghosts(N * N * N)
    {
#pragma omp parallel for schedule(static)
        // Each k owns a separate slab of both arrays, so the threads write without locks.
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(N); ++k)
            for (std::uint64_t j = 0; j < N; ++j)
                for (std::uint64_t i = 0; i < N; ++i)
                {
                    // i runs fastest: voxel (1, 2, 3) has the index 1 + 256 * (2 + 256 * 3) =
                    // 197121.
                    const std::uint64_t flat = i + N * (j + N * static_cast<std::uint64_t>(k));
                    const double x = i / double(N), y = j / double(N), z = k / double(N);
                    for (std::uint64_t c = 0; c < 6; ++c)
                        stress[6 * flat + c] =
                            static_cast<float>(std::sin(3 * x + c) * std::cos(2 * y - z) * 1e6);
                    // r is a squared distance, so the zeros fill a ball of radius 0.447 (the root
                    // of 0.2) about the centre, which lies wholly inside the unit cube.
                    const double r = (x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5) + (z - 0.5) * (z - 0.5);
                    ghosts[flat] = r < 0.2 ? 0 : 32;
                }
    }

    std::uint64_t bytes() const
    {
        return stress.size() * sizeof(float) + ghosts.size();
    }

    // The arrays are handed over as spans on the members, so the Field must outlive their use; the
    // static in field() sees to that.
    std::vector<VtkDataArray> arrays() const
    {
        return {VtkDataArray("stress", 6, std::span<const float>(stress)),
                VtkDataArray("vtkGhostType", 1, std::span<const unsigned char>(ghosts))};
    }
};

const Field& field()
{
    // Filled at the first call. The benchmarks call field() before their timed loop, so the
    // filling is not measured.
    static const Field f;
    return f;
}

std::filesystem::path output()
{
    // The process id keeps runs at the same time from writing to one file.
    return std::filesystem::temp_directory_path() / ("bench_results_" + std::to_string(::getpid()) + ".vti");
}

void BM_WriteVti(benchmark::State& state)
{
    const Field& f = field();
    const bool compressed = state.range(0) != 0;
    // Set after field(), so this count applies to the writing and not to the first fill. It stays
    // in force after the benchmark returns.
    omp_set_num_threads(static_cast<int>(state.range(1)));
    const GridGeometry<3> grid({0, 0, 0}, {1, 1, 1}, {N, N, N});
    std::uint64_t file_size = 0;
    for (auto _ : state)
    {
        // The writer is made anew in each iteration, and its construction is timed.
        auto writer = compressed ? make_zlib_binary_appended_writer(Compressor(quenta::zlib::Zlib()))
                                 : make_binary_appended_writer();
        write_vtk_image(output(), grid, f.arrays(), *writer);
        file_size = std::filesystem::file_size(output());
    }
    std::filesystem::remove(output());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes()));
    state.counters["file_MiB"] = static_cast<double>(file_size) / (1 << 20);
}

void BM_MemcpyFloor(benchmark::State& state)
{
    const Field& f = field();
    // The vector zeroes its memory here, so the first touch of the pages falls outside the timing.
    std::vector<char> target(f.bytes());
    for (auto _ : state)
    {
        std::memcpy(target.data(), f.stress.data(), f.stress.size() * sizeof(float));
        std::memcpy(target.data() + f.stress.size() * sizeof(float), f.ghosts.data(), f.ghosts.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes()));
}

void BM_ZlibCompressOneThread(benchmark::State& state)
{
    const Field& f = field();
    std::vector<Bytef> target(compressBound(f.stress.size() * sizeof(float)));
    std::vector<Bytef> ghosts(compressBound(f.ghosts.size()));
    std::uint64_t size = 0;
    for (auto _ : state)
    {
        // compress takes the buffer's capacity in length and returns the compressed size there, so
        // both must be set again before each pass. compressBound made the buffers large enough for
        // the worst case.
        uLongf length = target.size(), ghost_length = ghosts.size();
        compress(target.data(), &length, reinterpret_cast<const Bytef*>(f.stress.data()),
                 f.stress.size() * sizeof(float));
        compress(ghosts.data(), &ghost_length, f.ghosts.data(), f.ghosts.size());
        size = length + ghost_length;
    }
    // Counts the uncompressed bytes, as the other benchmarks do, so the rates can be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes()));
    state.counters["compressed_MiB"] = static_cast<double>(size) / (1 << 20);
}

BENCHMARK(BM_WriteVti)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCompressOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
