// Saving and loading a 512^3 density field in a project file (MB/s of voxel data and the
// archive's size), and its content hash. Two fields: a ball of radius 240 voxels (mostly
// constant grains, as drawn solids are) and a field whose every grain holds noise (the
// worst case: all 32768 grains own a block). The peers are zlib alone on the same brick
// records: raw deflate of each record on every thread of the pool, the caller's too, and raw
// inflate of each stream, one task per brick on the pool's workers, as saving and loading
// run them. LoadFresh loads in a new process
// each time, on a heap that has never held a field. The Ratio rows run ours and the peer in
// turn, several rounds, on 8 threads (the caller and 7 pool workers, whatever the
// machine's size) or on one pool worker, where every loop of the engine runs inline; they report
// the medians, the spread and the machine's load. Simplify's peer is one thread reading the
// same stored voxels.
#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "BenchPool.h"
#include "BenchRatio.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Hashing/SHA1.h"
#include "support/GridSeams.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace Kv;

namespace
{
std::shared_ptr<CDensityField> poBall()
{
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {512, 512, 512}), CVoxelSize(1.0f));
    po->Clear(0);
    po->Sphere(TY3Vector<float>(256, 256, 256), 240, true, false);
    po->Simplify(nullptr, false);
    return po;
}

std::shared_ptr<CDensityField> poNoise()
{
    auto po =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {512, 512, 512}), CVoxelSize(1.0f));
    po->Clear(0);
    std::mt19937 oRandom(1);
    for (uint32_t n = 0; n < po->nBricks(); ++n)
    {
        CDensityField::CBrick& b = GridSeams::SDensity::oBrick(*po, n);
        GridSeams::SDensity::bAllocate(b);
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        {
            CDensityField::CGrain& o = GridSeams::SDensity::oGrain(b, g);
            GridSeams::SDensity::bAllocate(o, false);
            // Smooth-ish values compress like real densities, not like white noise.
            const unsigned short tBase = (unsigned short)oRandom();
            for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
                GridSeams::SDensity::ptBlock(o)[v] =
                    (unsigned short)(tBase + (v & 15) * 97 + (oRandom() & 255));
            GridSeams::SDensity::InvalidateStatistics(o);
        }
        GridSeams::SDensity::InvalidateStatistics(b);
    }
    po->Simplify(nullptr, false);
    return po;
}

CDensityField& oField(int iKind)
{
    static std::shared_ptr<CDensityField> s_apo[2];
    if (!s_apo[iKind])
        s_apo[iKind] = iKind ? poNoise() : poBall();
    return *s_apo[iKind];
}

// Voxel bytes the archive holds: 2 per constant brick or grain, 8192 per grain with a block.
double dPayload(const CDensityField& f)
{
    double d = 0;
    for (uint32_t n = 0; n < f.nBricks(); ++n)
    {
        const CDensityField::CBrick& b = f.oBrick(n);
        if (!b.bHasGrains())
        {
            d += 2;
            continue;
        }
        d += 512;
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
            d += b.oGrain(g).bHasData() ? 8192 : 2;
    }
    return d;
}

QTemporaryDir& oDir()
{
    static QTemporaryDir s_o;
    return s_o;
}

bool bSave(const CDensityField& f, const QString& strPath)
{
    CProjectFileWriter oWriter;
    if (!oWriter.bOpen(strPath))
        return false;
    const bool bOk = f.bSaveToProjectFile(oWriter, QUuid::createUuid());
    return oWriter.bClose() && bOk;
}

