// Flood fill of a 512^3 field holding a closed spherical shell (outside reached, cavity
// not), on 8 pool threads and on 1, against two floors: a plain read of the field's stored
// voxels (every value of its grain blocks, one per constant grain) on as many threads, and
// one dense pass on every hardware thread that reads 512^3 16-bit values and writes 512^3
// mask bytes. Also the cavity filter on the same field, and reading a mask back voxel by
// voxel or by rows. Rates count the field's 512^3 voxels.

#include "BenchPool.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/FloodFill.h"
#include "DensityField/ZSlice.h"
#include "Modelling/FillCavities.h"
#include "support/OutsideFillLogic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr int nEdge = 512;
constexpr uint64_t nVoxels = uint64_t(nEdge) * nEdge * nEdge;
constexpr unsigned char tOutside = support::tOutsideMark;

// Density of a shell between radii 150 and 200 about the field's centre, ramped across
// both surfaces.
unsigned short tShell(int x, int y, int z)
{
    const double c = nEdge / 2.0;
    const double d = std::sqrt((x + 0.5 - c) * (x + 0.5 - c) + (y + 0.5 - c) * (y + 0.5 - c) +
                               (z + 0.5 - c) * (z + 0.5 - c));
    const double v = std::min(0.5 + (200.0 - d) / 2.0, 0.5 + (d - 150.0) / 2.0);
    return static_cast<unsigned short>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

std::shared_ptr<Kv::CDensityField> poShellField()
{
    static std::shared_ptr<Kv::CDensityField> s_po;
    if (s_po)
        return s_po;
    s_po = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {nEdge, nEdge, nEdge}),
                                               Kv::CVoxelSize(1.0f));
    s_po->Clear(0);
    std::shared_ptr<Kv::CDensityField::CZSlice> poSlice;
    for (int z = 0; z < nEdge; ++z)
    {
        poSlice = s_po->oGetSlice(z, poSlice, false);
        for (int y = 0; y < nEdge; ++y)
        {
            unsigned short* pRow = poSlice->ptRow(y) - poSlice->m_rc.vecMin.x;
            for (int x = 0; x < nEdge; ++x)
                pRow[x] = tShell(x, y, z);
        }
        s_po->bSetSlice(z, *poSlice);
    }
    s_po->Simplify(nullptr, false);
    return s_po;
}

using COutsideLogic = support::COutsideFillLogic;

using BenchPool::CPoolThreads;

