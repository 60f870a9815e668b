// Voxel writes and reads per second (single voxels, lines, projection tiles), Simplify of a
// 512^3 field, and the memory one allocated grain costs against its raw 8 KiB. The single
// voxel rows have OpenVDB accessor peers in VdbAccess.cpp; random reads go over positions
// that stay in cache and over positions that do not (BallShape.h), ratio rows in
// RandomReadRatios.cpp.

#include "BallShape.h"
#include "DensityField/DensityField.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using Kv::CDensityField;
using Kv::CVoxelSize;

namespace
{
TYIntegerBox<int> oCube(int n)
{
    return TYIntegerBox<int>({0, 0, 0}, {n, n, n});
}

using BallShape::tBall;

void FillBall(CDensityField& oField, int n)
{
    std::vector<unsigned short> atLine(n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
        {
            for (int x = 0; x < n; ++x)
                atLine[x] = tBall(x, y, z, n, n * 0.4);
            oField.bSetTile({0, y, z}, 0, atLine.data());
        }
}

uint64_t nResidentBytes()
{
    std::ifstream oStatus("/proc/self/status");
    std::string strLine;
    while (std::getline(oStatus, strLine))
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::stoull(strLine.substr(6)) * 1024;
    return 0;
}
} // namespace

// Runs first, while the process has not yet cached freed memory that would hide the cost.
// What one allocated grain costs: resident memory and the allocator's own figure, per
// grain, against the 8192 bytes of its values.
static void BM_MemoryPerAllocatedGrain(benchmark::State& oState)
{
    const int nBricks = 4;
    for (auto _ : oState)
    {
        const uint64_t nBefore = nResidentBytes();
        auto poField = std::make_unique<CDensityField>(
            TYIntegerBox<int>({0, 0, 0}, {256 * nBricks, 256, 256}), CVoxelSize(1.0f));
        poField->Clear(0);
        // One voxel in every grain: every grain of every brick gets a block.
        for (int z = 0; z < 256; z += 16)
            for (int y = 0; y < 256; y += 16)
                for (int x = 0; x < 256 * nBricks; x += 16)
                    poField->bSetValue({x, y, z}, 1);
        poField->Simplify(nullptr, false);
        const uint64_t nAfter = nResidentBytes();
        const double nGrains = double(poField->poAllocator()->nUsedBlocks());
        oState.counters["grains"] = nGrains;
        oState.counters["rss_bytes_per_grain"] = double(nAfter - nBefore) / nGrains;
        oState.counters["estimate_bytes_per_grain"] = double(poField->nMemoryBytes()) / nGrains;
        oState.counters["allocator_bytes_per_grain"] =
            double(poField->poAllocator()->nReservedBytes()) / nGrains;
        oState.counters["raw_bytes_per_grain"] = 8192;
    }
}
BENCHMARK(BM_MemoryPerAllocatedGrain)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_SetValueSingle(benchmark::State& oState)
{
    CDensityField oField(oCube(256), CVoxelSize(1.0f));
    oField.Clear(0);
    std::mt19937 oRng(1);
    std::vector<TY3IntVector<int>> avecPos(1 << 16);
    BallShape::FillPositions(avecPos.data(), avecPos.size(), oRng);
    size_t i = 0;
    for (auto _ : oState)
    {
        benchmark::DoNotOptimize(oField.bSetValue(avecPos[i & 0xFFFF], static_cast<unsigned short>(i)));
        ++i;
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()));
}
BENCHMARK(BM_SetValueSingle);

// Random reads of the ball over nPositions positions, stamp-checked (argument 1) or not (0).
static void GetValueSingle(benchmark::State& oState, size_t nPositions)
{
    CDensityField oField(oCube(256), CVoxelSize(1.0f));
    FillBall(oField, 256);
    // Reads meet the field as readers do: simplified, uniform grains collapsed.
    oField.Simplify(nullptr, false);
    std::mt19937 oRng(2);
    std::vector<TY3IntVector<int>> avecPos(nPositions);
    BallShape::FillPositions(avecPos.data(), avecPos.size(), oRng);
    const bool bLocked = oState.range(0) != 0;
    const size_t nMask = nPositions - 1;
    size_t i = 0;
    for (auto _ : oState)
    {
        const auto& vec = avecPos[i++ & nMask];
        benchmark::DoNotOptimize(bLocked ? oField.tGetValue(vec) : oField.tGetValueUnsafe(vec));
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()));
    oState.SetLabel(bLocked ? "tGetValue (stamp-checked, lock only during a change)"
                            : "tGetValueUnsafe (no lock)");
}

