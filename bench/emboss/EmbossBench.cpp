// A 1024 x 1024 height map (rings of a smooth grey wave) embossed 2 mm onto the voxelized
// bunny (longest side 512 voxels), seen from above: by rays (EmbossImage) and line by line
// along the axis (AxisAlignedEmboss), on the whole pool and on one worker, against the
// memory floor of a copy of the field (every brick each result starts from or writes).
//   arguments: voxels along the longest side, 1 for one worker

#include "BenchBunny.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/Operand.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

std::shared_ptr<Kv::CUVMap> poHeightMap()
{
    QImage o(1024, 1024, QImage::Format_Grayscale8);
    for (int y = 0; y < 1024; ++y)
    {
        uchar* p = o.scanLine(y);
        for (int x = 0; x < 1024; ++x)
            p[x] = uchar(127.5 + 127.5 * std::sin(std::hypot(x - 512.0, y - 512.0) / 24.0));
    }
    auto po = Kv::CUVMap::poFromImage(o, QStringLiteral("auto"), false, 0.0f);
    po->SetDirection({0, 1, 0});
    po->SetUpVector({0, 0, 1});
    return po;
}

void RunEmboss(benchmark::State& oState, const char* pszShaper)
{
    auto poField = BenchBunny::poBunnyField(int(oState.range(0)));
    Kv::CRecipe oRecipe(QString(), poField->oVoxelSize().m_fVoxelsPerUnit);
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    oRecipe.m_oSteps.push_back(std::make_shared<Kv::CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;
    auto poOperand = Kv::IOperand::poCreateForType(Kv::IOperand::OPERAND_TYPE_DENSITY);
    poOperand->m_apoItems.push_back(std::make_shared<Kv::CDensityInstance>(poField, nullptr));
    oRecipe.m_oStoredOperands["input"] = poOperand;
    oRecipe.m_oStoredOperands["map"] = std::make_shared<Kv::CMapOperand>(poHeightMap());
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("denInput", "input"));
    oCall.AddVariable(std::make_shared<YVariable>("mapMap", "map"));
    oCall.AddVariable(std::make_shared<YVariable>("fEmbossDepth", 2.0));
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
    for (auto _ : oState)
        BenchBunny::RunOnPool(oState.range(1) == 1,
                              [&]
                              {
                                  auto poShaper = std::dynamic_pointer_cast<Kv::IFilter>(
                                      Kv::IShaper::CFactory::poCreateByName(pszShaper));
                                  if (!poShaper || !poShaper->bProduceResult(oCall, &oRecipe, nullptr))
                                      oState.SkipWithError("emboss failed");
                                  oRecipe.m_oStoredOperands.erase("result");
                              });
    oRecipe.m_oSteps.clear();
    oState.counters["MB"] = double(poField->nMemoryBytes()) / 1e6;
}

void BM_EmbossImageBunny(benchmark::State& oState)
{
    RunEmboss(oState, "EmbossImage");
}
BENCHMARK(BM_EmbossImageBunny)->ArgsProduct({{512}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AxisAlignedEmbossBunny(benchmark::State& oState)
{
    RunEmboss(oState, "AxisAlignedEmboss");
}
BENCHMARK(BM_AxisAlignedEmbossBunny)
    ->ArgsProduct({{512}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: one copy of the field's bricks and grain blocks.
void BM_CopyBunnyForEmboss(benchmark::State& oState)
{
    auto poField = BenchBunny::poBunnyField(int(oState.range(0)));
    for (auto _ : oState)
    {
        auto po = std::make_shared<Kv::CDensityField>(*poField);
        benchmark::DoNotOptimize(po.get());
    }
}
BENCHMARK(BM_CopyBunnyForEmboss)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
