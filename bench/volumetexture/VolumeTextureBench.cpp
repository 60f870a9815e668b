// Building the volume texture of a 512^3 field with a surface (a sphere shell of radius 240
// and wall 8 voxels), compressed and dense, at 8, 5 and 4 bits, on one thread and on eight,
// against the memory-stream floor: the same voxels read once from a dense 16-bit array into a
// dense 8-bit one. The counters give the bytes of texture and map.

#include "Concurrency/ThreadPool.h"
#include "DensityField/FieldAccessors.h"
#include "VolumeTexture/3DTexture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using Kv::C3DTexture;
using Kv::CDensityField;

namespace
{
constexpr int n512 = 512;

unsigned short tShell(int x, int y, int z)
{
    const double c = 255.5, r = 240, w = 8;
    const double d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
    const double f = std::clamp(0.5 + (0.5 * w - std::abs(d - r)) / 2.0, 0.0, 1.0);
    return static_cast<unsigned short>(std::lround(f * 65535));
}

struct SData
{
    std::shared_ptr<CDensityField> poField;
    std::vector<unsigned short> atDense;
};

const SData& oData()
{
    static const SData o = []
    {
        SData d;
        d.poField = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {n512, n512, n512}),
                                                    Kv::CVoxelSize(1.0f));
        d.atDense.resize(size_t(n512) * n512 * n512);
        {
            CDensityField::CWriteAccessor oWrite(*d.poField);
            for (int z = 0; z < n512; ++z)
                for (int y = 0; y < n512; ++y)
                {
                    unsigned short* at = d.atDense.data() + (size_t(z) * n512 + y) * n512;
                    for (int x = 0; x < n512; ++x)
                        at[x] = tShell(x, y, z);
                    oWrite.bSetRow({0, y, z}, n512, at);
                }
        }
        d.poField->Simplify(nullptr, false);
        return d;
    }();
    return o;
}

// Arguments: 1 compressed or 0 dense, bits, threads.
void BuildTexture(benchmark::State& oState)
{
    const SData& o = oData();
    const bool bCompressed = oState.range(0) != 0;
    const uint32_t nBits = uint32_t(oState.range(1));
    const int nThreads = int(oState.range(2));
    YThreadPool::poGlobal()->SetThreadCount(8);
    uint64_t lnTexture = 0, lnMap = 0;
    for (auto _ : oState)
    {
        C3DTexture t;
        t.m_poDensityField = o.poField;
        t.m_bMultiThreaded = nThreads > 1;
        t.m_eForcedDensityConfig = bCompressed ? 0 : C3DTexture::nDenseConfig;
        t.m_iState = 1;
        if (!t.bBuild(2048, nBits, 0, 0))
        {
            oState.SkipWithError("build failed");
            return;
        }
        lnTexture = t.m_lnDensityBytes;
        lnMap = t.m_nDensityMapCount * 4;
        benchmark::DoNotOptimize(t.m_pbDensityTexels);
    }
    oState.counters["texture_bytes"] = double(lnTexture);
    oState.counters["map_bytes"] = double(lnMap);
    oState.SetBytesProcessed(int64_t(oState.iterations()) * n512 * n512 * n512 * 2);
}

// The floor: every voxel read once and its high byte written to a dense 8-bit array.
void DenseFloor(benchmark::State& oState)
{
    const SData& o = oData();
    const int nThreads = int(oState.range(0));
    std::vector<uint8_t> ab(size_t(n512) * n512 * n512);
    for (auto _ : oState)
    {
        std::vector<std::thread> aThreads;
        for (int t = 0; t < nThreads; ++t)
            aThreads.emplace_back(
                [&, t]
                {
                    const size_t n0 = ab.size() * t / nThreads, n1 = ab.size() * (t + 1) / nThreads;
                    const unsigned short* pt = o.atDense.data();
                    for (size_t i = n0; i < n1; ++i)
                        ab[i] = uint8_t(pt[i] >> 8);
                });
        for (auto& oThread : aThreads)
            oThread.join();
        benchmark::DoNotOptimize(ab.data());
    }
    oState.counters["texture_bytes"] = double(ab.size());
    oState.SetBytesProcessed(int64_t(oState.iterations()) * n512 * n512 * n512 * 2);
}
} // namespace

BENCHMARK(BuildTexture)
    ->ArgNames({"compressed", "bits", "threads"})
    ->Args({1, 8, 1})
    ->Args({1, 8, 8})
    ->Args({0, 8, 1})
    ->Args({0, 8, 8})
    ->Args({1, 5, 8})
    ->Args({1, 4, 8})
    ->Args({0, 5, 8})
    ->Args({0, 4, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DenseFloor)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
