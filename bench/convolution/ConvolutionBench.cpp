// Smoothen of the voxelized bunny (longest side 256 and 512 voxels) at sigma 1.5 voxels (the
// integer kernel) and 4 voxels (five box passes), on 8 pool workers and on 2 (the pool's
// least; run under taskset -c 0 for the one-core figure), against the memory floor: three
// passes that read and write the bytes of the 32-bit accumulation field, timed as plain
// copies of those bytes on the pool. VdbGaussian.cpp runs OpenVDB's Gaussian filter of the
// same width on the same voxels.

#include "ConvolutionBunny.h"

#include "Concurrency/ThreadPool.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Modelling/Smoothen.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Voxelization/SolidVoxelization.h"

#include <QDir>
#include <QFile>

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
    static std::map<int, std::shared_ptr<Kv::CDensityField>> s_mapFields;
    auto& po = s_mapFields[nLongestSide];
    if (po)
        return po;
    QFile oFile(
        QDir::cleanPath(QStringLiteral(PLEXA_BENCH_DATA_DIR "/../../tests/data/mesh/bunny-closed.stl")));
    if (!oFile.open(QIODevice::ReadOnly))
        std::abort();
    auto poMesh = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
    if (!poMesh)
        std::abort();
    std::vector<float> aVertices;
    float afMin[3] = {1e30f, 1e30f, 1e30f}, afMax[3] = {-1e30f, -1e30f, -1e30f};
    for (const auto& v : poMesh->aVertices)
        for (int k = 0; k < 3; ++k)
        {
            const float f = v.vecPosition[k] * 1000.0f;
            aVertices.push_back(f);
            afMin[k] = std::min(afMin[k], f);
            afMax[k] = std::max(afMax[k], f);
        }
    const float fLongest = std::max({afMax[0] - afMin[0], afMax[1] - afMin[1], afMax[2] - afMin[2]});
    auto poSolid =
        std::make_shared<Kv::CSolid>(uint32_t(aVertices.size() / 3), uint32_t(aVertices.size() / 9));
    poSolid->aVertices = aVertices;
    poSolid->aTriangles.resize(aVertices.size() / 3);
    for (uint32_t i = 0; i < poSolid->aTriangles.size(); ++i)
        poSolid->aTriangles[i] = i;
    poSolid->CalculateMassProperties();
    Kv::SSolidPlacement oPlace;
    oPlace.oVoxelSize = Kv::CVoxelSize(float(nLongestSide) / fLongest);
    po = Kv::oVoxelizeSolidPlaced(poSolid, oPlace, nullptr, nullptr, 0);
    if (!po)
        std::abort();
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
    const double dBlocks = double(o.poShaper->m_poAccumulator->m_poAllocator->nUsedBlocks());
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
    const size_t nBytes = size_t(o.poShaper->m_poAccumulator->m_poAllocator->nUsedBlocks()) * 16384;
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