void Save(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    const QString strPath = oDir().filePath(QStringLiteral("save%1.zip").arg(state.range(0)));
    for (auto _ : state)
        if (!bSave(f, strPath))
            state.SkipWithError("save failed");
    const double dBytes = dPayload(f);
    state.counters["MB/s"] = benchmark::Counter(dBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["payload_MB"] = dBytes / 1e6;
    state.counters["archive_MB"] = double(QFileInfo(strPath).size()) / 1e6;
}

std::shared_ptr<CDensityField> poLoadFile(const QString& strPath)
{
    CProjectFileReader oReader;
    if (!oReader.bOpen(strPath))
        return nullptr;
    while (oReader.oXml().readNextStartElement() && oReader.oXml().name() != QLatin1String("DensityField"))
        ;
    return CDensityField::poLoadFromProjectFile(oReader);
}

void Load(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    const QString strPath = oDir().filePath(QStringLiteral("load%1.zip").arg(state.range(0)));
    bSave(f, strPath);
    for (auto _ : state)
        if (!poLoadFile(strPath))
            state.SkipWithError("load failed");
    state.counters["MB/s"] =
        benchmark::Counter(dPayload(f) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The child of LoadFresh: loads the file once and prints the milliseconds it took.
int LoadOnce(const char* pszPath)
{
    const auto t0 = std::chrono::steady_clock::now();
    const bool bOk = poLoadFile(QString::fromLocal8Bit(pszPath)) != nullptr;
    const double dMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.6f\n", bOk ? dMs : -1.0);
    return bOk ? 0 : 1;
}

void LoadFresh(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    const QString strPath = oDir().filePath(QStringLiteral("fresh%1.zip").arg(state.range(0)));
    bSave(f, strPath);
    for (auto _ : state)
    {
        QProcess oChild;
        oChild.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load-once"), strPath});
        if (!oChild.waitForFinished(60000) || oChild.exitCode() != 0)
        {
            state.SkipWithError("the loading process failed");
            break;
        }
        state.SetIterationTime(oChild.readAllStandardOutput().trimmed().toDouble() / 1000.0);
    }
    state.counters["MB/s"] =
        benchmark::Counter(dPayload(f) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The records a save writes, brick by brick, uncompressed.
std::vector<std::vector<uint8_t>> aBrickRecords(const CDensityField& f)
{
    std::vector<std::vector<uint8_t>> a(f.nBricks());
    for (uint32_t n = 0; n < f.nBricks(); ++n)
    {
        const CDensityField::CBrick& b = f.oBrick(n);
        std::vector<uint8_t>& r = a[n];
        auto fnAppend = [&r](const void* p, size_t nBytes)
        { r.insert(r.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + nBytes); };
        if (!b.bHasGrains())
        {
            const unsigned short t = b.tConstant();
            fnAppend(&t, 2);
            continue;
        }
        uint8_t aBits[CDensityField::nBrickGrains / 8] = {};
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
            if (b.oGrain(g).bHasData())
                aBits[g >> 3] |= uint8_t(1u << (g & 7));
        fnAppend(aBits, sizeof(aBits));
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        {
            const CDensityField::CGrain& o = b.oGrain(g);
            if (o.bHasData())
                fnAppend(o.pData(), 8192);
            else
                fnAppend(&o.tConstant(), 2);
        }
    }
    return a;
}

// Raw deflate at the archive's settings into a buffer of deflateBound bytes.
std::vector<uint8_t> aDeflate(const std::vector<uint8_t>& aIn)
{
    z_stream o{};
    deflateInit2(&o, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> aOut(deflateBound(&o, uLong(aIn.size())));
    o.next_in = const_cast<uint8_t*>(aIn.data());
    o.avail_in = uInt(aIn.size());
    o.next_out = aOut.data();
    o.avail_out = uInt(aOut.size());
    deflate(&o, Z_FINISH);
    aOut.resize(aOut.size() - o.avail_out);
    deflateEnd(&o);
    return aOut;
}

bool bInflate(const std::vector<uint8_t>& aIn, uint8_t* pOut, size_t nOut)
{
    z_stream o{};
    inflateInit2(&o, -MAX_WBITS);
    o.next_in = const_cast<uint8_t*>(aIn.data());
    o.avail_in = uInt(aIn.size());
    o.next_out = pOut;
    o.avail_out = uInt(nOut);
    const int iResult = inflate(&o, Z_FINISH);
    inflateEnd(&o);
    return iResult == Z_STREAM_END && o.avail_out == 0;
}

// One task per brick on the engine's pool.
template <class F> void ForEachBrick(size_t nBricks, const F& fnBrick)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (size_t n = 0; n < nBricks; ++n)
        poPool->AddWork([&fnBrick, n] { fnBrick(n); });
    poPool->WaitForWork(false);
}

// The bricks on every thread of the pool, the caller's too, as saving runs them: each thread
// takes the next brick until none is left.
template <class F> void ForEachBrickOnEveryThread(size_t nBricks, const F& fnBrick)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    std::atomic<size_t> nNext{0};
    auto fnTake = [&]
    {
        for (size_t n = nNext++; n < nBricks; n = nNext++)
            fnBrick(n);
    };
    for (unsigned k = 0; k < poPool->nThreadCount(); ++k)
        poPool->AddWork(fnTake);
    fnTake();
    poPool->WaitForWork(false);
}

void ZlibDeflate(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    const std::vector<std::vector<uint8_t>> aRecords = aBrickRecords(f);
    std::vector<std::vector<uint8_t>> aStreams(aRecords.size());
    for (auto _ : state)
        ForEachBrickOnEveryThread(aRecords.size(), [&](size_t n) { aStreams[n] = aDeflate(aRecords[n]); });
    state.counters["MB/s"] =
        benchmark::Counter(dPayload(f) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void ZlibInflate(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    const std::vector<std::vector<uint8_t>> aRecords = aBrickRecords(f);
    std::vector<std::vector<uint8_t>> aStreams(aRecords.size()), aOut(aRecords.size());
    for (size_t n = 0; n < aRecords.size(); ++n)
    {
        aStreams[n] = aDeflate(aRecords[n]);
        aOut[n].resize(aRecords[n].size());
    }
    for (auto _ : state)
        ForEachBrick(aRecords.size(),
                     [&](size_t n)
                     {
                         if (!bInflate(aStreams[n], aOut[n].data(), aOut[n].size()))
                             std::abort();
                     });
    state.counters["MB/s"] =
        benchmark::Counter(dPayload(f) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Runs fn on one pool worker, where the engine's loops run inline, and waits for it.
template <class F> void OnOneWorker(const F& fn)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    poPool->AddWork([&fn] { fn(); });
    poPool->WaitForWork(false);
}

using BenchRatio::RunRatio;

// Save against raw deflate of the same records: range(0) the field, range(1) 0 for 8
// threads, 1 for one worker.
void RatioSave(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    const bool bOne = state.range(1) != 0;
    const auto oPoolSize = BenchPool::oEightThreadRow(!bOne);
    const QString strPath = oDir().filePath(QStringLiteral("ratio%1.zip").arg(state.range(0)));
    const std::vector<std::vector<uint8_t>> aRecords = aBrickRecords(f);
    std::vector<std::vector<uint8_t>> aStreams(aRecords.size());
    auto fnOurs = [&]
    {
        if (!bSave(f, strPath))
            std::abort();
    };
    auto fnPeer = [&]
    {
        if (bOne)
            for (size_t n = 0; n < aRecords.size(); ++n)
                aStreams[n] = aDeflate(aRecords[n]);
        else
            ForEachBrickOnEveryThread(aRecords.size(),
                                      [&](size_t n) { aStreams[n] = aDeflate(aRecords[n]); });
    };
    RunRatio(
        state, 5, [] {}, [&] { bOne ? OnOneWorker(fnOurs) : fnOurs(); },
        [&] { bOne ? OnOneWorker(fnPeer) : fnPeer(); });
}

// Load (with its Simplify) against raw inflate of the same records.
void RatioLoad(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    const bool bOne = state.range(1) != 0;
    const auto oPoolSize = BenchPool::oEightThreadRow(!bOne);
    const QString strPath = oDir().filePath(QStringLiteral("ratioload%1.zip").arg(state.range(0)));
    bSave(f, strPath);
    const std::vector<std::vector<uint8_t>> aRecords = aBrickRecords(f);
    std::vector<std::vector<uint8_t>> aStreams(aRecords.size()), aOut(aRecords.size());
    for (size_t n = 0; n < aRecords.size(); ++n)
    {
        aStreams[n] = aDeflate(aRecords[n]);
        aOut[n].resize(aRecords[n].size());
    }
    auto fnOurs = [&]
    {
        if (!poLoadFile(strPath))
            std::abort();
    };
    auto fnInflate = [&](size_t n)
    {
        if (!bInflate(aStreams[n], aOut[n].data(), aOut[n].size()))
            std::abort();
    };
    auto fnPeer = [&]
    {
        if (bOne)
            for (size_t n = 0; n < aRecords.size(); ++n)
                fnInflate(n);
        else
            ForEachBrick(aRecords.size(), fnInflate);
    };
    RunRatio(
        state, 7, [] {}, [&] { bOne ? OnOneWorker(fnOurs) : fnOurs(); },
        [&] { bOne ? OnOneWorker(fnPeer) : fnPeer(); });
}

// Every grain of a 512^3 field written with a ball's densities (radius 205 voxels), its
// statistics stale, as after drawing: Simplify analyses every grain and folds the uniform.
void FillStaleBall(CDensityField& f)
{
    ForEachBrick(f.nBricks(),
                 [&f](size_t n)
                 {
                     CDensityField::CBrick& b = GridSeams::SDensity::oBrick(f, uint32_t(n));
                     if (!GridSeams::SDensity::bAllocate(b))
                         std::abort();
                     const int bx = int(n & 1), by = int((n >> 1) & 1), bz = int(n >> 2);
                     for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
                     {
                         CDensityField::CGrain& o = GridSeams::SDensity::oGrain(b, g);
                         if (!GridSeams::SDensity::bAllocate(o, false))
                             std::abort();
                         const int x0 = 256 * bx + 16 * int(g & 15), y0 = 256 * by + 16 * int((g >> 4) & 15),
                                   z0 = 256 * bz + 16 * int(g >> 8);
                         unsigned short* pt = GridSeams::SDensity::ptBlock(o);
                         for (int z = 0; z < 16; ++z)
                             for (int y = 0; y < 16; ++y)
                                 for (int x = 0; x < 16; ++x)
                                 {
                                     const double dx = x0 + x + 0.5 - 256, dy = y0 + y + 0.5 - 256,
                                                  dz = z0 + z + 0.5 - 256;
                                     const double d = std::sqrt(dx * dx + dy * dy + dz * dz) - 205;
                                     const double v = std::clamp(0.5 - d / (2.0 * std::sqrt(3.0)), 0.0, 1.0);
                                     *pt++ = (unsigned short)std::lround(v * 65535.0);
                                 }
                         GridSeams::SDensity::InvalidateStatistics(o);
                     }
                     GridSeams::SDensity::InvalidateStatistics(b);
                 });
}

// What one thread needs to read every stored voxel once: the floor of any analysis.
uint64_t nReadStored(const CDensityField& f)
{
    uint64_t nSum = 0;
    for (uint32_t n = 0; n < f.nBricks(); ++n)
    {
        const CDensityField::CBrick& b = f.oBrick(n);
        if (!b.bHasGrains())
            continue;
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        {
            const CDensityField::CGrain& o = b.oGrain(g);
            if (!o.bHasData())
                continue;
            uint32_t nGrain = 0;
            for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
                nGrain += o.pData()[v];
            nSum += nGrain;
        }
    }
    return nSum;
}

// Simplify (range(0): 0 on 8 threads, 1 on one worker) against one thread reading the
// same stored voxels.
void RatioSimplify(benchmark::State& state)
{
    const bool bOne = state.range(0) != 0;
    const auto oPoolSize = BenchPool::oEightThreadRow(!bOne);
    std::unique_ptr<CDensityField> po;
    auto fnPrepare = [&]
    {
        po.reset();
        po = std::make_unique<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {512, 512, 512}), CVoxelSize(1.0f));
        po->Clear(0);
        FillStaleBall(*po);
    };
    auto fnOurs = [&]
    {
        auto fn = [&] { po->Simplify(nullptr, false); };
        bOne ? OnOneWorker(fn) : fn();
    };
    auto fnPeer = [&] { OnOneWorker([&] { benchmark::DoNotOptimize(nReadStored(*po)); }); };
    RunRatio(state, 5, fnPrepare, fnOurs, fnPeer);
    state.counters["stored_MB"] = 512.0 * 512 * 512 * 2 / 1e6;
}

// Only grains that own a block are hashed; constant grains and bricks come from digest
// caches, which are cleared before every run so that each run computes what it needs.
void ContentHash(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    double dHashed = 0;
    for (uint32_t n = 0; n < f.nBricks(); ++n)
        if (f.oBrick(n).bHasGrains())
            for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
                dHashed += f.oBrick(n).oGrain(g).bHasData() ? 8192 : 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (YSHA1::SUniformDigestCache* po : {&YSHA1::oGrainDigestCache(), &YSHA1::oBrickDigestCache()})
            for (std::atomic<uint8_t>& b : po->abKnown)
                b.store(0, std::memory_order_relaxed);
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.strContentHash());
    }
    state.counters["hashed_MB/s"] =
        benchmark::Counter(dHashed / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["hashed_MB"] = dHashed / 1e6;
}
} // namespace

BENCHMARK(Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZlibDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadFresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RatioSave)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RatioLoad)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RatioSimplify)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ContentHash)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication oApp(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0)
        return LoadOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
