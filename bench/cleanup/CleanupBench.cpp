// Clean-up filters on the bunny at 512 voxels with 1,000 small spheres around it:
// KeepLargestSolid (VdbSegments.cpp runs OpenVDB's segmentation of the same interior
// mask), and Antialias on the whole pool and on one worker against the memory floor: one
// read and one write of every grain with data, as plain copies on the pool.

#include "CleanupBunny.h"

#include "BenchBunny.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/Operand.h"
#include "Modelling/AntiAlias.h"
#include "Modelling/KeepLargestSolid.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace CleanupBench
{

// Builds the field on the first call and hands the same shared object to every later caller, so a
// benchmark must treat it as read-only or it changes the input of those that run after it. Nothing
// locks the test of s_po; the callers fetch the field before their timed loops, which also keeps
// the build out of the timing.
std::shared_ptr<Kv::CDensityField> poSpeckledBunny()
{
    static std::shared_ptr<Kv::CDensityField> s_po;
    if (s_po)
        return s_po;
    s_po = std::make_shared<Kv::CDensityField>(*BenchBunny::poBunnyField(512));
    // Taken before any sphere is added, so the range of centres depends on the bunny alone.
    const TYAxisAlignedBox<float> oBox = s_po->oBoundingBoxInUnits();
    const float s = s_po->oVoxelSize().m_fVoxelSize;
    // A constant seed gives the same spheres on each run with the same standard library, so
    // timings and voxel counts can be compared between runs.
    std::mt19937 oRandom(17);
    // Radii run from 1.5 to 4 voxels: with a voxel size of 0.2 they lie between 0.3 and 0.8.
    std::uniform_real_distribution<float> oX(oBox.vecMin.x, oBox.vecMax.x), oY(oBox.vecMin.y, oBox.vecMax.y),
        oZ(oBox.vecMin.z, oBox.vecMax.z), oRadius(1.5f * s, 4.0f * s);
    // All four draws share one generator, so an added or removed draw changes every sphere after
    // it.
    for (int i = 0; i < 1000; ++i)
        s_po->Sphere({oX(oRandom), oY(oRandom), oZ(oRandom)}, oRadius(oRandom), true, true);
    s_po->Simplify(nullptr, false);
    return s_po;
}

} // namespace CleanupBench

namespace
{

// Runs a density filter on the field as a recipe step would; the result field.
std::shared_ptr<Kv::CDensityField> poFiltered(Kv::IFilter& oFilter, const std::shared_ptr<Kv::CDensityField>& poInput)
{
    Kv::CRecipe oRecipe(QString(), poInput->oVoxelSize().m_fVoxelsPerUnit);
    // The filter runs as step 0, and step 1 takes "result" as its argument, so the recipe shows a
    // use of the result still to come.
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;
    auto poOperand = Kv::IOperand::poCreateForType(Kv::IOperand::OPERAND_TYPE_DENSITY);
    poOperand->m_apoItems.push_back(std::make_shared<Kv::CDensityInstance>(poInput, nullptr));
    // The names tie the call together: denInput holds "input", the key of this operand, and
    // __return0 holds "result", the key looked up after the run. Change a name in both places.
    oRecipe.m_oStoredOperands["input"] = poOperand;
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("denInput", "input"));
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
    // Success is judged by whether a density item is found under "result"; without one the caller
    // gets null.
    oFilter.bProduceResult(oCall, &oRecipe, nullptr);
    auto po = oRecipe.poGetDensityItem("result", 0);
    oRecipe.m_oSteps.clear();
    return po ? po->poField() : nullptr;
}

void BM_KeepLargestSolid(benchmark::State& oState)
{
    const auto poField = CleanupBench::poSpeckledBunny();
    uint64_t nKept = 0;
    for (auto _ : oState)
    {
        // A new filter for each iteration, so no state carries over from the one before.
        Kv::CKeepLargestSolid oFilter;
        const auto poResult = poFiltered(oFilter, poField);
        // A count of 0 also stands for a run that returned no field.
        nKept = poResult ? poResult->lnAboveHalfDensityVoxels() : 0;
        benchmark::DoNotOptimize(poResult.get());
    }
    oState.counters["inside_voxels"] = double(poField->lnAboveHalfDensityVoxels());
    oState.counters["kept_voxels"] = double(nKept);
}
// Wall-clock time, because the main thread's processor time would miss work done on pool threads.
BENCHMARK(BM_KeepLargestSolid)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only an argument of 1 selects the single worker. The 8 merely means the whole pool: with 12 pool
// threads that row still uses them all, and the workers counter reports 12.
void BM_Antialias(benchmark::State& oState)
{
    const auto poField = CleanupBench::poSpeckledBunny();
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(0) == 1,
                              [&]
                              {
                                  Kv::CAntiAlias oFilter;
                                  benchmark::DoNotOptimize(poFiltered(oFilter, poField).get());
                              });
    oState.counters["workers"] = oState.range(0) == 1 ? 1.0 : double(YThreadPool::poGlobal()->nThreadCount());
}
BENCHMARK(BM_Antialias)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every grain with data read once and written once into a new block.
void BM_AntialiasMemoryFloor(benchmark::State& oState)
{
    // The list holds bare pointers into the field's grains, valid while poField lives and is not
    // modified. It is gathered before the loop, so the search for grains is not timed.
    const auto poField = CleanupBench::poSpeckledBunny();
    std::vector<const unsigned short*> apGrains;
    for (uint32_t n = 0; n < poField->nBricks(); ++n)
        if (poField->oBrick(n).bHasGrains())
            for (uint32_t g = 0; g < Kv::CDensityField::nBrickGrains; ++g)
                if (poField->oBrick(n).oGrain(g).bHasData())
                    apGrains.push_back(poField->oBrick(n).oGrain(g).pData());
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(0) == 1,
                              [&]
                              {
                                  std::vector<unsigned short> atCopy(apGrains.size() * 4096);
                                  // Each item writes only its own 4096 values (8192 bytes), so the
                                  // copies need no lock: item 2 fills elements 8192 to 12287. The
                                  // cast to size_t comes before the multiplication, which in 32
                                  // bits would wrap at item 1,048,576.
                                  YForEachItem(*YThreadPool::poGlobal(), uint32_t(apGrains.size()),
                                               [&](uint32_t i)
                                               { std::memcpy(&atCopy[size_t(i) * 4096], apGrains[i], 8192); });
                                  benchmark::DoNotOptimize(atCopy.data());
                              });
    oState.counters["grains"] = double(apGrains.size());
}
// The same arguments as BM_Antialias, so each filter row has a floor row to be read against.
BENCHMARK(BM_AntialiasMemoryFloor)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
