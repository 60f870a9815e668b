// The mesh import road on binary STL images built in memory: the ratio rows on the closed
// bunny, a torus knot and the large image below; the other rows on the large image. Read
// and weld in one (the import's, which drops the merged vertices and never makes them) and
// split, in triangles per second, beside its plain reference (a plain read, a hash weld and
// a union-find split of the same image; ratio rows time the two in turn on 8 threads and on
// one), the memory floor of this machine (one plain pass copying the same file image), the
// steps alone, and the read and the weld that text and OBJ images go through.
//
// The image holds a 10 x 10 grid of closed tori of 100,000 triangles each, in millimetres
// (the import tolerance is 0.001 units), so the weld merges five of every six corners and
// the split finds 100 solids.

#include "BenchPool.h"
#include "BenchRatio.h"
#include "Concurrency/ThreadPool.h"
#include "Mesh/MeshFileReaders.h"
#include "Platform/HeapReuse.h"
#include "Runtime/AssetProvider.h"
#include "SparseGrid/VoxelSize.h"
#include "support/TorusKnot.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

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

// The image read and welded as the import does it, the weld's counts in oWeld.
std::shared_ptr<Kv::CMeshIOData> poReadWelded(std::pair<uint32_t, uint32_t>& oWeld)
{
    return Kv::poReadWeldedSTL(QStringLiteral("tori.stl"), abImage(), Kv::CVoxelSize(10.0f), nullptr, oWeld);
}

// Page faults the whole process has taken so far.
double dProcessPageFaults()
{
    rusage o{};
    getrusage(RUSAGE_SELF, &o);
    return double(o.ru_minflt + o.ru_majflt);
}

// Large (2 MiB) pages the system has handed out at faults so far, on the whole machine.
double dLargePageFaults()
{
    std::ifstream o("/proc/vmstat");
    std::string strName;
    double d = 0;
    while (o >> strName >> d)
        if (strName == "thp_fault_alloc")
            return d;
    return 0;
}

void SetTriangleRate(benchmark::State& oState)
{
    oState.SetItemsProcessed(int64_t(oState.iterations()) * nTriangles());
    oState.counters["triangles"] = nTriangles();
}

void BM_ReadWeldSplit(benchmark::State& oState)
{
    for (auto _ : oState)
    {
        std::pair<uint32_t, uint32_t> oWeld;
        auto po = poReadWelded(oWeld);
        po->ReportReduction(Kv::CMeshIOData::EWeldState::eAsWelded);
        po->SplitIntoSolids(nullptr, Kv::CMeshIOData::EWeldState::eAsWelded);
        if (po->mapSolidTriangleCount.size() != size_t(nGrid * nGrid) || oWeld.second != 0)
            oState.SkipWithError("unexpected split");
        benchmark::DoNotOptimize(po);
    }
    SetTriangleRate(oState);
}

