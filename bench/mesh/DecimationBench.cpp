// Edge-collapse decimation of the closed scanned bunny (about 70,000 triangles, read in
// millimetres and welded once), in input triangles per second, to half its triangles and
// with no target, each with and without feature keeping. The maximum error is one voxel of
// 0.1 mm. The counters give the triangles left.

#include "BenchBunny.h"
#include "Mesh/MeshIOData.h"
#include "SparseGrid/VoxelSize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace
{

const Kv::CMeshIOData* poWeldedBunny()
{
    static const std::shared_ptr<Kv::CMeshIOData> s_po = BenchBunny::poWeldedBunny();
    return s_po.get();
}

void BM_DecimateBunny(benchmark::State& oState)
{
    const Kv::CMeshIOData* poBunny = poWeldedBunny();
    if (!poBunny)
    {
        oState.SkipWithError("bunny-closed.stl not readable");
        return;
    }
    const float fKeepRatio = float(oState.range(0)) / 100.0f;
    const bool bKeepFeatures = oState.range(1) != 0;
    const Kv::CVoxelSize oVoxel(10.0f);
    size_t nLeft = 0;
    for (auto _ : oState)
    {
        oState.PauseTiming();
        Kv::CMeshIOData o = *poBunny;
        oState.ResumeTiming();
        if (!o.bSimplify(nullptr, oVoxel, 1.0f, bKeepFeatures, fKeepRatio))
        {
            oState.SkipWithError("decimation refused the bunny");
            return;
        }
        nLeft = size_t(std::count_if(o.aTriangles.begin(), o.aTriangles.end(),
                                     [](const auto& t) { return t.nKey != Kv::CMeshIOData::nDeletedTag; }));
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * int64_t(poBunny->aTriangles.size()));
    oState.counters["triangles_left"] = double(nLeft);
}

} // namespace

BENCHMARK(BM_DecimateBunny)
    ->ArgNames({"keep_percent", "features"})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);
