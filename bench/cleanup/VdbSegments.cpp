// OpenVDB's segmentation of the interior mask (voxels at or above half density) of the
// same field as BM_KeepLargestSolid into its face-connected pieces, in an 8-thread TBB
// arena.

#ifdef PLEXA_HAVE_OPENVDB

// OpenVDB before Qt: Qt's foreach macro would rewrite OpenVDB's members of that name.
#include <openvdb/openvdb.h>
#include <openvdb/tools/LevelSetUtil.h>
#include <tbb/task_arena.h>

#include "BenchVdbGrid.h"
#include "CleanupBunny.h"

#include <benchmark/benchmark.h>

namespace
{

openvdb::BoolGrid::Ptr poInteriorMask(const Kv::CDensityField& oField)
{
    openvdb::initialize();
    auto po = openvdb::BoolGrid::create(false);
    auto oAccessor = po->getAccessor();
    BenchBunny::ForEachVoxel(
        oField, oField.oIsoBoundingBox(), [](unsigned short t) { return t >= 0x8000; },
        [&](int x, int y, int z, unsigned short) { oAccessor.setValueOn(openvdb::Coord(x, y, z), true); });
    return po;
}

void BM_VdbSegmentActiveVoxels(benchmark::State& oState)
{
    const openvdb::BoolGrid::Ptr poMask = poInteriorMask(*CleanupBench::poSpeckledBunny());
    tbb::task_arena oArena(8);
    size_t nSegments = 0;
    for (auto _ : oState)
    {
        std::vector<openvdb::BoolGrid::Ptr> apoSegments;
        oArena.execute([&] { openvdb::tools::segmentActiveVoxels(*poMask, apoSegments); });
        nSegments = apoSegments.size();
        benchmark::DoNotOptimize(apoSegments.data());
    }
    oState.counters["segments"] = double(nSegments);
    oState.counters["active_voxels"] = double(poMask->activeVoxelCount());
}
BENCHMARK(BM_VdbSegmentActiveVoxels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#endif
