// Voxelization of the closed bunny (about 70,000 triangles, millimetres) with its longest
// side at 256 and 512 voxels: the whole road of one solid (transform, layer tasks on the
// pool, simplification). VdbMeshToLevelSet.cpp runs OpenVDB's meshToLevelSet on the same
// triangles at the same voxel size.

#include "BenchBunny.h"

#include "DensityField/DensityField.h"
#include "Mesh/Solid.h"
#include "Voxelization/SolidVoxelization.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_VoxelizeBunny(benchmark::State& oState)
{
    const BenchBunny::STriangles& o = BenchBunny::oBunnyTriangles();
    auto poSolid =
        std::make_shared<Kv::CSolid>(uint32_t(o.aVertices.size() / 3), uint32_t(o.aTriangles.size() / 3));
    poSolid->aVertices = o.aVertices;
    poSolid->aTriangles = o.aTriangles;
    poSolid->CalculateMassProperties();
    Kv::SSolidPlacement oPlace;
    oPlace.oVoxelSize = Kv::CVoxelSize(float(oState.range(0)) / o.fLongestSide);
    for (auto _ : oState)
    {
        auto poField = Kv::oVoxelizeSolidPlaced(poSolid, oPlace, nullptr, nullptr, 0);
        if (!poField)
            oState.SkipWithError("voxelization failed");
        benchmark::DoNotOptimize(poField.get());
    }
    oState.counters["triangles"] = double(o.aTriangles.size() / 3);
}
BENCHMARK(BM_VoxelizeBunny)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