// The plain reference of the whole road: the facets read into a corner array, a weld of
// equal positions through an open-addressing hash table, and a split into solids by
// union-find over the welded corners. It checks nothing a real import must (counts, finite
// values, degenerate facets) and welds exact matches only, so it bounds what the import
// can reach. Returns the number of solids.
size_t nPlainReadWeldSplit(const QByteArray& ab = abImage())
{
    const char* p = ab.constData() + 84;
    uint32_t n;
    std::memcpy(&n, ab.constData() + 80, 4);
    // Fresh buffers ask for large pages as the import's own do: page faults cost tens of
    // microseconds each on a virtual machine.
    std::vector<float> afCorners = Kv::Platform::aFreshVector<float>(size_t(n) * 9);
    for (uint32_t t = 0; t < n; ++t)
        std::memcpy(&afCorners[size_t(t) * 9], p + size_t(t) * 50 + 12, 36);

    // Weld: the first corner of each position becomes its vertex.
    size_t nSlots = 1;
    while (nSlots < size_t(n) * 2)
        nSlots <<= 1;
    std::vector<uint32_t> anSlot = Kv::Platform::aFreshVector<uint32_t>(nSlots, UINT32_MAX);
    std::vector<uint32_t> anVertexOfCorner = Kv::Platform::aFreshVector<uint32_t>(size_t(n) * 3);
    std::vector<uint32_t> anFirstCorner;
    anFirstCorner.reserve(size_t(n) * 3);
    Kv::Platform::AdviseLargePagesForGrowth(anFirstCorner);
    for (size_t c = 0; c < size_t(n) * 3; ++c)
    {
        uint32_t au[3];
        std::memcpy(au, &afCorners[3 * c], 12);
        uint64_t h = (au[0] * 0x9E3779B97F4A7C15ull) ^ (au[1] * 0xC2B2AE3D27D4EB4Full) ^
                     (au[2] * 0x165667B19E3779F9ull);
        h ^= h >> 29;
        size_t i = size_t(h) & (nSlots - 1);
        for (;; i = (i + 1) & (nSlots - 1))
        {
            if (anSlot[i] == UINT32_MAX)
            {
                anSlot[i] = uint32_t(anFirstCorner.size());
                anFirstCorner.push_back(uint32_t(c));
                break;
            }
            if (std::memcmp(&afCorners[3 * size_t(anFirstCorner[anSlot[i]])], au, 12) == 0)
                break;
        }
        anVertexOfCorner[c] = anSlot[i];
    }

    // Split: union-find over the vertices, with path halving.
    std::vector<uint32_t> anParent = Kv::Platform::aFreshVector<uint32_t>(anFirstCorner.size());
    for (uint32_t v = 0; v < anParent.size(); ++v)
        anParent[v] = v;
    const auto nRoot = [&](uint32_t v)
    {
        while (anParent[v] != v)
            v = anParent[v] = anParent[anParent[v]];
        return v;
    };
    for (size_t t = 0; t < n; ++t)
    {
        const uint32_t a = nRoot(anVertexOfCorner[3 * t]);
        for (int k = 1; k < 3; ++k)
        {
            const uint32_t b = nRoot(anVertexOfCorner[3 * t + size_t(k)]);
            if (a != b)
                anParent[b] = a;
        }
    }
    size_t nSolids = 0;
    for (uint32_t v = 0; v < anParent.size(); ++v)
        nSolids += anParent[v] == v;
    benchmark::DoNotOptimize(anVertexOfCorner.data());
    return nSolids;
}

