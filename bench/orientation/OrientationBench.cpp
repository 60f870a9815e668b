// Automatic orientation of the welded bunny (about 70,000 triangles, millimetres) for the
// stability, overhang and lowest-height heuristics, on the whole pool and on one worker,
// against the floor of reading its vertices once per candidate: 576 turns, each taking the
// lowest height of every turned vertex, spread over the pool. Building the assembly from the
// mesh is not timed.
//   arguments: heuristic (2 stability, 3 overhangs, 6 minZ), single worker (1) or pool (0)

#include "BenchBunny.h"
#include "Concurrency/ThreadPool.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Transform/AutoOrientation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace
{

void BM_AutoOrientBunny(benchmark::State& oState)
{
    const auto poMesh = BenchBunny::poWeldedBunny();
    if (!poMesh)
        return oState.SkipWithError("bunny-closed.stl not readable");
    const unsigned nHeuristic = unsigned(oState.range(0));
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto poSplit = std::make_shared<Kv::CMeshIOData>(*poMesh);
        poSplit->SplitIntoSolids(nullptr);
        auto poAssembly = Kv::CAssembly::poFromMeshData(
            poSplit, QStringLiteral("bunny"), nullptr, Kv::CAssembly::eOpenMeshStrict,
            Kv::CAssembly::eNonManifoldReject, Kv::CAssembly::eCavityFill);
        if (!poAssembly)
            return oState.SkipWithError("bunny not built");
        oState.ResumeTiming();
        BenchBunny::RunOnPool(oState.range(1) == 1,
                              [&] { Kv::ComputeAutoOrientation(poAssembly.get(), nHeuristic); });
        if (!poAssembly->bAlignmentComputed(int(nHeuristic)))
            oState.SkipWithError("orientation not computed");
    }
}
BENCHMARK(BM_AutoOrientBunny)->ArgsProduct({{2, 3, 6}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// 24 x 24 turns about x and y; the lowest turned height of every vertex per turn.
void BM_VertexReadingFloor(benchmark::State& oState)
{
    const BenchBunny::STriangles& o = BenchBunny::oBunnyTriangles();
    const size_t nVertices = o.aVertices.size() / 3;
    std::atomic<long long> nSum{0};
    auto fnTurns = [&](int iStart, int nTurns, int)
    {
        for (int i = iStart; i < iStart + nTurns; ++i)
        {
            const float a = float(i / 24) * 0.2618f, b = float(i % 24) * 0.2618f;
            const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
            float fMin = 1e30f;
            for (size_t v = 0; v < nVertices; ++v)
            {
                const float* p = &o.aVertices[3 * v];
                fMin = std::min(fMin, -sb * p[0] + cb * (sa * p[1] + ca * p[2]));
            }
            nSum += (long long)fMin;
        }
    };
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(0) == 1,
                              [&]
                              {
                                  YThreadPool* poPool = YThreadPool::poGlobal();
                                  poPool->AddWorkBatch(0, 576, fnTurns);
                                  if (!YThreadPool::bOnWorker())
                                      poPool->WaitForWork(false);
                              });
    benchmark::DoNotOptimize(nSum.load());
    oState.counters["vertices"] = double(nVertices);
}
BENCHMARK(BM_VertexReadingFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
