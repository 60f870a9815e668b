// OpenVDB's resampleToMatch with the box sampler on a float grid of the same voxels as
// BM_ResampleBunny, into a grid of half and of twice the voxels per unit, in a TBB arena of
// the pool's thread count or of one thread. Building the source grid is not timed.
//   arguments as there

#ifdef PLEXA_HAVE_OPENVDB

// OpenVDB before Qt: Qt's foreach macro would rewrite OpenVDB's members of that name.
#include <openvdb/tools/GridTransformer.h>
#include <tbb/task_arena.h>

#include "BenchBunny.h"
#include "BenchVdbGrid.h"
#include "Concurrency/ThreadPool.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_VdbResampleBunny(benchmark::State& oState)
{
    const auto poSource = BenchBunny::poFloatGrid(*BenchBunny::poBunnyField(512));
    const double dVoxel = poSource->voxelSize()[0] * 100.0 / double(oState.range(0));
    tbb::task_arena oArena(oState.range(1) == 1 ? 1 : int(YThreadPool::poGlobal()->nThreadCount()));
    for (auto _ : oState)
    {
        auto poTarget = openvdb::FloatGrid::create(0.0f);
        poTarget->setTransform(openvdb::math::Transform::createLinearTransform(dVoxel));
        oArena.execute(
            [&] { openvdb::tools::resampleToMatch<openvdb::tools::BoxSampler>(*poSource, *poTarget); });
        benchmark::DoNotOptimize(poTarget.get());
    }
    oState.counters["active_voxels"] = double(poSource->activeVoxelCount());
}
BENCHMARK(BM_VdbResampleBunny)
    ->ArgsProduct({{50, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

#endif
