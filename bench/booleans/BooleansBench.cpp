// Field booleans of two overlapping 512^3 solids against the memory floor: the same
// operation as a plain loop over two dense uint16 arrays of the same voxel count, on the
// engine's pool, checked against the machine's stream rate. Run under taskset -c 0 for
// the one-core figures.

#include "BenchShapes.h"
#include "support/GridSeams.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/ZSlice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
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

// Voxels of the grains that own a block in either operand: what a sparse boolean touches.
double dStoredVoxels()
{
    double d = 0;
    for (int i = 0; i < 2; ++i)
        d += double(poOperand(i)->poAllocator()->nUsedBlocks()) * Kv::CDensityField::nGrainVoxels;
    return d;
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
    oState.counters["stored_voxels/s"] =
        benchmark::Counter(dStoredVoxels(), benchmark::Counter::kIsIterationInvariantRate);
    oState.counters["pool_workers"] = YThreadPool::poGlobal()->nThreadCount();
}
BENCHMARK(BM_FieldBoolean)
    ->Arg(0)
    ->Arg(2)
    ->Arg(1)
    ->ArgNames({"op"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Simplify of the union's result, every grain's statistics stale.
void BM_FieldSimplify(benchmark::State& oState)
{
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto poA = std::make_shared<Kv::CDensityField>(*poOperand(0));
        for (uint32_t n = 0; n < poA->nBricks(); ++n)
        {
            Kv::CDensityField::CBrick& oBrick = GridSeams::SDensity::oBrick(*poA, n);
            if (!oBrick.bHasGrains())
                continue;
            GridSeams::SDensity::InvalidateStatistics(oBrick);
            for (uint32_t g = 0; g < Kv::CDensityField::nBrickGrains; ++g)
                GridSeams::SDensity::InvalidateStatistics(GridSeams::SDensity::oGrain(oBrick, g));
        }
        oState.ResumeTiming();
        poA->Simplify(nullptr, false);
        oState.PauseTiming();
        poA.reset();
        oState.ResumeTiming();
    }
    BenchShapes::SetVoxelsProcessed(oState);
}
BENCHMARK(BM_FieldSimplify)->Unit(benchmark::kMillisecond)->UseRealTime();

struct SDenseArrays
{
    std::vector<unsigned short> aA, aB;
    SDenseArrays()
    {
        using namespace BenchShapes;
        const size_t nVoxels = size_t(nEdge) * nEdge * nEdge;
        aA.resize(nVoxels);
        aB.resize(nVoxels);
        size_t i = 0;
        for (int z = 0; z < nEdge; ++z)
            for (int y = 0; y < nEdge; ++y)
                for (int x = 0; x < nEdge; ++x, ++i)
                {
                    aA[i] = tDensity(0, x, y, z);
                    aB[i] = tDensity(1, x, y, z);
                }
    }
};

SDenseArrays& oDense()
{
    static SDenseArrays s_o;
    return s_o;
}

// The plain loops, over arrays that do not alias, so that they vectorise.
void Combine(int iOp, unsigned short* __restrict a, const unsigned short* __restrict b, size_t n)
{
    if (iOp == 0)
        for (size_t i = 0; i < n; ++i)
            a[i] = std::max(a[i], b[i]);
    else if (iOp == 2)
        for (size_t i = 0; i < n; ++i)
            a[i] = std::min(a[i], b[i]);
    else
        for (size_t i = 0; i < n; ++i)
            a[i] = std::min<unsigned short>(a[i], static_cast<unsigned short>(65535 - b[i]));
}

// Runs fnRange(first, count) over [0, n) split into chunks: on the engine's pool, or on the
// calling thread alone.
template <class F> void ForRanges(bool bPool, size_t n, const F& fnRange)
{
    if (!bPool)
        return fnRange(size_t(0), n);
    YThreadPool* poPool = YThreadPool::poGlobal();
    constexpr size_t nChunk = size_t(1) << 20;
    const int nChunks = int((n + nChunk - 1) / nChunk);
    poPool->AddWorkBatch(0, nChunks,
                         [&](int iFirst, int nCount, int)
                         {
                             const size_t nBegin = size_t(iFirst) * nChunk;
                             fnRange(nBegin, std::min(n, size_t(iFirst + nCount) * nChunk) - nBegin);
                         });
    poPool->WaitForWork(false);
}

// The machine's stream rate: bytes per second of the same traffic (two arrays read, one
// written) as a plain copy-and-add, measured once on the same threads.
double dStreamBytesPerSecond(bool bPool)
{
    SDenseArrays& o = oDense();
    std::vector<unsigned short> aC(o.aA.size());
    double dBest = 0;
    for (int k = 0; k < 5; ++k)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ForRanges(bPool, aC.size(),
                  [&](size_t nBegin, size_t nCount)
                  {
                      unsigned short* __restrict c = aC.data() + nBegin;
                      const unsigned short* __restrict a = o.aA.data() + nBegin;
                      const unsigned short* __restrict b = o.aB.data() + nBegin;
                      for (size_t i = 0; i < nCount; ++i)
                          c[i] = static_cast<unsigned short>(a[i] + b[i]);
                  });
        const double d = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        dBest = std::max(dBest, 3.0 * 2 * double(aC.size()) / d);
    }
    return dBest;
}

// Every voxel of both arrays read, every voxel of the first written.
void BM_DenseLoop(benchmark::State& oState)
{
    SDenseArrays& o = oDense();
    const int iOp = int(oState.range(0));
    const bool bPool = oState.range(1) == 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : oState)
    {
        ForRanges(bPool, o.aA.size(),
                  [&](size_t nBegin, size_t nCount)
                  { Combine(iOp, o.aA.data() + nBegin, o.aB.data() + nBegin, nCount); });
        benchmark::ClobberMemory();
    }
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    BenchShapes::SetVoxelsProcessed(oState);
    const double dBytes = 3.0 * 2 * double(o.aA.size()) * double(oState.iterations());
    const double dStream = dStreamBytesPerSecond(bPool);
    oState.counters["GB/s"] = dBytes / dSeconds / 1e9;
    oState.counters["stream_GB/s"] = dStream / 1e9;
    // 1 at the stream rate: the loop is as fast as memory lets it be.
    oState.counters["of_stream"] = dBytes / dSeconds / dStream;
}
BENCHMARK(BM_DenseLoop)
    ->ArgsProduct({{0, 2, 1}, {1, 0}})
    ->ArgNames({"op", "single"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
