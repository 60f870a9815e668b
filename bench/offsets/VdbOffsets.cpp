// OpenVDB on the bunny of OffsetsBench.cpp at the same voxel sizes: the level-set offset by
// the same distance (narrow band wide enough for it), dilation and erosion of the interior
// mask by the same voxel count, and the union of two level sets moved as the merge's are;
// each in a TBB arena of the pool's thread count or of one thread. Building the grids from
// the mesh and copying them before a destructive operation are not timed. The ratio rows time
// our offset and a peer in turn within one run (BenchRatio.h): five rounds, the medians with
// their spread and the load.
//   arguments as there

#ifdef PLEXA_HAVE_OPENVDB

#include "BenchBunny.h"
#include "BenchRatio.h"
#include "BunnyOffset.h"

#include "Concurrency/ThreadPool.h"

#include <benchmark/benchmark.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Composite.h>
#include <openvdb/tools/LevelSetFilter.h>
#include <openvdb/tools/LevelSetUtil.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/Morphology.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <map>
#include <mutex>

namespace
{

// The bunny as a level set of that many voxels along its longest side, the band half width
// in voxels.
openvdb::FloatGrid::Ptr poBunnyLevelSet(int nVoxels, float fHalfWidth, float fShiftVoxels = 0)
{
    openvdb::initialize();
    const BenchBunny::STriangles& o = BenchBunny::oBunnyTriangles();
    const float fVoxel = o.fLongestSide / float(nVoxels);
    auto poTransform = openvdb::math::Transform::createLinearTransform(fVoxel);
    std::vector<openvdb::Vec3s> aPoints;
    for (size_t i = 0; i + 2 < o.aVertices.size(); i += 3)
        aPoints.emplace_back(openvdb::Vec3s(o.aVertices[i] / fVoxel + fShiftVoxels,
                                            o.aVertices[i + 1] / fVoxel, o.aVertices[i + 2] / fVoxel));
    std::vector<openvdb::Vec3I> aTriangles;
    for (size_t i = 0; i + 2 < o.aTriangles.size(); i += 3)
        aTriangles.emplace_back(o.aTriangles[i], o.aTriangles[i + 1], o.aTriangles[i + 2]);
    openvdb::tools::QuadAndTriangleDataAdapter<openvdb::Vec3s, openvdb::Vec3I> oMesh(aPoints, aTriangles);
    return openvdb::tools::meshToVolume<openvdb::FloatGrid>(oMesh, *poTransform, fHalfWidth, fHalfWidth);
}

int nThreads(const benchmark::State& oState, int iArgument)
{
    BenchBunny::UsePoolOfUsableCores();
    return oState.range(iArgument) == 1 ? 1 : int(YThreadPool::poGlobal()->nThreadCount());
}

// The level-set offset of a copy of poGrid by d voxels.
void LevelSetOffset(openvdb::FloatGrid& oGrid, int d)
{
    openvdb::tools::LevelSetFilter<openvdb::FloatGrid> oFilter(oGrid);
    // A negative offset moves the surface outward.
    oFilter.offset(-float(d) * float(oGrid.voxelSize()[0]));
}

// The interior mask dilated (d > 0) or eroded by |d| voxels.
void MaskMorphology(openvdb::BoolGrid& oMask, int d)
{
    if (d > 0)
        openvdb::tools::dilateActiveValues(oMask.tree(), d, openvdb::tools::NN_FACE_EDGE_VERTEX,
                                           openvdb::tools::IGNORE_TILES);
    else
        openvdb::tools::erodeActiveValues(oMask.tree(), -d, openvdb::tools::NN_FACE_EDGE_VERTEX,
                                          openvdb::tools::IGNORE_TILES);
}

void BM_VdbLevelSetOffsetBunny(benchmark::State& oState)
{
    const int d = int(oState.range(1));
    auto poGrid = poBunnyLevelSet(int(oState.range(0)), float(std::abs(d) + 3));
    tbb::task_arena oArena(nThreads(oState, 2));
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto poCopy = poGrid->deepCopy();
        oState.ResumeTiming();
        oArena.execute([&] { LevelSetOffset(*poCopy, d); });
        benchmark::DoNotOptimize(poCopy.get());
    }
}
BENCHMARK(BM_VdbLevelSetOffsetBunny)
    ->ArgsProduct({{256, 512}, {1, -1, 2, -2, 8, 16, -16}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_VdbMaskMorphologyBunny(benchmark::State& oState)
{
    const int d = int(oState.range(1));
    auto poGrid = poBunnyLevelSet(int(oState.range(0)), 3.0f);
    auto poMask = openvdb::tools::sdfInteriorMask(*poGrid);
    tbb::task_arena oArena(nThreads(oState, 2));
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto poCopy = poMask->deepCopy();
        oState.ResumeTiming();
        oArena.execute([&] { MaskMorphology(*poCopy, d); });
        benchmark::DoNotOptimize(poCopy.get());
    }
}
BENCHMARK(BM_VdbMaskMorphologyBunny)
    ->ArgsProduct({{256, 512}, {1, -1, 2, -2, 8, 16, -16}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Our offset against the level-set offset (argument 3 is 0) or the mask's dilation or
// erosion (1), in turn; ratio = peer time / ours.
void BM_OffsetVsVdbBunny(benchmark::State& oState)
{
    const int n = int(oState.range(0)), d = int(oState.range(1));
    const bool bSingle = oState.range(2) == 1, bMask = oState.range(3) == 1;
    const auto fnOurs = BunnyOffset::fnOffset(n, d, bSingle);
    auto poGrid = poBunnyLevelSet(n, bMask ? 3.0f : float(std::abs(d) + 3));
    openvdb::BoolGrid::Ptr poMask = bMask ? openvdb::tools::sdfInteriorMask(*poGrid) : nullptr;
    openvdb::FloatGrid::Ptr poGridCopy;
    openvdb::BoolGrid::Ptr poMaskCopy;
    tbb::task_arena oArena(nThreads(oState, 2));
    BenchRatio::RunRatio(
        oState, 5,
        [&]
        {
            if (bMask)
                poMaskCopy = poMask->deepCopy();
            else
                poGridCopy = poGrid->deepCopy();
        },
        [&]
        {
            if (!fnOurs())
                oState.SkipWithError("offset failed");
        },
        [&]
        {
            oArena.execute(
                [&]
                {
                    if (bMask)
                        MaskMorphology(*poMaskCopy, d);
                    else
                        LevelSetOffset(*poGridCopy, d);
                });
        });
}
BENCHMARK(BM_OffsetVsVdbBunny)
    ->ArgsProduct({{256, 512}, {1, -1, 2, -2, 8, 16, -16}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_VdbCsgUnionBunnies(benchmark::State& oState)
{
    const int n = int(oState.range(0));
    auto poA = poBunnyLevelSet(n, 3.0f), poB = poBunnyLevelSet(n, 3.0f, float(n) / 4.0f);
    tbb::task_arena oArena(nThreads(oState, 1));
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto poCopyA = poA->deepCopy(), poCopyB = poB->deepCopy();
        oState.ResumeTiming();
        oArena.execute([&] { openvdb::tools::csgUnion(*poCopyA, *poCopyB); });
        benchmark::DoNotOptimize(poCopyA.get());
    }
}
BENCHMARK(BM_VdbCsgUnionBunnies)
    ->ArgsProduct({{256, 512}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

#endif
