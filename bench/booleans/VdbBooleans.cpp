// The same booleans in OpenVDB. First its level-set booleans (csgUnion, csgIntersection,
// csgDifference, which run in parallel) on narrow-band level sets of the same spheres; then,
// as a second row, compMax and compMin of two float grids whose active voxels are the
// fields' non-zero voxels, pruned to tiles where uniform (OpenVDB runs these serially). The
// composite difference is compMin with the other grid inverted beforehand (outside the
// timing). Under taskset -c 0 OpenVDB's task scheduler runs on one core too.

#ifdef PLEXA_HAVE_OPENVDB

#include "BenchShapes.h"

#include <benchmark/benchmark.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Composite.h>
#include <openvdb/tools/LevelSetSphere.h>
#include <openvdb/tools/Prune.h>

namespace
{

openvdb::FloatGrid::Ptr poSphereGrid(int iSphere, bool bInverted)
{
    using namespace BenchShapes;
    openvdb::initialize();
    auto po = openvdb::FloatGrid::create(bInverted ? 1.0f : 0.0f);
    auto oAccessor = po->getAccessor();
    for (int z = 0; z < nEdge; ++z)
        for (int y = 0; y < nEdge; ++y)
            for (int x = 0; x < nEdge; ++x)
                if (const unsigned short t = tDensity(iSphere, x, y, z))
                {
                    const float f = float(t) / 65535.0f;
                    oAccessor.setValue(openvdb::Coord(x, y, z), bInverted ? 1.0f - f : f);
                }
    openvdb::tools::prune(po->tree());
    return po;
}

const openvdb::FloatGrid::Ptr& poGrid(int i)
{
    static const openvdb::FloatGrid::Ptr s_apo[3] = {poSphereGrid(0, false), poSphereGrid(1, false),
                                                     poSphereGrid(1, true)};
    return s_apo[i];
}

openvdb::FloatGrid::Ptr poSphereLevelSet(int iSphere)
{
    using namespace BenchShapes;
    openvdb::initialize();
    return openvdb::tools::createLevelSetSphere<openvdb::FloatGrid>(
        float(nRadius), openvdb::Vec3f(float(aiCentreX[iSphere]), 256.0f, 256.0f), 1.0f);
}

const openvdb::FloatGrid::Ptr& poLevelSet(int i)
{
    static const openvdb::FloatGrid::Ptr s_apo[2] = {poSphereLevelSet(0), poSphereLevelSet(1)};
    return s_apo[i];
}

void BM_VdbCsg(benchmark::State& oState)
{
    const int iOp = int(oState.range(0));
    for (auto _ : oState)
    {
        oState.PauseTiming();
        openvdb::FloatGrid::Ptr poA = poLevelSet(0)->deepCopy();
        openvdb::FloatGrid::Ptr poB = poLevelSet(1)->deepCopy();
        oState.ResumeTiming();
        if (iOp == 0)
            openvdb::tools::csgUnion(*poA, *poB);
        else if (iOp == 2)
            openvdb::tools::csgIntersection(*poA, *poB);
        else
            openvdb::tools::csgDifference(*poA, *poB);
        oState.PauseTiming();
        poA.reset();
        poB.reset();
        oState.ResumeTiming();
    }
    oState.counters["active"] = double(poLevelSet(0)->activeVoxelCount());
    BenchShapes::SetVoxelsProcessed(oState);
}
BENCHMARK(BM_VdbCsg)->Arg(0)->Arg(2)->Arg(1)->ArgNames({"op"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VdbComposite(benchmark::State& oState)
{
    const int iOp = int(oState.range(0));
    for (auto _ : oState)
    {
        oState.PauseTiming();
        openvdb::FloatGrid::Ptr poA = poGrid(0)->deepCopy();
        openvdb::FloatGrid::Ptr poB = poGrid(iOp == 1 ? 2 : 1)->deepCopy();
        oState.ResumeTiming();
        if (iOp == 0)
            openvdb::tools::compMax(*poA, *poB);
        else
            openvdb::tools::compMin(*poA, *poB);
        oState.PauseTiming();
        poA.reset();
        poB.reset();
        oState.ResumeTiming();
    }
    oState.counters["active"] = double(poGrid(0)->activeVoxelCount());
    BenchShapes::SetVoxelsProcessed(oState);
}
BENCHMARK(BM_VdbComposite)
    ->Arg(0)
    ->Arg(2)
    ->Arg(1)
    ->ArgNames({"op"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

#endif
