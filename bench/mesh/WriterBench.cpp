// The binary STL and OBJ writers against their plain floor, in one process: the contour of
// the closed bunny voxelized at 512 voxels along its longest side (about 1.8 million
// triangles), written by the engine's writers (encoded on the pool while written, checked,
// synced and renamed over the target) and by a plain writer that encodes the same bytes on
// the same number of threads into one buffer, then writes it with one fwrite, fflush and
// fsync. Argument 8: the caller and 7 pool workers against 8 encoding threads; 1: the writer
// inside one pool task against one thread. Ratio rows (support/BenchRatio.h); same_bytes is 1
// when both files hold the same bytes.

#include "BenchBunny.h"
#include "BenchPool.h"
#include "BenchRatio.h"
#include "Concurrency/ThreadPool.h"
#include "Contouring/IsoContour.h"
#include "Math/VectorGeometry.h"
#include "Mesh/MeshFileWriters.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{

const Kv::CFieldMesh& oContour()
{
    static const Kv::CFieldMesh s_o = Kv::oExtractIsoContour(BenchBunny::poBunnyField(512), nullptr);
    return s_o;
}

// Runs fnRange(first, end) over [0, n) on nThreads threads of its own.
template <class F> void RunOnThreads(int nThreads, size_t n, const F& fnRange)
{
    std::vector<std::thread> aThreads;
    for (int i = 1; i < nThreads; ++i)
        aThreads.emplace_back(
            [&, i] { fnRange(n * size_t(i) / size_t(nThreads), n * size_t(i + 1) / size_t(nThreads)); });
    fnRange(0, n / size_t(nThreads));
    for (std::thread& o : aThreads)
        o.join();
}

bool bWriteAndSync(const char* szPath, const std::vector<char>& ac)
{
    FILE* p = std::fopen(szPath, "wb");
    if (!p)
        return false;
    const bool bOk =
        std::fwrite(ac.data(), 1, ac.size(), p) == ac.size() && std::fflush(p) == 0 && fsync(fileno(p)) == 0;
    return std::fclose(p) == 0 && bOk;
}

// The plain STL writer: header, count, and 50 bytes per facet as the engine's encoder makes them.
bool bPlainSTL(const char* szPath, int nThreads)
{
    const auto& [aVertices, aTriangles] = oContour();
    const size_t n = aTriangles.size();
    std::vector<char> ac(84 + 50 * n);
    std::memcpy(ac.data(), "Created by Plexa Core 5.23.3", 28);
    const uint32_t nCount = uint32_t(n);
    std::memcpy(ac.data() + 80, &nCount, 4);
    RunOnThreads(nThreads, n,
                 [&](size_t nBegin, size_t nEnd)
                 {
                     for (size_t t = nBegin; t < nEnd; ++t)
                     {
                         TY3Vector<float> av[3];
                         for (int k = 0; k < 3; ++k)
                         {
                             const std::array<float, 3>& p = aVertices[aTriangles[t][size_t(k)]];
                             av[k] = TY3Vector<float>(p[0], p[1], p[2]);
                         }
                         const TY3Vector<float> n = vecYPreciseNormal(av[0], av[1], av[2]);
                         char* p = ac.data() + 84 + 50 * t;
                         const float af[12] = {n.x,     n.y,     n.z,     av[0].x, av[0].y, av[0].z,
                                               av[1].x, av[1].y, av[1].z, av[2].x, av[2].y, av[2].z};
                         std::memcpy(p, af, 48);
                         p[48] = p[49] = 0;
                     }
                 });
    return bWriteAndSync(szPath, ac);
}

