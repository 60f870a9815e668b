// The level-set import of a sphere 512 voxels across, in one run: the whole import (read,
// resampling and the conversion into a density field with repaired gradients) against
// OpenVDB's own read and resampling of the same file, the part of the work the peer does.
// The argument is the thread count: the engine's pool is resized to it (one thread: the run
// starts on a pool worker, where nested work stays on that thread) and oneTBB is limited to
// it.

// OpenVDB before any Qt header, whose keyword macros would rewrite its functions.
#include <openvdb/openvdb.h>
#include <openvdb/tools/ChangeBackground.h>
#include <openvdb/tools/GridTransformer.h>
#include <openvdb/tools/LevelSetSphere.h>
#include <tbb/global_control.h>

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "FileIO/OpenVDBFile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

namespace
{

constexpr float fVoxelEdge = 0.1f;

// The sphere's file, written once: radius 256 voxels, a band of three voxels each side.
const QString& strSphereFile()
{
    static QTemporaryDir s_oDir;
    static const QString s_strPath = [&]
    {
        openvdb::initialize();
        const QString strPath = s_oDir.filePath("sphere512.vdb");
        auto poGrid = openvdb::tools::createLevelSetSphere<openvdb::FloatGrid>(
            256 * fVoxelEdge, openvdb::Vec3f(0), fVoxelEdge, 3.0f);
        openvdb::io::File oFile(strPath.toStdString());
        oFile.write({poGrid});
        oFile.close();
        return strPath;
    }();
    return s_strPath;
}

template <typename F> void RunWithThreads(benchmark::State& oState, const F& fn)
{
    const auto nThreads = unsigned(oState.range(0));
    const tbb::global_control oLimit(tbb::global_control::max_allowed_parallelism, nThreads);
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

void BM_OpenVDBFileImport(benchmark::State& oState)
{
    const QString strPath = strSphereFile();
    uint64_t nInside = 0;
    for (auto _ : oState)
        RunWithThreads(oState,
                       [&]
                       {
                           auto po =
                               Kv::COpenVDBFile::poReadField(strPath, Kv::CVoxelSize(1.0f / fVoxelEdge));
                           nInside = po ? po->lnAboveHalfDensityVoxels() : 0;
                       });
    if (nInside == 0)
        oState.SkipWithError("the import failed");
    oState.counters["inside voxels"] = double(nInside);
}

void BM_OpenVDBReadAndResample(benchmark::State& oState)
{
    const std::string strPath = strSphereFile().toStdString();
    openvdb::Index64 nActive = 0;
    for (auto _ : oState)
        RunWithThreads(oState,
                       [&]
                       {
                           openvdb::io::File oFile(strPath);
                           oFile.open(false);
                           auto poSource =
                               openvdb::gridPtrCast<openvdb::FloatGrid>(oFile.getGrids()->front());
                           oFile.close();
                           auto poCopy = poSource->copyWithNewTree();
                           openvdb::tools::changeBackground(poCopy->tree(), std::sqrt(3.0f) * fVoxelEdge);
                           poCopy->setTransform(openvdb::math::Transform::createLinearTransform(fVoxelEdge));
                           openvdb::tools::resampleToMatch<openvdb::tools::BoxSampler>(*poSource, *poCopy);
                           nActive = poCopy->activeVoxelCount();
                       });
    oState.counters["active voxels"] = double(nActive);
}

BENCHMARK(BM_OpenVDBFileImport)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenVDBReadAndResample)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
