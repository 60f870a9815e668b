// Pattern generation on the closed scanned bunny (millimetres) voxelized by the engine: the
// fast and the accurate implicit pattern generators (gyroid walls) on the bunny at 256 voxels
// along its longest side, at the thread count of the argument (one thread: the run starts on
// a pool worker, where nested work stays on that thread). Against the floor: the same
// density function evaluated once per voxel that holds material (the accurate generator's
// density costs seven evaluations of its function) into a dense buffer, on 8 threads.
// Also the periodic pattern filter with a gyroid on the bunny at 512 voxels, at 8 threads
// and 1, against the gyroid pattern evaluated once per voxel holding material into a dense
// buffer on 8 threads. Counters: material voxels per second.

#include "BenchBunny.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/Operand.h"
#include "Mesh/MeshIOData.h"
#include "PatternFilterCall.h"
#include "Patterns/ImplicitPattern.h"
#include "Patterns/ImplicitPatternAccurate.h"
#include "Patterns/PeriodicPattern.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Voxelization/SolidVoxelization.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{

using Kv::ImplicitPatternCommon::ETPMSPattern;

// The bunny voxelized with its longest side at n voxels; empty when it cannot be read.
std::shared_ptr<Kv::CDensityInstance> poBunny(int n)
{
    static std::map<int, std::shared_ptr<Kv::CDensityInstance>> s_map;
    auto& po = s_map[n];
    if (!po)
        po = std::make_shared<Kv::CDensityInstance>(BenchBunny::poBunnyField(n), nullptr);
    return po;
}

// The generators' settings: gyroid cells a tenth of the bunny's size, walls a tenth of that.
template <class T> void Configure(T& o, const Kv::CDensityField& oField)
{
    const TYAxisAlignedBox<float> oBox = oField.oBoundingBoxInUnits();
    const TY3Vector<float> v = oBox.vecSize();
    const float fCell = std::max({v.x, v.y, v.z}) / 10;
    o.AddTPMS(ETPMSPattern::Gyroid);
    o.SetCellSize({fCell, fCell, fCell});
    o.SetWallThickness(fCell / 10);
}

uint64_t nMaterialVoxels(const Kv::CDensityField& oField)
{
    uint64_t n = 0;
    Kv::CDensityField::CReadAccessor oRead(oField);
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    std::vector<unsigned short> at(size_t(oBox.vecMax.x - oBox.vecMin.x));
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
        {
            oRead.GetRow({oBox.vecMin.x, y, z}, int(at.size()), at.data());
            n += uint64_t(std::count_if(at.begin(), at.end(), [](unsigned short t) { return t != 0; }));
        }
    return n;
}

// Runs fn on the engine with the benchmark's thread count.
template <typename F> void RunWithThreads(unsigned nThreads, const F& fn)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    if (nThreads > 1)
    {
        poPool->SetThreadCount(nThreads);
        fn();
        return;
    }
    poPool->AddWork(fn);
    poPool->WaitForWork(false);
}

void Report(benchmark::State& oState, uint64_t nVoxels)
{
    oState.counters["voxels"] = double(nVoxels);
    oState.counters["voxels/s"] =
        benchmark::Counter(double(nVoxels) * double(oState.iterations()), benchmark::Counter::kIsRate);
}

template <class T> void BM_Generator(benchmark::State& oState)
{
    const auto poInstance = poBunny(256);
    if (!poInstance)
        return oState.SkipWithError("bunny-closed.stl not readable or not voxelized");
    T o(poInstance);
    Configure(o, *poInstance->poField());
    for (auto _ : oState)
        RunWithThreads(unsigned(oState.range(0)),
                       [&]
                       {
                           auto po = o.oGenerateDensityField();
                           benchmark::DoNotOptimize(po.get());
                       });
    static const uint64_t s_n = nMaterialVoxels(*poInstance->poField());
    Report(oState, s_n);
}

// The floor: the generator's density at every voxel holding material, grain by grain on 8
// threads, into a dense buffer over the bounding box.
template <class T> void BM_Floor(benchmark::State& oState)
{
    const auto poInstance = poBunny(256);
    if (!poInstance)
        return oState.SkipWithError("bunny-closed.stl not readable or not voxelized");
    T o(poInstance);
    Configure(o, *poInstance->poField());
    if constexpr (std::is_same_v<T, Kv::CImplicitPatternAccurate>)
        o.bPrepareForEvaluation();
    else
        o.Prepare();
    const Kv::CDensityField& oField = *poInstance->poField();
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    const int nX = oBox.vecMax.x - oBox.vecMin.x, nY = oBox.vecMax.y - oBox.vecMin.y,
              nZ = oBox.vecMax.z - oBox.vecMin.z;
    std::vector<unsigned short> atDense(size_t(nX) * nY * nZ);
    const float s = oField.oVoxelSize().m_fVoxelSize;
    YThreadPool* poPool = YThreadPool::poGlobal();
    poPool->SetThreadCount(8);
    for (auto _ : oState)
    {
        poPool->AddWorkBatch(oBox.vecMin.z, nZ,
                             [&](int z0, int n, int)
                             {
                                 Kv::CDensityField::CReadAccessor oRead(oField);
                                 std::vector<unsigned short> atRow(static_cast<size_t>(nX));
                                 for (int z = z0; z < z0 + n; ++z)
                                     for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
                                     {
                                         oRead.GetRow({oBox.vecMin.x, y, z}, nX, atRow.data());
                                         unsigned short* ptOut =
                                             atDense.data() +
                                             size_t(nX) * (size_t(y - oBox.vecMin.y) +
                                                           size_t(nY) * size_t(z - oBox.vecMin.z));
                                         for (int i = 0; i < nX; ++i)
                                             if (atRow[size_t(i)] != 0)
                                                 ptOut[i] = o.tEvaluate((oBox.vecMin.x + i + 0.5f) * s,
                                                                        (y + 0.5f) * s, (z + 0.5f) * s);
                                     }
                             });
        poPool->WaitForWork(false);
        benchmark::DoNotOptimize(atDense.data());
    }
    static const uint64_t s_n = nMaterialVoxels(oField);
    Report(oState, s_n);
}

