// OpenVDB's Gaussian filter (four mean-value passes of half-width w per iteration, sigma^2 =
// 4 w (w + 1) / 3: w = 1 for sigma 1.5, w = 3 for sigma 4) on a float grid of the same voxels
// as BM_SmoothenBunny (densities / 65535, the non-zero voxels active, dilated by the blur's
// reach), in an 8-thread TBB arena.

#ifdef PLEXA_HAVE_OPENVDB

// OpenVDB before Qt: Qt's foreach macro would rewrite OpenVDB's members of that name.
#include <openvdb/openvdb.h>
#include <openvdb/tools/Filter.h>
#include <openvdb/tools/Morphology.h>
#include <tbb/task_arena.h>

#include "BenchVdbGrid.h"
#include "ConvolutionBunny.h"

#include <benchmark/benchmark.h>

namespace
{

openvdb::FloatGrid::Ptr poBunnyGrid(int nSide, int nReach)
{
    auto po = BenchBunny::poFloatGrid(*ConvolutionBench::poBunnyField(nSide));
    openvdb::tools::dilateActiveValues(po->tree(), nReach, openvdb::tools::NN_FACE_EDGE_VERTEX,
                                       openvdb::tools::IGNORE_TILES);
    return po;
}

void BM_VdbGaussianBunny(benchmark::State& oState)
{
    const int nWidth = oState.range(1) == 15 ? 1 : 3;
    auto poSource = poBunnyGrid(int(oState.range(0)), 4 * nWidth);
    tbb::task_arena oArena(int(oState.range(2)));
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto poGrid = poSource->deepCopy();
        oState.ResumeTiming();
        oArena.execute(
            [&]
            {
                openvdb::tools::Filter<openvdb::FloatGrid> oFilter(*poGrid);
                oFilter.gaussian(nWidth, 1);
            });
        benchmark::DoNotOptimize(poGrid.get());
    }
    oState.counters["active_voxels"] = double(poSource->activeVoxelCount());
}
BENCHMARK(BM_VdbGaussianBunny)
    ->Args({256, 15, 8})
    ->Args({256, 40, 8})
    ->Args({512, 15, 8})
    ->Args({512, 40, 8})
    ->Args({256, 15, 1})
    ->Args({512, 40, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

#endif
