// Edge analysis, orientation repair, mass properties and subdivision of closed tori of
// about 0.2 and 2 million triangles.

#include "Mesh/Solid.h"
#include "SolidTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{

// Each size is made once and lives in the static map until the program ends, so the returned
// reference stays valid. Benchmarks that change the solid must work on a copy.
const Kv::CSolid& oTorus(int nAround)
{
    static std::map<int, std::shared_ptr<Kv::CSolid>> s_map;
    auto& po = s_map[nAround];
    if (!po)
        po = SolidTest::poTorus(0, 0, 0, 3, 1, nAround, nAround / 2);
    return *po;
}

// Call it after the timed loop, when the iteration count is final. The rate counts the triangles
// of the source solid, also for the subdivisions, whose results are other solids.
void SetTriangles(benchmark::State& state, const Kv::CSolid& o)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * o.nTriangleCount());
    state.counters["triangles"] = o.nTriangleCount();
}

void BM_EnforceManifoldness(benchmark::State& state)
{
    const Kv::CSolid& oSource = oTorus(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        // The call changes the solid it runs on, so each pass gets a new copy, made while the
        // clock is paused.
        Kv::CSolid o = oSource;
        state.ResumeTiming();
        benchmark::DoNotOptimize(o.EnforceManifoldness());
    }
    SetTriangles(state, oSource);
}

void BM_FixMeshNormals(benchmark::State& state)
{
    Kv::CSolid oSource = oTorus(int(state.range(0)));
    // Done once on the private copy and outside the timing, before the winding is spoilt. Swapping
    // two corners of a triangle reverses it: for t = 2, entries 6 and 7 change places.
    oSource.EnforceManifoldness();
    // Every other triangle reversed.
    for (uint32_t t = 0; t < oSource.nTriangleCount(); t += 2)
        std::swap(oSource.aTriangles[3 * t], oSource.aTriangles[3 * t + 1]);
    for (auto _ : state)
    {
        state.PauseTiming();
        // A solid repaired in an earlier pass would have no reversed triangles left, so each pass
        // starts from the spoilt source.
        Kv::CSolid o = oSource;
        state.ResumeTiming();
        o.FixMeshNormals();
    }
    SetTriangles(state, oSource);
}

void BM_MassProperties(benchmark::State& state)
{
    // A copy, because the results are stored in the solid itself, such as dVolume, and the cached
    // torus is shared.
    Kv::CSolid o = oTorus(int(state.range(0)));
    for (auto _ : state)
    {
        o.CalculateMassProperties();
        benchmark::DoNotOptimize(o.dVolume);
    }
    SetTriangles(state, o);
}

void BM_SubdivideBezier(benchmark::State& state)
{
    Kv::CSolid o = oTorus(int(state.range(0)));
    // The normals are computed ahead of the loop, so their cost is not part of the subdivision's
    // time.
    o.CalculateVertexNormals();
    for (auto _ : state)
        benchmark::DoNotOptimize(o.poSubdividedBezier());
    SetTriangles(state, o);
}

void BM_SubdivideCatmullClark(benchmark::State& state)
{
    const Kv::CSolid& o = oTorus(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(o.poSubdividedCatmullClark());
    SetTriangles(state, o);
}

} // namespace

// The argument is nAround, and nAround / 2 goes with it, so triangles grow with its square: 1000 /
// 316 is about 3.16, which makes the second torus ten times the first.
BENCHMARK(BM_EnforceManifoldness)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixMeshNormals)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MassProperties)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubdivideBezier)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubdivideCatmullClark)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