// The same reference on nThreads threads of its own: each reads a share of the facets, the
// weld inserts corners into one table by compare-and-swap (a position's vertex is the
// corner that claimed its slot), and the split joins roots by compare-and-swap, the larger
// root under the smaller. Returns the number of solids.
size_t nPlainReadWeldSplitOnThreads(int nThreads, const QByteArray& ab = abImage())
{
    const char* p = ab.constData() + 84;
    uint32_t n;
    std::memcpy(&n, ab.constData() + 80, 4);
    const size_t nCorners = size_t(n) * 3;
    const auto Run = [nThreads](size_t nItems, const auto& fnRange)
    {
        std::vector<std::thread> aThreads;
        for (int i = 0; i < nThreads; ++i)
            aThreads.emplace_back(
                [&, i] {
                    fnRange(nItems * size_t(i) / size_t(nThreads), nItems * size_t(i + 1) / size_t(nThreads));
                });
        for (std::thread& o : aThreads)
            o.join();
    };
    std::vector<float> afCorners = Kv::Platform::aFreshVector<float>(nCorners * 3);
    Run(n,
        [&](size_t nBegin, size_t nEnd)
        {
            for (size_t t = nBegin; t < nEnd; ++t)
                std::memcpy(&afCorners[t * 9], p + t * 50 + 12, 36);
        });

    size_t nSlots = 1;
    while (nSlots < nCorners * 2 / 3)
        nSlots <<= 1;
    // Slots hold a corner index plus one; zero is empty.
    std::vector<uint32_t> anSlot = Kv::Platform::aFreshVector<uint32_t>(nSlots, 0);
    std::vector<uint32_t> anVertexOfCorner = Kv::Platform::aFreshVector<uint32_t>(nCorners);
    Run(nCorners,
        [&](size_t nBegin, size_t nEnd)
        {
            for (size_t c = nBegin; c < nEnd; ++c)
            {
                uint32_t au[3];
                std::memcpy(au, &afCorners[3 * c], 12);
                uint64_t h = (au[0] * 0x9E3779B97F4A7C15ull) ^ (au[1] * 0xC2B2AE3D27D4EB4Full) ^
                             (au[2] * 0x165667B19E3779F9ull);
                h ^= h >> 29;
                for (size_t i = size_t(h) & (nSlots - 1);; i = (i + 1) & (nSlots - 1))
                {
                    std::atomic_ref<uint32_t> oSlot(anSlot[i]);
                    uint32_t nHeld = oSlot.load(std::memory_order_acquire);
                    if (nHeld == 0 &&
                        oSlot.compare_exchange_strong(nHeld, uint32_t(c) + 1, std::memory_order_acq_rel))
                    {
                        anVertexOfCorner[c] = uint32_t(c);
                        break;
                    }
                    if (std::memcmp(&afCorners[3 * size_t(nHeld - 1)], au, 12) == 0)
                    {
                        anVertexOfCorner[c] = nHeld - 1;
                        break;
                    }
                }
            }
        });

    std::vector<uint32_t> anParent = Kv::Platform::aFreshVector<uint32_t>(nCorners);
    Run(nCorners,
        [&](size_t nBegin, size_t nEnd)
        {
            for (size_t c = nBegin; c < nEnd; ++c)
                anParent[c] = uint32_t(c);
        });
    const auto oParent = [&](uint32_t v) { return std::atomic_ref<uint32_t>(anParent[v]); };
    const auto nRoot = [&](uint32_t v)
    {
        for (uint32_t q; (q = oParent(v).load(std::memory_order_relaxed)) != v;)
        {
            const uint32_t g = oParent(q).load(std::memory_order_relaxed);
            oParent(v).store(g, std::memory_order_relaxed);
            v = g;
        }
        return v;
    };
    Run(n,
        [&](size_t nBegin, size_t nEnd)
        {
            for (size_t t = nBegin; t < nEnd; ++t)
                for (int k = 1; k < 3; ++k)
                    for (uint32_t a = anVertexOfCorner[3 * t], b = anVertexOfCorner[3 * t + size_t(k)];;)
                    {
                        a = nRoot(a);
                        b = nRoot(b);
                        if (a == b)
                            break;
                        if (b < a)
                            std::swap(a, b);
                        uint32_t nExpected = b;
                        if (oParent(b).compare_exchange_strong(nExpected, a, std::memory_order_relaxed))
                            break;
                    }
        });
    std::atomic<size_t> nSolids{0};
    Run(nCorners,
        [&](size_t nBegin, size_t nEnd)
        {
            size_t nHere = 0;
            for (size_t c = nBegin; c < nEnd; ++c)
                nHere += anVertexOfCorner[c] == c && anParent[c] == c;
            nSolids += nHere;
        });
    return nSolids;
}

void BM_PlainReadWeldSplit(benchmark::State& oState)
{
    for (auto _ : oState)
        if (nPlainReadWeldSplit() != size_t(nGrid * nGrid))
            oState.SkipWithError("unexpected split");
    SetTriangleRate(oState);
}

// The images of the ratio rows and the solids each holds: 0 the tori above, 1 the closed
// scanned bunny in millimetres (about 70,000 triangles), 2 the tests' torus knot (100,000
// triangles).
struct SRowImage
{
    QByteArray ab;
    size_t nSolids;
};

QByteArray abBinarySTL(const std::vector<float>& afCorners)
{
    const uint32_t n = uint32_t(afCorners.size() / 9);
    std::vector<char> ac(84 + 50 * size_t(n), '\0');
    std::memcpy(ac.data() + 80, &n, 4);
    for (uint32_t t = 0; t < n; ++t)
        std::memcpy(ac.data() + 84 + 50 * size_t(t) + 12, &afCorners[9 * size_t(t)], 36);
    return QByteArray(ac.data(), int(ac.size()));
}

