// OpenVDB's meshToLevelSet (narrow band of 3 voxels, parallel) on the same bunny triangles at
// the same voxel sizes as BM_VoxelizeBunny.

#ifdef PLEXA_HAVE_OPENVDB

#include "BenchBunny.h"

#include <benchmark/benchmark.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>

namespace
{

// The OpenVDB counterpart of BM_VoxelizeBunny. Points and triangles are converted to OpenVDB types
// before the timed loop, so an iteration measures the adapter and the conversion to a grid only.
void BM_VdbMeshToLevelSetBunny(benchmark::State& oState)
{
    openvdb::initialize();
    const BenchBunny::STriangles& o = BenchBunny::oBunnyTriangles();
    // The argument counts voxels along the longest side, so a side of 128 mm at 256 voxels gives
    // voxels of 0.5 mm.
    const float fVoxel = o.fLongestSide / float(oState.range(0));
    auto poTransform = openvdb::math::Transform::createLinearTransform(fVoxel);
    std::vector<openvdb::Vec3s> aPoints;
    // The mesh adapter expects positions in index space, hence the division by the voxel size; the
    // transform carries that size for the grid.
    for (size_t i = 0; i + 2 < o.aVertices.size(); i += 3)
        aPoints.emplace_back(openvdb::Vec3s(o.aVertices[i], o.aVertices[i + 1], o.aVertices[i + 2]) / fVoxel);
    std::vector<openvdb::Vec3I> aTriangles;
    for (size_t i = 0; i + 2 < o.aTriangles.size(); i += 3)
        aTriangles.emplace_back(o.aTriangles[i], o.aTriangles[i + 1], o.aTriangles[i + 2]);
    for (auto _ : oState)
    {
        openvdb::tools::QuadAndTriangleDataAdapter<openvdb::Vec3s, openvdb::Vec3I> oMesh(aPoints, aTriangles);
        // Both band widths, outside and inside, are in voxels, not millimetres.
        auto poGrid = openvdb::tools::meshToVolume<openvdb::FloatGrid>(oMesh, *poTransform, 3.0f, 3.0f);
        benchmark::DoNotOptimize(poGrid.get());
    }
}
BENCHMARK(BM_VdbMeshToLevelSetBunny)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#endif
