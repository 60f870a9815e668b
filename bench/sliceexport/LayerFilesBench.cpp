// CLI and EOS SLI export of the bunny at 512 voxels along its longest side, one layer per
// voxel, on the whole pool and on one worker, against the floor of taking the same slices
// alone. Rates are layers per second.

#include "BenchBunny.h"

#include "DensityField/DensityField.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/ZSlice.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <cmath>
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

} // namespace