SRowImage oMakeRowImage(int nImage)
{
    if (nImage == 0)
        return {abImage(), size_t(nGrid * nGrid)};
    std::vector<float> af;
    if (nImage == 1)
    {
        QFile oFile(
            QDir::cleanPath(QStringLiteral(PLEXA_BENCH_DATA_DIR "/../../tests/data/mesh/bunny-closed.stl")));
        if (!oFile.open(QIODevice::ReadOnly))
            std::abort();
        const QByteArray ab = oFile.readAll();
        uint32_t n;
        std::memcpy(&n, ab.constData() + 80, 4);
        af.resize(9 * size_t(n));
        for (uint32_t t = 0; t < n; ++t)
            std::memcpy(&af[9 * size_t(t)], ab.constData() + 84 + 50 * size_t(t) + 12, 36);
        for (float& f : af)
            f *= 1000.0f;
    }
    else
    {
        const TestSupport::STorusKnot o = TestSupport::oTorusKnot(1000, 50);
        for (const uint32_t v : o.anCorners)
            af.insert(af.end(), {o.afPositions[3 * v], o.afPositions[3 * v + 1], o.afPositions[3 * v + 2]});
    }
    return {abBinarySTL(af), 1};
}

// Each made on first use.
const SRowImage& oRowImage(int nImage)
{
    static std::map<int, SRowImage> s_map;
    auto it = s_map.find(nImage);
    if (it == s_map.end())
        it = s_map.emplace(nImage, oMakeRowImage(nImage)).first;
    return it->second;
}

// The import road against its plain reference, interleaved in one process: argument 8 is
// the caller and 7 pool workers against the reference on 8 threads, argument 1 the import
// inside one pool task (every step inline on that thread) against the one-thread reference;
// the second argument is the image (oRowImage).
void BM_RatioImport(benchmark::State& oState)
{
    const bool bOneThread = oState.range(0) == 1;
    const SRowImage& oImage = oRowImage(int(oState.range(1)));
    const auto oPoolSize = BenchPool::oEightThreadRow(!bOneThread);
    YThreadPool* poPool = YThreadPool::poGlobal();
    bool bSplitOk = true;
    double dOursFaults = 0, dPeerFaults = 0;
    int nOurs = 0, nPeer = 0;
    const auto fnOurs = [&]
    {
        const double dFaults0 = dProcessPageFaults();
        const auto fnImport = [&]
        {
            std::pair<uint32_t, uint32_t> oWeld;
            auto po = Kv::poReadWeldedSTL(QStringLiteral("image.stl"), oImage.ab, Kv::CVoxelSize(10.0f),
                                          nullptr, oWeld);
            po->ReportReduction(Kv::CMeshIOData::EWeldState::eAsWelded);
            po->SplitIntoSolids(nullptr, Kv::CMeshIOData::EWeldState::eAsWelded);
            bSplitOk = bSplitOk && po->mapSolidTriangleCount.size() == oImage.nSolids;
        };
        if (bOneThread)
        {
            poPool->AddWork(fnImport);
            poPool->WaitForWork(false);
        }
        else
            fnImport();
        dOursFaults += dProcessPageFaults() - dFaults0;
        ++nOurs;
    };
    const auto fnPeer = [&]
    {
        const double dFaults0 = dProcessPageFaults();
        const size_t nSolids =
            bOneThread ? nPlainReadWeldSplit(oImage.ab) : nPlainReadWeldSplitOnThreads(8, oImage.ab);
        bSplitOk = bSplitOk && nSolids == oImage.nSolids;
        dPeerFaults += dProcessPageFaults() - dFaults0;
        ++nPeer;
    };
    // The images are made before the first round, so that neither side's first time (nor its
    // page faults) includes making them.
    BenchRatio::RunRatio(
        oState, oImage.ab.size() > (64 << 20) ? 5 : 15, [] {}, fnOurs, fnPeer);
    if (!bSplitOk)
        oState.SkipWithError("unexpected split");
    oState.counters["threads"] = bOneThread ? 1 : poPool->nThreadCount() + 1;
    uint32_t nFacets;
    std::memcpy(&nFacets, oImage.ab.constData() + 80, 4);
    oState.counters["triangles"] = nFacets;
    // Page faults per import, on every thread of the process.
    oState.counters["ours_faults"] = dOursFaults / std::max(1, nOurs);
    oState.counters["peer_faults"] = dPeerFaults / std::max(1, nPeer);
}

// The image written once to a file, as the import finds it on disk.
const QString& strImageFile()
{
    static QTemporaryDir s_oDir;
    static const QString s_str = [&]
    {
        const QString str = s_oDir.filePath(QStringLiteral("tori.stl"));
        QFile oFile(str);
        if (!oFile.open(QIODevice::WriteOnly) || oFile.write(abImage()) != abImage().size())
            std::abort();
        return str;
    }();
    return s_str;
}

