// Resampling of the bunny voxelized with its longest side at 512 voxels to half and to twice
// its voxels per unit (the integer resampler the combining shapers use), on the whole pool and
// on one worker. VdbResample.cpp runs OpenVDB's resampleToMatch with the box sampler on the
// same voxels.
//   arguments: scale in percent (50, 200), single worker (1) or pool (0)

#include "BenchBunny.h"
#include "DensityField/DensityField.h"
#include "Modelling/FieldResampling.h"
#include "SparseGrid/VoxelSize.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_ResampleBunny(benchmark::State& oState)
{
    const auto poField = BenchBunny::poBunnyField(512);
    const Kv::CVoxelSize oTarget(poField->oVoxelSize().m_fVoxelsPerUnit * float(oState.range(0)) / 100.0f);
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(1) == 1,
                              [&]
                              {
                                  auto po = Kv::poFieldAtVoxelSize(poField, oTarget, nullptr);
                                  if (!po)
                                      oState.SkipWithError("resampling failed");
                                  benchmark::DoNotOptimize(po.get());
                              });
}
BENCHMARK(BM_ResampleBunny)->ArgsProduct({{50, 200}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
