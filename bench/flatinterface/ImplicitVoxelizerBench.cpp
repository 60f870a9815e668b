// The implicit voxelizer through the flat interface, as an app's runtime calls it: a gyroid
// sheet over a box of 256^3 voxels (and one of 40^3), its signed distance answered by a
// native callback that pulls positions (ImplicitVoxelizer_nGetWork) and pushes distances
// (ImplicitVoxelizer_Return) on the engine's threads, on 8 threads and on 1; against the
// engine's own fast pattern generator filling a solid block of the same box with the same
// gyroid. Counters: voxels of the box per second, distances answered per second and per run.

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Framework/RecipeProject.h"
#include "GeometryInstance/DensityInstance.h"
#include "Patterns/ImplicitPattern.h"
#include "Utilities/ImplicitVoxelizer.h"
#include "Utilities/VoxelSize.h"
#include "support/GridSeams.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>

extern "C" void DensityField__Dispose(void* pHandle);

namespace
{

constexpr int n256 = 256;
constexpr float fCellVoxels = 32;
constexpr float fWallVoxels = 4;
constexpr float fWallFactor = 0.70710677f; // the gyroid's, as the pattern generator takes it

std::atomic<uint64_t> s_nAnswered{0};
float s_fK = 0;
float s_fHalfWall = 0;

Kv::CVoxelSize oProjectVoxelSize()
{
    const Kv::IRecipeProject* po = Kv::IRecipeProject::poGlobal();
    return po ? po->oVoxelSize() : Kv::CVoxelSize(1.0f);
}

// The gyroid sheet's distance as the pattern generator estimates it.
void Answer(int iSlot)
{
    thread_local std::array<TY3Vector<float>, 4096> s_avec;
    thread_local std::array<float, 4096> s_af;
    for (;;)
    {
        const uint32_t n = ImplicitVoxelizer_nGetWork(iSlot, s_avec.data(), uint32_t(s_avec.size()));
        if (n == 0)
            return;
        for (uint32_t i = 0; i < n; ++i)
        {
            const TY3Vector<float>& p = s_avec[i];
            const float x = s_fK * p.x, y = s_fK * p.y, z = s_fK * p.z;
            const float g = std::sin(x) * std::cos(y) + std::sin(y) * std::cos(z) + std::cos(x) * std::sin(z);
            s_af[i] = std::fabs(g) / s_fK - s_fHalfWall;
        }
        s_nAnswered.fetch_add(n, std::memory_order_relaxed);
        ImplicitVoxelizer_Return(iSlot, s_af.data(), n);
    }
}

// Runs fn with the benchmark's thread count (one thread: the run starts on a pool worker,
// where nested work stays on that thread).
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

void Report(benchmark::State& oState, uint64_t nAnswered, int nEdge = n256)
{
    const double dVoxels = double(nEdge) * nEdge * nEdge;
    oState.counters["voxels/s"] =
        benchmark::Counter(dVoxels * double(oState.iterations()), benchmark::Counter::kIsRate);
    if (nAnswered > 0)
    {
        oState.counters["distances/s"] = benchmark::Counter(double(nAnswered), benchmark::Counter::kIsRate);
        oState.counters["distances"] = double(nAnswered) / double(oState.iterations());
    }
}

void BM_FlatVoxelize3D(benchmark::State& oState)
{
    const Kv::CVoxelSize oSize = oProjectVoxelSize();
    s_fK = float(2 * M_PI) / (fCellVoxels * oSize.m_fVoxelSize);
    s_fHalfWall = fWallFactor * fWallVoxels * oSize.m_fVoxelSize;
    void* hSize = VoxelSize_VoxelSize(oSize.m_fVoxelsPerUnit);
    const int nEdge = int(oState.range(1));
    const TYIntegerBox<int> oBox({0, 0, 0}, {nEdge, nEdge, nEdge});
    s_nAnswered = 0;
    for (auto _ : oState)
        RunWithThreads(unsigned(oState.range(0)),
                       [&]
                       {
                           void* hField = ImplicitVoxelizer_oVoxelize3D(&Answer, oBox, hSize);
                           benchmark::DoNotOptimize(hField);
                           DensityField__Dispose(hField);
                       });
    Report(oState, s_nAnswered.load(), nEdge);
    DensityField__Dispose(hSize);
}

void BM_PatternGenerator(benchmark::State& oState)
{
    const Kv::CVoxelSize oSize = oProjectVoxelSize();
    const TYIntegerBox<int> oBox({0, 0, 0}, {n256, n256, n256});
    auto poBlock = std::make_shared<Kv::CDensityField>(oBox, oSize);
    for (uint32_t i = 0; i < poBlock->nBricks(); ++i)
        GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*poBlock, i), 65535);
    auto poInstance = std::make_shared<Kv::CDensityInstance>(poBlock, nullptr);
    Kv::CImplicitPattern o(poInstance);
    o.AddTPMS(Kv::ImplicitPatternCommon::ETPMSPattern::Gyroid);
    const float fCell = fCellVoxels * oSize.m_fVoxelSize;
    o.SetCellSize({fCell, fCell, fCell});
    o.SetWallThickness(fWallVoxels * oSize.m_fVoxelSize);
    for (auto _ : oState)
        RunWithThreads(unsigned(oState.range(0)),
                       [&]
                       {
                           auto po = o.oGenerateDensityField();
                           benchmark::DoNotOptimize(po.get());
                       });
    Report(oState, 0);
}

} // namespace

// Arguments: threads, and the edge of the box (a small box inside one brick: only its voxels
// are evaluated).
BENCHMARK(BM_FlatVoxelize3D)
    ->Args({8, n256})
    ->Args({1, n256})
    ->Args({8, 40})
    ->Args({1, 40})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PatternGenerator)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