// The import road step by step, 5 rounds: for each step (the file read through the asset
// loader, from the system's cache after the first round; read and weld of those bytes; the
// reduction report; split) its median time in ms, and per call its page faults on every
// thread (faults) and the large pages the machine handed out meanwhile (large; others'
// programs count too). Argument 8: the caller and 7 pool workers; 1: inside one pool task.
void BM_ImportSteps(benchmark::State& oState)
{
    const bool bOneThread = oState.range(0) == 1;
    const auto oPoolSize = BenchPool::oEightThreadRow(!bOneThread);
    YThreadPool* poPool = YThreadPool::poGlobal();
    constexpr int nRounds = 5;
    static const char* const aszSteps[] = {"file", "read_weld", "reduce", "split"};
    constexpr size_t nSteps = std::size(aszSteps);
    std::array<std::vector<double>, nSteps> aadMs;
    std::array<double, nSteps> adFaults{}, adLarge{};
    bool bSameBytes = true;
    const auto fnImport = [&]
    {
        QByteArray abFile;
        std::shared_ptr<Kv::CMeshIOData> po;
        std::pair<uint32_t, uint32_t> oWeld;
        const std::array<std::function<void()>, nSteps> afnSteps = {
            [&] { abFile = oYLoadAsset(strImageFile()); },
            [&] {
                po = Kv::poReadWeldedSTL(QStringLiteral("tori.stl"), abFile, Kv::CVoxelSize(10.0f), nullptr,
                                         oWeld);
            },
            [&] { po->ReportReduction(Kv::CMeshIOData::EWeldState::eAsWelded); },
            [&] { po->SplitIntoSolids(nullptr, Kv::CMeshIOData::EWeldState::eAsWelded); }};
        for (size_t i = 0; i < afnSteps.size(); ++i)
        {
            const double dFaults0 = dProcessPageFaults(), dLarge0 = dLargePageFaults();
            const auto t0 = std::chrono::steady_clock::now();
            afnSteps[i]();
            aadMs[i].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            adFaults[i] += dProcessPageFaults() - dFaults0;
            adLarge[i] += dLargePageFaults() - dLarge0;
            if (i == 0)
                bSameBytes = bSameBytes && abFile == abImage();
        }
    };
    // Made and written before the first round: the first step's time and faults are its own.
    strImageFile();
    for (auto _ : oState)
        for (int r = 0; r < nRounds; ++r)
            if (bOneThread)
            {
                poPool->AddWork(fnImport);
                poPool->WaitForWork(false);
            }
            else
                fnImport();
    if (!bSameBytes)
        oState.SkipWithError("the file read back differs");
    for (size_t i = 0; i < aadMs.size(); ++i)
    {
        std::sort(aadMs[i].begin(), aadMs[i].end());
        const std::string str = aszSteps[i];
        oState.counters[str + "_ms"] = aadMs[i][aadMs[i].size() / 2];
        oState.counters[str + "_faults"] = adFaults[i] / nRounds;
        oState.counters[str + "_large"] = adLarge[i] / nRounds;
    }
    oState.counters["load"] = BenchRatio::dLoadAverage();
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
        benchmark::DoNotOptimize(po->oWeldVerticesDroppingMerged(oImport, nullptr));
    }
    SetTriangleRate(oState);
}

void BM_SplitOnly(benchmark::State& oState)
{
    for (auto _ : oState)
    {
        oState.PauseTiming();
        std::pair<uint32_t, uint32_t> oWeld;
        auto po = poReadWelded(oWeld);
        po->ReportReduction(Kv::CMeshIOData::EWeldState::eAsWelded);
        oState.ResumeTiming();
        po->SplitIntoSolids(nullptr, Kv::CMeshIOData::EWeldState::eAsWelded);
    }
    SetTriangleRate(oState);
}

} // namespace

BENCHMARK(BM_RatioImport)
    ->ArgNames({"threads", "image"})
    ->ArgsProduct({{8, 1}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ImportSteps)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadWeldSplit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlainReadWeldSplit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MemoryFloorCopy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WeldOnly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SplitOnly)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
