// The viewport's pick on a sphere of about a million triangles: the ray search on the
// calling thread, the same search spread over a pool of 8 workers, and the floor a search
// cannot beat, one pass that reads the three corners of every triangle.
//
//     build/bin/bench_picking

#include "Concurrency/ThreadPool.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "ProjectDisplay/DisplayPicking.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// A sphere of radius 50 about the origin: 500 x 1000 quads, 1 000 000 triangles.
const Kv::CAssembly& oSphere()
{
    static const std::shared_ptr<Kv::CAssembly> s_po = []
    {
        constexpr int nLat = 500, nLon = 1000;
        auto poSolid = std::make_shared<Kv::CSolid>(0, 0);
        for (int i = 0; i <= nLat; ++i)
            for (int j = 0; j < nLon; ++j)
            {
                const double t = M_PI * i / nLat, p = 2 * M_PI * j / nLon;
                poSolid->aVertices.insert(poSolid->aVertices.end(),
                                          {float(50 * std::sin(t) * std::cos(p)),
                                           float(50 * std::sin(t) * std::sin(p)), float(50 * std::cos(t))});
            }
        const auto v = [](int i, int j) { return uint32_t(i * nLon + (j % nLon)); };
        for (int i = 0; i < nLat; ++i)
            for (int j = 0; j < nLon; ++j)
                poSolid->aTriangles.insert(
                    poSolid->aTriangles.end(),
                    {v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j), v(i + 1, j + 1), v(i, j + 1)});
        auto po = std::make_shared<Kv::CAssembly>();
        po->AddSolid(poSolid);
        return po;
    }();
    return *s_po;
}

// Rays from outside through points near the centre, from a few directions.
struct SRay
{
    TY3Vector<float> o, d;
};
const std::vector<SRay>& aRays()
{
    static const std::vector<SRay> s_a = []
    {
        std::vector<SRay> a;
        for (int i = 0; i < 16; ++i)
        {
            const float f = float(i) * 0.4f;
            const TY3Vector<float> d(std::cos(f), std::sin(f), 0.3f * std::cos(3 * f));
            a.push_back({d * -200.0f + TY3Vector<float>(0, 0, float(i)), d});
        }
        return a;
    }();
    return s_a;
}

void BM_PickOneThread(benchmark::State& oState)
{
    const Kv::CAssembly& o = oSphere();
    size_t i = 0;
    for (auto _ : oState)
    {
        const SRay& r = aRays()[i++ % aRays().size()];
        benchmark::DoNotOptimize(Kv::oNearestTriangleHit(o, r.o, r.d, nullptr));
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * 1000000);
}

void BM_PickEightThreads(benchmark::State& oState)
{
    const Kv::CAssembly& o = oSphere();
    static YThreadPool s_oPool(8);
    size_t i = 0;
    for (auto _ : oState)
    {
        const SRay& r = aRays()[i++ % aRays().size()];
        benchmark::DoNotOptimize(Kv::oNearestTriangleHit(o, r.o, r.d, &s_oPool));
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * 1000000);
}

// Every triangle's three corners read once through its indices and summed.
void BM_ReadEveryTriangle(benchmark::State& oState)
{
    const Kv::CSolid& s = *oSphere().apoSolids().front();
    for (auto _ : oState)
    {
        float f = 0;
        const float* pf = s.aVertices.data();
        const uint32_t* pn = s.aTriangles.data();
        const size_t n = s.aTriangles.size();
        for (size_t t = 0; t < n; t += 3)
            for (int k = 0; k < 3; ++k)
            {
                const float* p = pf + 3 * size_t(pn[t + size_t(k)]);
                f += p[0] + p[1] + p[2];
            }
        benchmark::DoNotOptimize(f);
    }
    oState.SetItemsProcessed(int64_t(oState.iterations()) * 1000000);
}

} // namespace

BENCHMARK(BM_PickOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadEveryTriangle)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