// The gyroid of the filter: cells a tenth of the bunny, walls a tenth of a cell.
QString strGyroid(const Kv::CDensityField& oField)
{
    const TY3Vector<float> v = oField.oBoundingBoxInUnits().vecSize();
    const float fCell = std::max({v.x, v.y, v.z}) / 10;
    return QStringLiteral("pattern(Gyroid, %1, %2, 0)").arg(double(fCell)).arg(double(fCell / 10));
}

void BM_PeriodicPatternGyroid(benchmark::State& oState)
{
    const auto poInstance = poBunny(512);
    if (!poInstance)
        return oState.SkipWithError("bunny-closed.stl not readable or not voxelized");
    for (auto _ : oState)
    {
        oState.PauseTiming();
        PatternBench::SPatternFilterCall oCall(poInstance, strGyroid(*poInstance->poField()));
        oState.ResumeTiming();
        RunWithThreads(unsigned(oState.range(0)), [&] { benchmark::DoNotOptimize(oCall.bRun()); });
    }
    static const uint64_t s_n = nMaterialVoxels(*poInstance->poField());
    Report(oState, s_n);
}

void BM_PeriodicPatternGyroidFloor(benchmark::State& oState)
{
    const auto poInstance = poBunny(512);
    if (!poInstance)
        return oState.SkipWithError("bunny-closed.stl not readable or not voxelized");
    const Kv::CDensityField& oField = *poInstance->poField();
    const auto poPattern = Kv::IPattern::poFromPatternText(
        std::make_shared<YVariable>("pat", strGyroid(oField)), poInstance->poField(), nullptr, "Bench");
    if (!poPattern)
        return oState.SkipWithError("no gyroid");
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    const int nX = oBox.vecMax.x - oBox.vecMin.x, nY = oBox.vecMax.y - oBox.vecMin.y,
              nZ = oBox.vecMax.z - oBox.vecMin.z;
    std::vector<unsigned short> atDense(size_t(nX) * nY * nZ);
    const float s = oField.oVoxelSize().m_fVoxelSize;
    const float afModulation[4] = {0, 0, 0, 0};
    YThreadPool* poPool = YThreadPool::poGlobal();
    poPool->SetThreadCount(8);
    for (auto _ : oState)
    {
        poPool->AddWorkBatch(
            oBox.vecMin.z, nZ,
            [&](int z0, int n, int)
            {
                Kv::CDensityField::CReadAccessor oRead(oField);
                std::vector<unsigned short> atRow(static_cast<size_t>(nX));
                for (int z = z0; z < z0 + n; ++z)
                    for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
                    {
                        oRead.GetRow({oBox.vecMin.x, y, z}, nX, atRow.data());
                        unsigned short* ptOut =
                            atDense.data() +
                            size_t(nX) * (size_t(y - oBox.vecMin.y) + size_t(nY) * size_t(z - oBox.vecMin.z));
                        for (int i = 0; i < nX; ++i)
                            if (atRow[size_t(i)] != 0)
                                ptOut[i] = std::min(
                                    atRow[size_t(i)],
                                    Kv::CPeriodicPattern::tPatternDensity(poPattern->fEvaluate(
                                        {(oBox.vecMin.x + i + 0.5f) * s, (y + 0.5f) * s, (z + 0.5f) * s},
                                        afModulation)));
                    }
            });
        poPool->WaitForWork(false);
        benchmark::DoNotOptimize(atDense.data());
    }
    static const uint64_t s_n = nMaterialVoxels(oField);
    Report(oState, s_n);
}

void BM_ImplicitPattern(benchmark::State& oState)
{
    BM_Generator<Kv::CImplicitPattern>(oState);
}
void BM_ImplicitPatternFloor(benchmark::State& oState)
{
    BM_Floor<Kv::CImplicitPattern>(oState);
}
void BM_ImplicitPatternAccurate(benchmark::State& oState)
{
    BM_Generator<Kv::CImplicitPatternAccurate>(oState);
}
void BM_ImplicitPatternAccurateFloor(benchmark::State& oState)
{
    BM_Floor<Kv::CImplicitPatternAccurate>(oState);
}

BENCHMARK(BM_PeriodicPatternGyroid)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeriodicPatternGyroidFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImplicitPattern)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImplicitPatternFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImplicitPatternAccurate)
    ->Arg(8)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_ImplicitPatternAccurateFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
BENCHMARK_MAIN();
