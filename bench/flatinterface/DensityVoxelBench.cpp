// The per-voxel exports of the flat interface, called through their C symbols as an app's
// runtime calls them, against the engine's own calls on the same field: a 256^3 field of one
// voxel per unit with a ball in it, the same random positions for both. The difference is
// the export's share: the border guard, the handle's lookup and, for writes, the
// copy-on-write check and the gradients flag.

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Utilities/DensityField.h"
#include "Utilities/Handle.h"
#include "Utilities/VoxelSize.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Kv;

// Any family's dispose releases any handle.
extern "C" void DensityField__Dispose(void* pHandle);

namespace
{
constexpr int n256 = 256;
constexpr size_t nPositions = 1 << 16;

struct SFixture
{
    void* hSize = nullptr;
    void* hField = nullptr;
    CDensityField* poField = nullptr;
    std::vector<TY3IntVector<int>> avecVoxels;
    std::vector<TY3Vector<float>> avecPositions;

    SFixture()
    {
        hSize = VoxelSize_VoxelSize(1.0f);
        hField = DensityField_DensityField(TYIntegerBox<int>({0, 0, 0}, {n256, n256, n256}), hSize);
        DensityField_Sphere(hField, TY3Vector<float>(128, 128, 128), 100, true, false);
        poField = FlatInterface::poObjectOf<CDensityInstance>("bench", hField)->poField().get();
        std::mt19937 oRandom(7);
        std::uniform_int_distribution<int> oIndex(0, n256 - 1);
        std::uniform_real_distribution<float> oUnits(1.0f, float(n256) - 1.0f);
        for (size_t i = 0; i < nPositions; ++i)
        {
            avecVoxels.emplace_back(oIndex(oRandom), oIndex(oRandom), oIndex(oRandom));
            avecPositions.emplace_back(oUnits(oRandom), oUnits(oRandom), oUnits(oRandom));
        }
        // Every grain the writers touch exists before the runs start, so that the first run
        // does not pay for their allocation and the two sides measure the same write.
        for (size_t i = 0; i < nPositions; ++i)
            poField->bSetValue(avecVoxels[i], poField->tGetValue(avecVoxels[i]) ^ 1);
    }
    ~SFixture()
    {
        DensityField__Dispose(hField);
        DensityField__Dispose(hSize);
    }
};

SFixture& oFixture()
{
    static SFixture o;
    return o;
}

// One call per iteration, cycling over the fixture's voxels and positions.
template <typename F> void RunOverPositions(benchmark::State& oState, F fnCall)
{
    SFixture& o = oFixture();
    size_t i = 0;
    for (auto _ : oState)
    {
        fnCall(o, i);
        i = (i + 1) & (nPositions - 1);
    }
    oState.SetItemsProcessed(oState.iterations());
}

} // namespace

static void BM_ExportSetRawValue(benchmark::State& oState)
{
    RunOverPositions(oState, [](SFixture& o, size_t i)
                     { DensityField_SetRawValue(o.hField, o.avecVoxels[i], uint16_t(i)); });
}
BENCHMARK(BM_ExportSetRawValue);

static void BM_EngineSetValue(benchmark::State& oState)
{
    RunOverPositions(oState, [](SFixture& o, size_t i)
                     { benchmark::DoNotOptimize(o.poField->bSetValue(o.avecVoxels[i], uint16_t(i))); });
}
BENCHMARK(BM_EngineSetValue);

static void BM_ExportGetRawValue(benchmark::State& oState)
{
    RunOverPositions(oState, [](SFixture& o, size_t i)
                     { benchmark::DoNotOptimize(DensityField_ushGetRawValue(o.hField, o.avecVoxels[i])); });
}
BENCHMARK(BM_ExportGetRawValue);

static void BM_EngineGetValue(benchmark::State& oState)
{
    RunOverPositions(oState, [](SFixture& o, size_t i)
                     { benchmark::DoNotOptimize(o.poField->tGetValue(o.avecVoxels[i])); });
}
BENCHMARK(BM_EngineGetValue);

static void BM_ExportGetValueAtPosition(benchmark::State& oState)
{
    RunOverPositions(oState, [](SFixture& o, size_t i)
                     { benchmark::DoNotOptimize(DensityField_fGetValue2(o.hField, o.avecPositions[i])); });
}
BENCHMARK(BM_ExportGetValueAtPosition);

// The engine's interpolated read at the same positions, in voxel coordinates.
static void BM_EngineFGetValue(benchmark::State& oState)
{
    RunOverPositions(oState,
                     [](SFixture& o, size_t i)
                     {
                         const TY3Vector<float>& p = o.avecPositions[i];
                         benchmark::DoNotOptimize(o.poField->fGetValue(
                             TY3Vector<float>(p.x - 0.5f, p.y - 0.5f, p.z - 0.5f), false, false, false));
                     });
}
BENCHMARK(BM_EngineFGetValue);

BENCHMARK_MAIN();
