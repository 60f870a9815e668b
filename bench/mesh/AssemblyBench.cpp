// Assembly building in input triangles per second: the closed scanned bunny (about 70,000
// triangles in one shell, welded and split once outside the timing) and a grid of many
// small closed cubes, which the builder groups into few solids. The counters give the
// solids of the result.

#include "BenchBunny.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "SparseGrid/VoxelSize.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace
{

// Welded soup split into solids, as the import hands it to the builder.
std::shared_ptr<Kv::CMeshIOData> poSplit(std::shared_ptr<Kv::CMeshIOData> po)
{
    if (po)
        po->SplitIntoSolids(nullptr);
    return po;
}

// n x n x n unit cubes two units apart, as a triangle soup.
std::shared_ptr<Kv::CMeshIOData> poCubeGrid(int n)
{
    static const int aiQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    auto po = std::make_shared<Kv::CMeshIOData>();
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            for (int z = 0; z < n; ++z)
                for (const auto& q : aiQuads)
                    for (const std::array<int, 3>& t :
                         {std::array<int, 3>{q[0], q[1], q[2]}, {q[0], q[2], q[3]}})
                    {
                        const uint32_t nFirst = uint32_t(po->aVertices.size());
                        for (int v : t)
                            po->aVertices.emplace_back(TY3Vector<float>(float(2 * x + (v & 1)),
                                                                        float(2 * y + ((v >> 1) & 1)),
                                                                        float(2 * z + ((v >> 2) & 1))),
                                                       uint32_t(po->aVertices.size()));
                        po->aTriangles.emplace_back(nFirst, nFirst + 1, nFirst + 2,
                                                    uint32_t(po->aTriangles.size()));
                    }
    po->oWeldVerticesWithTheSamePosition(Kv::CVoxelSize(10.0f), nullptr);
    return poSplit(po);
}

void Build(benchmark::State& oState, const std::shared_ptr<Kv::CMeshIOData>& poMesh)
{
    if (!poMesh)
    {
        oState.SkipWithError("mesh data not readable");
        return;
    }
    size_t nSolids = 0;
    for (auto _ : oState)
    {
        auto po = Kv::CAssembly::poFromMeshData(
            poMesh, QStringLiteral("bench"), nullptr, Kv::CAssembly::eOpenMeshClose,
            Kv::CAssembly::eNonManifoldKeep, Kv::CAssembly::eCavityHeuristic);
        if (!po)
        {
            oState.SkipWithError("the build failed");
            return;
        }
        nSolids = po->nSolidCount();
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * int64_t(poMesh->aTriangles.size()));
    oState.counters["solids"] = double(nSolids);
}

void BM_BuildBunny(benchmark::State& oState)
{
    static const auto s_po = poSplit(BenchBunny::poWeldedBunny());
    Build(oState, s_po);
}
BENCHMARK(BM_BuildBunny)->Unit(benchmark::kMillisecond);

void BM_BuildCubeGrid(benchmark::State& oState)
{
    static const auto s_po = poCubeGrid(20);
    Build(oState, s_po);
}
BENCHMARK(BM_BuildCubeGrid)->Unit(benchmark::kMillisecond);

} // namespace
