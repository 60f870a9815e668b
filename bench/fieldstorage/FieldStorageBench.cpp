// Saving and loading a 512^3 density field in a project file (MB/s of voxel data and the
// archive's size), and its content hash. Two fields: a ball of radius 240 voxels (mostly
// constant grains, as drawn solids are) and a field whose every grain holds noise (the
// worst case: all 32768 grains own a block).
#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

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
        CDensityField::CBrick& b = po->oBrick(n);
        b.bAllocate();
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        {
            CDensityField::CGrain& o = b.oGrain(g);
            o.bAllocate(false);
            // Smooth-ish values compress like real densities, not like white noise.
            const unsigned short tBase = (unsigned short)oRandom();
            for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
                o.pData()[v] = (unsigned short)(tBase + (v & 15) * 97 + (oRandom() & 255));
            o.m_bStatisticsValid = false;
        }
        b.m_bStatisticsValid = false;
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

void Load(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    const QString strPath = oDir().filePath(QStringLiteral("load%1.zip").arg(state.range(0)));
    bSave(f, strPath);
    for (auto _ : state)
    {
        CProjectFileReader oReader;
        oReader.bOpen(strPath);
        while (oReader.oXml().readNextStartElement() &&
               oReader.oXml().name() != QLatin1String("DensityField"))
            ;
        if (!CDensityField::poLoadFromProjectFile(oReader))
            state.SkipWithError("load failed");
    }
    state.counters["MB/s"] =
        benchmark::Counter(dPayload(f) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void ContentHash(benchmark::State& state)
{
    CDensityField& f = oField(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.strContentHash());
    state.counters["voxel_MB/s"] =
        benchmark::Counter(512.0 * 512 * 512 * 2 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK(Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ContentHash)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
