// The mesh import road on a binary STL of about 10 million triangles built in memory: read,
// weld (the import weld) and split, in triangles per second, beside the memory floor of
// this machine (one plain pass copying the same file image) and the three stages alone.
//
// The image holds a 10 x 10 grid of closed tori of 100,000 triangles each, in millimetres
// (the import tolerance is 0.001 units), so the weld merges five of every six corners and
// the split finds 100 solids.

#include "Mesh/MeshFileReaders.h"
#include "SparseGrid/VoxelSize.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr int nGrid = 10;       // tori per side
constexpr int nRingQuads = 250; // quads around the ring
constexpr int nTubeQuads = 200; // quads around the tube
constexpr float fRingRadius = 20.0f;
constexpr float fTubeRadius = 6.0f;
constexpr float fTorusSpacing = 60.0f;

const std::vector<char>& acBytes()
{
    static const std::vector<char> s_ac = []
    {
        const uint32_t nTriangles = uint32_t(nGrid * nGrid * nRingQuads * nTubeQuads * 2);
        std::vector<char> ac(84 + 50 * size_t(nTriangles), '\0');
        std::memcpy(ac.data() + 80, &nTriangles, 4);
        char* p = ac.data() + 84;
        const auto Point = [](int gx, int gy, int i, int j)
        {
            const double dU = 2 * M_PI * (i % nRingQuads) / nRingQuads;
            const double dV = 2 * M_PI * (j % nTubeQuads) / nTubeQuads;
            const double dR = fRingRadius + fTubeRadius * std::cos(dV);
            return std::array<float, 3>{float(gx * fTorusSpacing + dR * std::cos(dU)),
                                        float(gy * fTorusSpacing + dR * std::sin(dU)),
                                        float(fTubeRadius * std::sin(dV))};
        };
        const auto Facet =
            [&](const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c)
        {
            p += 12; // normal left zero: readers ignore it
            for (const auto* pv : {&a, &b, &c})
            {
                std::memcpy(p, pv->data(), 12);
                p += 12;
            }
            p += 2;
        };
        for (int gx = 0; gx < nGrid; ++gx)
            for (int gy = 0; gy < nGrid; ++gy)
                for (int i = 0; i < nRingQuads; ++i)
                    for (int j = 0; j < nTubeQuads; ++j)
                    {
                        const auto a = Point(gx, gy, i, j), b = Point(gx, gy, i + 1, j);
                        const auto c = Point(gx, gy, i + 1, j + 1), d = Point(gx, gy, i, j + 1);
                        Facet(a, b, c);
                        Facet(a, c, d);
                    }
        return ac;
    }();
    return s_ac;
}

// The image as the readers take it, without a copy.
const QByteArray& abImage()
{
    static const QByteArray s_ab = QByteArray::fromRawData(acBytes().data(), int(acBytes().size()));
    return s_ab;
}

uint32_t nTriangles()
{
    uint32_t n;
    std::memcpy(&n, abImage().constData() + 80, 4);
    return n;
}

void SetTriangleRate(benchmark::State& oState)
{
    oState.SetItemsProcessed(int64_t(oState.iterations()) * nTriangles());
    oState.counters["triangles"] = nTriangles();
}

void BM_ReadWeldSplit(benchmark::State& oState)
{
    const Kv::CVoxelSize oImport(10.0f);
    for (auto _ : oState)
    {
        auto po = Kv::poReadSTL(QStringLiteral("tori.stl"), abImage());
        const auto oWeld = po->oWeldVerticesWithTheSamePosition(oImport, nullptr);
        po->ReportReduction();
        po->SplitIntoSolids(nullptr);
        if (po->mapSolidTriangleCount.size() != size_t(nGrid * nGrid) || oWeld.second != 0)
            oState.SkipWithError("unexpected split");
        benchmark::DoNotOptimize(po);
    }
    SetTriangleRate(oState);
}

// One plain pass copying the file image: what the machine's memory allows at best.
void BM_MemoryFloorCopy(benchmark::State& oState)
{
    const QByteArray& ab = abImage();
    std::vector<char> acCopy(size_t(ab.size()));
    for (auto _ : oState)
    {
        std::memcpy(acCopy.data(), ab.constData(), acCopy.size());
        benchmark::ClobberMemory();
    }
    oState.SetBytesProcessed(int64_t(oState.iterations()) * ab.size());
    SetTriangleRate(oState);
}

void BM_ReadOnly(benchmark::State& oState)
{
    for (auto _ : oState)
        benchmark::DoNotOptimize(Kv::poReadSTL(QStringLiteral("tori.stl"), abImage()));
    SetTriangleRate(oState);
}

void BM_WeldOnly(benchmark::State& oState)
{
    const Kv::CVoxelSize oImport(10.0f);
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto po = Kv::poReadSTL(QStringLiteral("tori.stl"), abImage());
        oState.ResumeTiming();
        benchmark::DoNotOptimize(po->oWeldVerticesWithTheSamePosition(oImport, nullptr));
    }
    SetTriangleRate(oState);
}

void BM_SplitOnly(benchmark::State& oState)
{
    const Kv::CVoxelSize oImport(10.0f);
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto po = Kv::poReadSTL(QStringLiteral("tori.stl"), abImage());
        po->oWeldVerticesWithTheSamePosition(oImport, nullptr);
        po->ReportReduction();
        oState.ResumeTiming();
        po->SplitIntoSolids(nullptr);
    }
    SetTriangleRate(oState);
}

} // namespace

BENCHMARK(BM_ReadWeldSplit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MemoryFloorCopy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WeldOnly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SplitOnly)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
