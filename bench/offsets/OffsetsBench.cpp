// The offset filter on the voxelized bunny (longest side 256 and 512 voxels) by +2, -2 and +8
// voxels, on the whole pool (one worker per usable core) and on one worker (at 1024 on the
// pool only, for the growth per doubling), against the memory floor of a copy of the field's
// bytes; and the smooth merge of two overlapping bunnies. VdbOffsets.cpp times OpenVDB on the
// same bunny.
//   arguments: voxels along the longest side, distance in voxels, 1 for one worker

#include "BenchBunny.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/Operand.h"
#include "Modelling/Merge.h"
#include "Modelling/Offset.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

void BM_OffsetBunny(benchmark::State& oState)
{
    BenchBunny::UsePoolOfUsableCores();
    auto poField = BenchBunny::poBunnyField(int(oState.range(0)));
    auto poInstance = std::make_shared<Kv::CDensityInstance>(poField, nullptr);
    const int iUnits = int(oState.range(1)) * 18918;
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(2) == 1,
                              [&]
                              {
                                  Kv::COffset oOffset;
                                  oOffset.m_iDistance = iUnits;
                                  auto po = oOffset.poOffsetField(poInstance, nullptr, false);
                                  if (!po)
                                      oState.SkipWithError("offset failed");
                                  benchmark::DoNotOptimize(po.get());
                              });
    oState.counters["MB"] = double(poField->nMemoryBytes()) / 1e6;
}
BENCHMARK(BM_OffsetBunny)
    ->ArgsProduct({{256, 512}, {2, -2, 8}, {0, 1}})
    // The growth rows: each doubling of the side on the whole pool.
    ->Args({1024, 2, 0})
    ->Args({1024, -2, 0})
    ->Args({1024, 8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: one copy of the field (its bricks and grain blocks).
void BM_CopyBunnyField(benchmark::State& oState)
{
    BenchBunny::UsePoolOfUsableCores();
    auto poField = BenchBunny::poBunnyField(int(oState.range(0)));
    for (auto _ : oState)
    {
        auto po = std::make_shared<Kv::CDensityField>(*poField);
        benchmark::DoNotOptimize(po.get());
    }
}
BENCHMARK(BM_CopyBunnyField)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two bunnies, the second moved a quarter of the longest side along x, merged with a blend
// distance of 4 voxels.
void BM_MergeBunnies(benchmark::State& oState)
{
    BenchBunny::UsePoolOfUsableCores();
    auto poField = BenchBunny::poBunnyField(int(oState.range(0)));
    const float fVoxelsPerUnit = poField->oVoxelSize().m_fVoxelsPerUnit;
    Kv::CRecipe oRecipe(QString(), fVoxelsPerUnit);
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;
    auto poFirst = std::make_shared<Kv::CDensityInstance>(poField, nullptr);
    auto poSecond = std::make_shared<Kv::CDensityInstance>(poField, nullptr);
    poSecond->SetPostOffset({float(oState.range(0)) / 4.0f / fVoxelsPerUnit, 0, 0}, 0);
    for (auto [strName, po] : {std::make_pair("a", poFirst), std::make_pair("b", poSecond)})
    {
        auto poOperand = Kv::IOperand::poCreateForType(Kv::IOperand::OPERAND_TYPE_DENSITY);
        poOperand->m_apoItems.push_back(po);
        oRecipe.m_oStoredOperands[strName] = poOperand;
    }
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("denInput1", "a"));
    oCall.AddVariable(std::make_shared<YVariable>("denInput2", "b"));
    oCall.AddVariable(std::make_shared<YVariable>("fDistance", QString::number(4.0 / fVoxelsPerUnit)));
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(1) == 1,
                              [&]
                              {
                                  Kv::CMerge oMerge;
                                  if (!oMerge.bProduceResult(oCall, &oRecipe, nullptr))
                                      oState.SkipWithError("merge failed");
                                  oRecipe.m_oStoredOperands.erase("result");
                              });
    oRecipe.m_oSteps.clear();
}
BENCHMARK(BM_MergeBunnies)->ArgsProduct({{256, 512}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