// The plain OBJ writer: "v" records with nine significant digits, then "f" records, each part
// encoded into its own piece and the pieces joined in order.
bool bPlainOBJ(const char* szPath, int nThreads)
{
    const auto& [aVertices, aTriangles] = oContour();
    std::vector<std::vector<char>> aacVertices(static_cast<size_t>(nThreads)),
        aacFaces(static_cast<size_t>(nThreads));
    std::vector<std::thread> aThreads;
    const auto fnPart = [&](int i)
    {
        char acLine[128];
        const size_t nV = aVertices.size(), nT = aTriangles.size();
        for (size_t v = nV * size_t(i) / size_t(nThreads); v < nV * size_t(i + 1) / size_t(nThreads); ++v)
        {
            char* p = acLine;
            *p++ = 'v';
            for (int k = 0; k < 3; ++k)
            {
                *p++ = ' ';
                p = std::to_chars(p, acLine + sizeof(acLine), aVertices[v][size_t(k)],
                                  std::chars_format::general, 9)
                        .ptr;
            }
            *p++ = '\n';
            aacVertices[size_t(i)].insert(aacVertices[size_t(i)].end(), acLine, p);
        }
        for (size_t t = nT * size_t(i) / size_t(nThreads); t < nT * size_t(i + 1) / size_t(nThreads); ++t)
        {
            char* p = acLine;
            *p++ = 'f';
            for (int k = 0; k < 3; ++k)
            {
                *p++ = ' ';
                p = std::to_chars(p, acLine + sizeof(acLine), uint64_t(aTriangles[t][size_t(k)]) + 1).ptr;
            }
            *p++ = '\n';
            aacFaces[size_t(i)].insert(aacFaces[size_t(i)].end(), acLine, p);
        }
    };
    for (int i = 1; i < nThreads; ++i)
        aThreads.emplace_back(fnPart, i);
    fnPart(0);
    for (std::thread& o : aThreads)
        o.join();
    std::vector<char> ac;
    for (const auto* paac : {&aacVertices, &aacFaces})
        for (const std::vector<char>& a : *paac)
            ac.insert(ac.end(), a.begin(), a.end());
    return bWriteAndSync(szPath, ac);
}

QByteArray abFile(const QString& str)
{
    QFile o(str);
    return o.open(QIODevice::ReadOnly) ? o.readAll() : QByteArray();
}

// Argument 0: threads (8 or 1); argument 1: 0 STL, 1 OBJ.
void BM_RatioWriter(benchmark::State& oState)
{
    const bool bOneThread = oState.range(0) == 1;
    const bool bOBJ = oState.range(1) == 1;
    oContour();
    const auto oPoolSize = BenchPool::oEightThreadRow(!bOneThread);
    // The system's temporary folder lies on the machine's disk here, as a user's files do.
    const QTemporaryDir oDir;
    const QString strOurs = oDir.filePath(bOBJ ? "ours.obj" : "ours.stl");
    const QByteArray abPeer = QFile::encodeName(oDir.filePath(bOBJ ? "peer.obj" : "peer.stl"));
    bool bOk = true;
    const Kv::CMeshView oView(std::get<0>(oContour()), std::get<1>(oContour()));
    const auto fnOurs = [&]
    {
        const auto fnWrite = [&]
        {
            bOk = (bOBJ ? Kv::bWriteMeshViewToOBJ(oView, strOurs, Kv::EOBJNumbers::Significant9)
                        : Kv::bWriteMeshViewToBinarySTL(oView, strOurs, nullptr)) &&
                  bOk;
        };
        if (bOneThread)
        {
            YThreadPool::poGlobal()->AddWork(fnWrite);
            YThreadPool::poGlobal()->WaitForWork(false);
        }
        else
            fnWrite();
    };
    const auto fnPeer = [&]
    {
        const int nThreads = bOneThread ? 1 : 8;
        bOk =
            (bOBJ ? bPlainOBJ(abPeer.constData(), nThreads) : bPlainSTL(abPeer.constData(), nThreads)) && bOk;
    };
    BenchRatio::RunRatio(
        oState, 5, [] {}, fnOurs, fnPeer);
    if (!bOk)
        oState.SkipWithError("a write failed");
    const QByteArray abOurs = abFile(strOurs);
    oState.counters["same_bytes"] = abOurs == abFile(QFile::decodeName(abPeer)) ? 1 : 0;
    oState.counters["triangles"] = double(std::get<1>(oContour()).size());
    oState.counters["megabytes"] = double(abOurs.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_RatioWriter)
    ->ArgNames({"threads", "obj"})
    ->ArgsProduct({{8, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