static void BM_GetValueSingle(benchmark::State& oState)
{
    GetValueSingle(oState, BallShape::nInCachePositions);
}
BENCHMARK(BM_GetValueSingle)->Arg(1)->Arg(0);

static void BM_GetValueSingleOutOfCache(benchmark::State& oState)
{
    GetValueSingle(oState, BallShape::nOutOfCachePositions);
}
BENCHMARK(BM_GetValueSingleOutOfCache)->Arg(1)->Arg(0);

// Whole lines of 512 voxels through 2 bricks, along x, y or z.
static void BM_SetTileLine(benchmark::State& oState)
{
    const int iAxis = int(oState.range(0));
    CDensityField oField(oCube(512), CVoxelSize(1.0f));
    oField.Clear(0);
    std::vector<unsigned short> atLine(512);
    for (int k = 0; k < 512; ++k)
        atLine[k] = static_cast<unsigned short>(k * 97);
    int i = 0;
    for (auto _ : oState)
    {
        TY3IntVector<int> vec(0, 0, 0);
        vec[(iAxis + 1) % 3] = i & 511;
        vec[(iAxis + 2) % 3] = (i >> 9) & 511;
        benchmark::DoNotOptimize(oField.bSetTile(vec, iAxis, atLine.data()));
        ++i;
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * 512);
}
BENCHMARK(BM_SetTileLine)->Arg(0)->Arg(1)->Arg(2);

static void BM_GetTileLine(benchmark::State& oState)
{
    const int iAxis = int(oState.range(0));
    CDensityField oField(oCube(512), CVoxelSize(1.0f));
    FillBall(oField, 512);
    std::vector<unsigned short> atLine(512);
    int i = 0;
    for (auto _ : oState)
    {
        TY3IntVector<int> vec(0, 0, 0);
        vec[(iAxis + 1) % 3] = i & 511;
        vec[(iAxis + 2) % 3] = (i >> 9) & 511;
        oField.GetTile(vec, iAxis, atLine.data());
        benchmark::DoNotOptimize(atLine.data());
        ++i;
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * 512);
}
BENCHMARK(BM_GetTileLine)->Arg(0)->Arg(1)->Arg(2);

// One 256 x 256 tile of the maximum projection through 512 voxels.
static void BM_ProjectTileMax(benchmark::State& oState)
{
    const int iAxis = int(oState.range(0));
    CDensityField oField(oCube(512), CVoxelSize(1.0f));
    FillBall(oField, 512);
    oField.Simplify(nullptr, false);
    alignas(64) static unsigned short atTile[256 * 256];
    uint32_t i = 0;
    for (auto _ : oState)
    {
        oField.ProjectTileMax(atTile, 256, iAxis, i & 1, (i >> 1) & 1);
        benchmark::DoNotOptimize(atTile);
        ++i;
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * 256 * 256 * 512);
}
BENCHMARK(BM_ProjectTileMax)->Arg(0)->Arg(2);

// Simplify of a 512^3 field holding a ball: every grain analysed, uniform ones collapsed.
static void BM_Simplify512(benchmark::State& oState)
{
    for (auto _ : oState)
    {
        oState.PauseTiming();
        CDensityField oField(oCube(512), CVoxelSize(1.0f));
        oField.Clear(0);
        FillBall(oField, 512);
        oState.ResumeTiming();
        oField.Simplify(nullptr, oState.range(0) != 0);
        benchmark::DoNotOptimize(oField.lnAboveHalfDensityVoxels());
        oState.PauseTiming();
        oState.counters["grains_with_data"] = double(oField.poAllocator()->nUsedBlocks());
        oState.counters["field_MiB"] = double(oField.nMemoryBytes()) / (1 << 20);
        oState.ResumeTiming();
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * 512 * 512 * 512);
}
BENCHMARK(BM_Simplify512)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
