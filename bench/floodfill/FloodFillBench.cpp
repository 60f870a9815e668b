// Flood fill of a 512^3 field holding a closed spherical shell (outside reached, cavity
// not), against the memory floor: one dense pass on every hardware thread that reads
// 512^3 16-bit values and writes 512^3 mask bytes.

#include "DensityField/FloodFill.h"
#include "DensityField/ZSlice.h"
#include "support/OutsideFillLogic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

void BM_FloodFill512(benchmark::State& oState)
{
    auto po = poShellField();
    for (auto _ : oState)
    {
        COutsideLogic oLogic;
        auto poMask = po->poFloodFill(&oLogic, Kv::ENeighborhood(oState.range(0)), 1, tOutside, nullptr);
        benchmark::DoNotOptimize(poMask.get());
    }
    oState.SetItemsProcessed(int64_t(oState.iterations() * nVoxels));
}
BENCHMARK(BM_FloodFill512)->Arg(6)->Arg(26)->Unit(benchmark::kMillisecond)->UseRealTime();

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

} // namespace

BENCHMARK_MAIN();
