// Voxelization of the closed bunny (about 70,000 triangles, millimetres) with its longest
// side at 256 and 512 voxels: the whole road of one solid (transform, layer tasks on the
// pool, simplification). VdbMeshToLevelSet.cpp runs OpenVDB's meshToLevelSet on the same
// triangles at the same voxel size.

#include "BunnyMesh.h"

#include "DensityField/DensityField.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Voxelization/SolidVoxelization.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace VoxelizationBench
{

const SMesh& oBunny()
{
    static const SMesh s_o = []
    {
        SMesh o;
        QFile oFile(
            QDir::cleanPath(QStringLiteral(PLEXA_BENCH_DATA_DIR "/../../tests/data/mesh/bunny-closed.stl")));
        if (!oFile.open(QIODevice::ReadOnly))
            std::abort();
        auto po = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
        if (!po)
            std::abort();
        float afMin[3] = {1e30f, 1e30f, 1e30f}, afMax[3] = {-1e30f, -1e30f, -1e30f};
        for (const auto& v : po->aVertices)
            for (int k = 0; k < 3; ++k)
            {
                const float f = v.vecPosition[k] * 1000.0f;
                o.aVertices.push_back(f);
                afMin[k] = std::min(afMin[k], f);
                afMax[k] = std::max(afMax[k], f);
            }
        for (uint32_t i = 0; i < o.aVertices.size() / 3; ++i)
            o.aTriangles.push_back(i);
        o.fLongestSide = std::max({afMax[0] - afMin[0], afMax[1] - afMin[1], afMax[2] - afMin[2]});
        return o;
    }();
    return s_o;
}

} // namespace VoxelizationBench

namespace
{

void BM_VoxelizeBunny(benchmark::State& oState)
{
    const VoxelizationBench::SMesh& o = VoxelizationBench::oBunny();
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
