// CLI and EOS SLI export of the bunny at 512 voxels along its longest side, one layer per
// voxel, on the whole pool and on one worker, against the floor of taking the same slices
// alone. Rates are layers per second. The ratio rows time each export against the floor of
// its layers at 0.05 mm (a blend of two voxel layers each): the blend and the marching-squares
// crossings of every layer, on 8 threads against 8 and on one worker against one.

#include "BenchBunny.h"
#include "BenchPool.h"
#include "BenchRatio.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace
{

const std::shared_ptr<Kv::CDensityField>& poField()
{
    static const std::shared_ptr<Kv::CDensityField> s_po = BenchBunny::poBunnyField(512);
    return s_po;
}

// One voxel per layer.
double dThickness()
{
    return double(poField()->oVoxelSize().m_fVoxelSize);
}

int nLayers()
{
    const TYIntegerBox<int> o = poField()->oIsoBoundingBox();
    return o.vecMax.z - o.vecMin.z;
}

QString strFile(const char* psz)
{
    return QDir::temp().filePath(QString("plexa_bench_%1_%2").arg(psz).arg(qint64(::getpid())));
}

const TY3Vector<float> vecPlate(500, 500, 500);

// Argument 0: the whole pool; 1: one worker.
void BM_CLIExport(benchmark::State& oState)
{
    const QString strPath = strFile("layers.cli");
    poField(); // voxelized once, outside the timing
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(0) == 1,
                              [&]
                              {
                                  if (!poField()->bSaveToCLIFile(strPath, vecPlate, dThickness(), nullptr, false))
                                      oState.SkipWithError("CLI export failed");
                              });
    oState.SetItemsProcessed(int64_t(oState.iterations()) * nLayers());
    oState.counters["pool_workers"] = YThreadPool::poGlobal()->nThreadCount();
    QFile::remove(strPath);
}
BENCHMARK(BM_CLIExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SLIExport(benchmark::State& oState)
{
    const QString strPath = strFile("layers.sli");
    poField();
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(0) == 1,
                              [&]
                              {
                                  if (!poField()->bSaveToSLIFile(strPath, vecPlate, dThickness(), nullptr))
                                      oState.SkipWithError("SLI export failed");
                              });
    oState.SetItemsProcessed(int64_t(oState.iterations()) * nLayers());
    oState.counters["pool_workers"] = YThreadPool::poGlobal()->nThreadCount();
    QFile::remove(strPath);
}
BENCHMARK(BM_SLIExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same slices, taken one after the other on the calling thread.
void BM_SlicesAlone(benchmark::State& oState)
{
    const float fFloor = float(poField()->oIsoBoundingBox().vecMin.z);
    for (auto _ : oState)
    {
        std::shared_ptr<Kv::CDensityField::CZSlice> po;
        for (int i = 0; i < nLayers(); ++i)
        {
            po = poField()->poGetSliceAtHeight(fFloor + float(i), po, false);
            benchmark::DoNotOptimize(po->m_ptValues);
        }
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * nLayers());
}
BENCHMARK(BM_SlicesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The crossings of half density along the cell edges of a slice, as marching squares finds
// them (a sum, so that nothing is left out). Runs of four cells whose corners all lie on one
// side are passed over by their sign bits.
int64_t iCrossingSum(const Kv::CDensityField::CZSlice& o)
{
    constexpr uint64_t nSigns = 0x8000800080008000ull;
    int64_t iSum = 0;
    const int w = o.iWidth();
    for (int i = o.m_rc.vecMin.y; i + 1 < o.m_rc.vecMax.y; ++i)
    {
        const unsigned short* ptLow = o.ptRow(i);
        const unsigned short* ptHigh = o.ptRow(i + 1);
        for (int c = 0; c + 1 < w;)
        {
            if (c + 4 < w)
            {
                uint64_t nLow = 0, nHigh = 0;
                std::memcpy(&nLow, ptLow + c, 8);
                std::memcpy(&nHigh, ptHigh + c, 8);
                nLow &= nSigns;
                nHigh &= nSigns;
                const uint64_t nNext = (ptLow[c + 4] & 0x8000u) | (uint64_t(ptHigh[c + 4] & 0x8000u) << 16);
                if (nLow == nHigh && (nLow == 0 ? nNext == 0 : nLow == nSigns && nNext == 0x80008000ull))
                {
                    c += 4;
                    continue;
                }
            }
            const int a = ptLow[c], b = ptLow[c + 1], d = ptHigh[c];
            if ((a > 32767) != (b > 32767))
                iSum += ((32767 - a) * 65536) / (b - a);
            if ((a > 32767) != (d > 32767))
                iSum += ((32767 - a) * 65536) / (d - a);
            ++c;
        }
    }
    return iSum;
}

// A layer height every 0.05 mm from the part's floor, in voxels.
struct SLayers
{
    double dThickness;
    float fFloor;
    float fStep;
    int n;
};

SLayers oLayers()
{
    const double dThickness = 0.05;
    const TYIntegerBox<int> o = poField()->oIsoBoundingBox();
    const float fStep = float(dThickness * double(poField()->oVoxelSize().m_fVoxelsPerUnit));
    return {dThickness, float(o.vecMin.z), fStep, int(std::floor(float(o.vecMax.z - o.vecMin.z) / fStep))};
}

void LayersFloor(const SLayers& o)
{
    std::atomic<int64_t> iSum{0};
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(o.n),
                 [&](uint32_t i)
                 {
                     auto po = poField()->poGetSliceAtHeight(o.fFloor + float(i) * o.fStep, nullptr, false);
                     iSum += iCrossingSum(*po);
                 });
    benchmark::DoNotOptimize(iSum.load());
}

// range(0): 0 CLI, 1 SLI; range(1): 0 on 8 threads, 1 on one worker.
void RatioLayerFile(benchmark::State& oState)
{
    const bool bSLI = oState.range(0) != 0, bOne = oState.range(1) != 0;
    const QString strPath = strFile(bSLI ? "ratio.sli" : "ratio.cli");
    const SLayers o = oLayers();
    const auto oPool = BenchPool::oEightThreadRow(!bOne);
    auto fnOurs = [&]
    {
        BenchBunny::RunOnPool(
            bOne,
            [&]
            {
                const bool bDone =
                    bSLI ? poField()->bSaveToSLIFile(strPath, vecPlate, o.dThickness, nullptr)
                         : poField()->bSaveToCLIFile(strPath, vecPlate, o.dThickness, nullptr, false);
                if (!bDone)
                    oState.SkipWithError("layer export failed");
            });
    };
    auto fnFloor = [&] { BenchBunny::RunOnPool(bOne, [&] { LayersFloor(o); }); };
    BenchRatio::RunRatio(
        oState, 5, [] {}, fnOurs, fnFloor);
    oState.counters["layers"] = o.n;
    QFile::remove(strPath);
}
BENCHMARK(RatioLayerFile)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
