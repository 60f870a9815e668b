// Smoothen of the voxelized bunny (longest side 256 and 512 voxels) at sigma 1.5 voxels (the
// integer kernel) and 4 voxels (five box passes), on 8 pool workers and on 2 (the pool's
// least; run under taskset -c 0 for the one-core figure), against the memory floor: three
// passes that read and write the bytes of the 32-bit accumulation field, timed as plain
// copies of those bytes on the pool. VdbGaussian.cpp runs OpenVDB's Gaussian filter of the
// same width on the same voxels.

#include "ConvolutionBunny.h"

#include "BenchBunny.h"

#include "Concurrency/ThreadPool.h"
#include "Modelling/Smoothen.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace ConvolutionBench
{

std::shared_ptr<Kv::CDensityField> poBunnyField(int nLongestSide)
{
    auto po = BenchBunny::poBunnyField(nLongestSide);
    // The margin the blurs need, once, outside the timing.
    po->EnsureGutter(TY3IntVector<int>(16, 16, 16));
    return po;
}

} // namespace ConvolutionBench

namespace
{

// A Smoothen whose input and filter are set outside the timing.
struct SRun
{
    std::shared_ptr<Kv::CSmoothen> poShaper = std::make_shared<Kv::CSmoothen>();
    std::shared_ptr<Kv::CDensityField> poField;
};

SRun oPrepare(int nSide, double dSigmaVoxels)
{
    SRun o;
    o.poField = ConvolutionBench::poBunnyField(nSide);
    o.poShaper->m_poSource = o.poField;
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>(
        "fRadius", dSigmaVoxels / double(o.poField->oVoxelSize().m_fVoxelsPerUnit)));
    if (!o.poShaper->bInitialize(oCall, nullptr))
        std::abort();
    return o;
}

void SetWorkers(benchmark::State& oState)
{
    YThreadPool::poGlobal()->SetThreadCount(unsigned(oState.range(2)));
}

void BM_SmoothenBunny(benchmark::State& oState)
{
    SetWorkers(oState);
    SRun o = oPrepare(int(oState.range(0)), double(oState.range(1)) / 10.0);
    for (auto _ : oState)
    {
        auto poResult =
            std::make_shared<Kv::CDensityField>(o.poField->oDataWindow(), o.poField->oVoxelSize());
        if (!o.poShaper->bConvolve(o.poField, poResult, nullptr))
            oState.SkipWithError("convolution failed");
        benchmark::DoNotOptimize(poResult.get());
        oState.PauseTiming();
        o.poShaper->m_poResult.reset();
        poResult.reset();
        oState.ResumeTiming();
    }
    const double dBlocks = double(o.poShaper->m_poAccumulator->poAllocator()->nUsedBlocks());
    oState.counters["accumulation_MB"] = dBlocks * 16384.0 / 1e6;
    oState.counters["pool_workers"] = YThreadPool::poGlobal()->nThreadCount();
}

// Three passes over the accumulation field's bytes (read and write), as block copies.
void BM_AccumulationFloor(benchmark::State& oState)
{
    SetWorkers(oState);
    SRun o = oPrepare(int(oState.range(0)), double(oState.range(1)) / 10.0);
    auto poResult = std::make_shared<Kv::CDensityField>(o.poField->oDataWindow(), o.poField->oVoxelSize());
    o.poShaper->bConvolve(o.poField, poResult, nullptr);
    const size_t nBytes = size_t(o.poShaper->m_poAccumulator->poAllocator()->nUsedBlocks()) * 16384;
    std::vector<char> aFrom(nBytes, 1), aTo(nBytes, 0);
    YThreadPool* poPool = YThreadPool::poGlobal();
    const int nChunks = int(std::max<size_t>(1, nBytes >> 20));
    for (auto _ : oState)
    {
        for (int nPass = 0; nPass < 3; ++nPass)
        {
            poPool->AddWorkBatch(0, nChunks,
                                 [&](int iFirst, int n, int)
                                 {
                                     const size_t a = nBytes * size_t(iFirst) / size_t(nChunks);
                                     const size_t b = nBytes * size_t(iFirst + n) / size_t(nChunks);
                                     std::memcpy(aTo.data() + a, aFrom.data() + a, b - a);
                                 });
            poPool->WaitForWork(false);
        }
        benchmark::DoNotOptimize(aTo.data());
    }
    oState.counters["accumulation_MB"] = double(nBytes) / 1e6;
}

// Arguments: longest side, sigma x 10, pool workers.
void Arguments(benchmark::internal::Benchmark* po)
{
    for (int nSide : {256, 512})
        for (int nSigma : {15, 40})
            for (int nWorkers : {8, 2})
                po->Args({nSide, nSigma, nWorkers});
}

BENCHMARK(BM_SmoothenBunny)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AccumulationFloor)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