// Arguments: the neighbourhood, whether the logic lets the fill decide grains in any order
// (parallel rounds over all bricks) or only brick by brick, whether it hands the fill its
// creep rule (a grain's voxels in one walk) or is asked voxel by voxel, and the pool's
// threads.
void BM_FloodFill512(benchmark::State& oState)
{
    auto po = poShellField();
    CPoolThreads oThreads(unsigned(oState.range(3)));
    for (auto _ : oState)
    {
        COutsideLogic oLogic;
        oLogic.m_bOrderFree = oState.range(1) != 0;
        oLogic.m_bCreepRule = oState.range(2) != 0;
        auto poMask = po->poFloodFill(&oLogic, Kv::ENeighborhood(oState.range(0)), 1, tOutside, nullptr);
        benchmark::DoNotOptimize(poMask.get());
    }
    oState.SetItemsProcessed(int64_t(oState.iterations() * nVoxels));
}
BENCHMARK(BM_FloodFill512)
    ->Args({6, 1, 1, 8})
    ->Args({26, 1, 1, 8})
    ->Args({26, 1, 1, 1})
    ->Args({26, 0, 1, 8})
    ->Args({6, 1, 0, 8})
    ->Args({26, 1, 0, 8})
    ->Args({26, 0, 0, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor of the rows above: every stored voxel of the shell field read once (a grain
// block's values, a constant grain's constant), the grains shared out over the threads.
void BM_StoredReadFloor512(benchmark::State& oState)
{
    auto po = poShellField();
    const unsigned nThreads = unsigned(oState.range(0));
    const uint32_t nGrains = po->nBricks() * Kv::CDensityField::nBrickGrains;
    std::vector<uint64_t> anSums(nThreads);
    for (auto _ : oState)
    {
        std::vector<std::thread> aThreads;
        for (unsigned t = 0; t < nThreads; ++t)
            aThreads.emplace_back(
                [&, t]
                {
                    uint64_t nSum = 0;
                    for (uint32_t n = nGrains * t / nThreads; n < nGrains * (t + 1) / nThreads; ++n)
                    {
                        const Kv::CDensityField::CBrick& oBrick =
                            po->oBrick(n / Kv::CDensityField::nBrickGrains);
                        if (!oBrick.bHasGrains())
                        {
                            nSum += oBrick.tConstant();
                            continue;
                        }
                        const Kv::CDensityField::CGrain& oGrain =
                            oBrick.oGrain(n % Kv::CDensityField::nBrickGrains);
                        if (!oGrain.bHasData())
                        {
                            nSum += oGrain.tConstant();
                            continue;
                        }
                        const unsigned short* pt = oGrain.pData();
                        for (uint32_t v = 0; v < Kv::CDensityField::nGrainVoxels; ++v)
                            nSum += pt[v];
                    }
                    anSums[t] = nSum;
                });
        for (auto& o : aThreads)
            o.join();
        benchmark::DoNotOptimize(anSums.data());
    }
    oState.SetItemsProcessed(int64_t(oState.iterations() * nVoxels));
}
BENCHMARK(BM_StoredReadFloor512)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cavity filter on the shell: its fill (a logic that depends on order, brick by brick,
// its voxels closed over bit rows by its creep rule with a rim) and the bricks that read the
// mask back.
void BM_FillCavities512(benchmark::State& oState)
{
    auto po = poShellField();
    for (auto _ : oState)
    {
        auto poFilled = Kv::CFillCavities::poFillCavities(po, nullptr);
        benchmark::DoNotOptimize(poFilled.get());
    }
    oState.SetItemsProcessed(int64_t(oState.iterations() * nVoxels));
}
BENCHMARK(BM_FillCavities512)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the shell's outside mask back over its bounding box on one thread: voxel by voxel
// under the brick locks (0), or a row at a time without locks (1).
void BM_MaskRead512(benchmark::State& oState)
{
    auto po = poShellField();
    COutsideLogic oLogic;
    static const auto s_poMask = po->poFloodFill(&oLogic, Kv::eNeighborhood26, 1, tOutside, nullptr);
    const bool bRows = oState.range(0) != 0;
    std::vector<unsigned char> atRow(nEdge);
    for (auto _ : oState)
    {
        uint64_t nOutside = 0;
        for (int z = 0; z < nEdge; ++z)
            for (int y = 0; y < nEdge; ++y)
            {
                if (bRows)
                    s_poMask->GetRowUnlocked({0, y, z}, nEdge, atRow.data());
                else
                    for (int x = 0; x < nEdge; ++x)
                        atRow[size_t(x)] = s_poMask->tGetValue({x, y, z});
                for (unsigned char t : atRow)
                    nOutside += t == tOutside;
            }
        benchmark::DoNotOptimize(nOutside);
    }
    oState.SetItemsProcessed(int64_t(oState.iterations() * nVoxels));
}
BENCHMARK(BM_MaskRead512)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryFloor512(benchmark::State& oState)
{
    std::vector<unsigned short> atDensity(nVoxels);
    std::vector<uint8_t> atMask(nVoxels);
    for (uint64_t i = 0; i < nVoxels; ++i)
        atDensity[i] = static_cast<unsigned short>(i * 2654435761u >> 16);
    const unsigned nThreads = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : oState)
    {
        std::vector<std::thread> aThreads;
        for (unsigned t = 0; t < nThreads; ++t)
            aThreads.emplace_back(
                [&, t]
                {
                    const uint64_t nBegin = nVoxels * t / nThreads, nEnd = nVoxels * (t + 1) / nThreads;
                    for (uint64_t i = nBegin; i < nEnd; ++i)
                        atMask[i] = atDensity[i] >= 0x8000 ? tOutside : 0;
                });
        for (auto& o : aThreads)
            o.join();
        benchmark::ClobberMemory();
    }
    oState.SetItemsProcessed(int64_t(oState.iterations() * nVoxels));
}
BENCHMARK(BM_MemoryFloor512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ratio row: the outside fill of the shell field (26 neighbours, its creep rule)
// against the memory floor, a plain pass over the same bytes (512^3 densities read, 512^3
// mask bytes written) on as many std::threads, interleaved, five rounds per iteration.
// /8: the fill called from this thread with 8 pool workers, the floor on 8 threads. /1: the
// fill inside one pool task (its loops then run inline) with 1 worker, the floor on one
// thread. Counters: medians, minima and maxima in ms, floor/ours (at least 0.25 wanted) and
// the load average at the start.
void BM_RatioFloodFill512(benchmark::State& oState)
{
    auto po = poShellField();
    const unsigned nThreads = unsigned(oState.range(0));
    CPoolThreads oThreads(nThreads);
    YThreadPool* poPool = YThreadPool::poGlobal();
    std::vector<unsigned short> atDensity(nVoxels);
    std::vector<uint8_t> atMask(nVoxels);
    for (uint64_t i = 0; i < nVoxels; ++i)
        atDensity[i] = static_cast<unsigned short>(i * 2654435761u >> 16);
    const auto fnOurs = [&]
    {
        COutsideLogic oLogic;
        std::shared_ptr<Kv::TSparseField<unsigned char, unsigned int>> poMask;
        const auto fnFill = [&]
        { poMask = po->poFloodFill(&oLogic, Kv::eNeighborhood26, 1, tOutside, nullptr); };
        if (nThreads == 1)
        {
            poPool->AddWork(fnFill);
            poPool->WaitForWork(false);
        }
        else
            fnFill();
        if (!poMask)
            oState.SkipWithError("fill failed");
    };
    const auto fnFloor = [&]
    {
        std::vector<std::thread> aThreads;
        for (unsigned t = 0; t < nThreads; ++t)
            aThreads.emplace_back(
                [&, t]
                {
                    const uint64_t nBegin = nVoxels * t / nThreads, nEnd = nVoxels * (t + 1) / nThreads;
                    for (uint64_t i = nBegin; i < nEnd; ++i)
                        atMask[i] = atDensity[i] >= 0x8000 ? tOutside : 0;
                });
        for (auto& o : aThreads)
            o.join();
        benchmark::ClobberMemory();
    };
    const auto dMs = [](auto&& fn)
    {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    double adLoad[1] = {0};
    getloadavg(adLoad, 1);
    std::vector<double> adOurs, adFloor;
    for (auto _ : oState)
        for (int r = 0; r < 5; ++r)
        {
            adOurs.push_back(dMs(fnOurs));
            adFloor.push_back(dMs(fnFloor));
        }
    std::sort(adOurs.begin(), adOurs.end());
    std::sort(adFloor.begin(), adFloor.end());
    const double dOurs = adOurs[adOurs.size() / 2], dFloor = adFloor[adFloor.size() / 2];
    oState.counters["ours_ms"] = dOurs;
    oState.counters["ours_min"] = adOurs.front();
    oState.counters["ours_max"] = adOurs.back();
    oState.counters["floor_ms"] = dFloor;
    oState.counters["floor_min"] = adFloor.front();
    oState.counters["floor_max"] = adFloor.back();
    oState.counters["floor/ours"] = dFloor / dOurs;
    oState.counters["load"] = adLoad[0];
}
BENCHMARK(BM_RatioFloodFill512)->Arg(8)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
