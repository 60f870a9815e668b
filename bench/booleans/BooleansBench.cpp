// Field booleans of two overlapping 512^3 solids against the memory floor: the same
// operation as a plain loop over two dense uint16 arrays of the same voxel count.

#include "BenchShapes.h"

#include "DensityField/ZSlice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace
{

const Kv::CVoxelSize& oVoxelSize()
{
    static const Kv::CVoxelSize s_o(10.0f);
    return s_o;
}

std::shared_ptr<Kv::CDensityField> poSphereField(int iSphere)
{
    using namespace BenchShapes;
    auto po = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {nEdge, nEdge, nEdge}),
                                                  oVoxelSize());
    Kv::CDensityField::CZSlice oSlice(TYIntegerRect<int>({0, 0}, {nEdge, nEdge}), oVoxelSize());
    oSlice.Fill(0);
    for (int z = 0; z < nEdge; ++z)
    {
        for (int y = 0; y < nEdge; ++y)
            for (int x = 0; x < nEdge; ++x)
                oSlice.ptRow(y)[x] = tDensity(iSphere, x, y, z);
        oSlice.InvalidateStatistics();
        po->bSetSlice(z, oSlice);
    }
    po->Simplify(nullptr, false);
    return po;
}

const std::shared_ptr<Kv::CDensityField>& poOperand(int i)
{
    static const std::shared_ptr<Kv::CDensityField> s_apo[2] = {poSphereField(0), poSphereField(1)};
    return s_apo[i];
}

void BM_FieldBoolean(benchmark::State& oState)
{
    const auto eOp = Kv::EBooleanOp(oState.range(0));
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto poA = std::make_shared<Kv::CDensityField>(*poOperand(0));
        oState.ResumeTiming();
        const bool bOk = poA->bBooleanOperation(poOperand(1), eOp, false);
        benchmark::DoNotOptimize(bOk);
        oState.PauseTiming();
        poA.reset();
        oState.ResumeTiming();
    }
    BenchShapes::SetVoxelsProcessed(oState);
}
BENCHMARK(BM_FieldBoolean)
    ->Arg(0)
    ->Arg(2)
    ->Arg(1)
    ->ArgNames({"op"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The plain loop: every voxel of both arrays read, every voxel of the first written.
void BM_DenseLoop(benchmark::State& oState)
{
    using namespace BenchShapes;
    static std::vector<uint16_t> s_aA, s_aB;
    const size_t nVoxels = size_t(nEdge) * nEdge * nEdge;
    if (s_aA.empty())
    {
        s_aA.resize(nVoxels);
        s_aB.resize(nVoxels);
        size_t i = 0;
        for (int z = 0; z < nEdge; ++z)
            for (int y = 0; y < nEdge; ++y)
                for (int x = 0; x < nEdge; ++x, ++i)
                {
                    s_aA[i] = tDensity(0, x, y, z);
                    s_aB[i] = tDensity(1, x, y, z);
                }
    }
    const int iOp = int(oState.range(0));
    // One thread reads as one core can; all hardware threads together reach the memory floor.
    const size_t nThreads = oState.range(1) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    auto Combine = [&](size_t nBegin, size_t nEnd)
    {
        uint16_t* a = s_aA.data();
        const uint16_t* b = s_aB.data();
        if (iOp == 0)
            for (size_t i = nBegin; i < nEnd; ++i)
                a[i] = std::max(a[i], b[i]);
        else if (iOp == 2)
            for (size_t i = nBegin; i < nEnd; ++i)
                a[i] = std::min(a[i], b[i]);
        else
            for (size_t i = nBegin; i < nEnd; ++i)
                a[i] = std::min<uint16_t>(a[i], uint16_t(65535 - b[i]));
    };
    for (auto _ : oState)
    {
        std::vector<std::thread> aThreads;
        const size_t nChunk = (nVoxels + nThreads - 1) / nThreads;
        for (size_t t = 1; t < nThreads; ++t)
            aThreads.emplace_back(Combine, std::min(nVoxels, t * nChunk), std::min(nVoxels, (t + 1) * nChunk));
        Combine(0, std::min(nVoxels, nChunk));
        for (std::thread& o : aThreads)
            o.join();
        benchmark::ClobberMemory();
    }
    BenchShapes::SetVoxelsProcessed(oState);
}
BENCHMARK(BM_DenseLoop)
    ->ArgsProduct({{0, 2, 1}, {1, 0}})
    ->ArgNames({"op", "single"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
