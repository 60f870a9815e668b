// The offset filter on the voxelized bunny (longest side 256 and 512 voxels) by +-1, +-2, +8
// and +-16 voxels, on the whole pool (one worker per usable core) and on one worker, against
// the memory floor of a copy of the field's bytes; its repair stage alone at +-1; the growth
// of its time per doubling of the side (256, 512, 1024); and the smooth merge of two
// overlapping bunnies. VdbOffsets.cpp times OpenVDB on the same bunny.
//   arguments: voxels along the longest side, distance in voxels, 1 for one worker

#include "BenchBunny.h"
#include "BenchRatio.h"
#include "BunnyOffset.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldTransforms.h"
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

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

std::function<bool()> BunnyOffset::fnOffset(int nSide, int nVoxels, bool bSingle)
{
    BenchBunny::UsePoolOfUsableCores();
    auto poInstance = std::make_shared<Kv::CDensityInstance>(BenchBunny::poBunnyField(nSide), nullptr);
    return [poInstance, nVoxels, bSingle]
    {
        bool bDone = false;
        BenchBunny::RunOnPool(bSingle,
                              [&]
                              {
                                  Kv::COffset oOffset;
                                  oOffset.m_iDistance = nVoxels * 18918;
                                  auto po = oOffset.poOffsetField(poInstance, nullptr, false);
                                  bDone = po != nullptr;
                                  benchmark::DoNotOptimize(po.get());
                              });
        return bDone;
    };
}

namespace
{

void BM_OffsetBunny(benchmark::State& oState)
{
    BenchBunny::UsePoolOfUsableCores();
    auto poField = BenchBunny::poBunnyField(int(oState.range(0)));
    const auto fnOffset =
        BunnyOffset::fnOffset(int(oState.range(0)), int(oState.range(1)), oState.range(2) == 1);
    for (auto _ : oState)
        if (!fnOffset())
            oState.SkipWithError("offset failed");
    oState.counters["MB"] = double(poField->nMemoryBytes()) / 1e6;
}
BENCHMARK(BM_OffsetBunny)
    ->ArgsProduct({{256, 512}, {1, -1, 2, -2, 8, 16, -16}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The memory available to new allocations, from the kernel (0 when it cannot be read).
double dAvailableBytes()
{
    std::ifstream o("/proc/meminfo");
    std::string strKey;
    double dKb = 0;
    while (o >> strKey >> dKb)
    {
        if (strKey == "MemAvailable:")
            return dKb * 1024;
        o.ignore(64, '\n');
    }
    return 0;
}

// The growth per doubling: the offset by the same voxel count at 256, 512 and 1024 voxels along
// the side, on the whole pool or one worker (arguments: distance in voxels, 1 for one worker),
// five rounds of the three sizes in turn, the median of each. Counters: ms_256, ms_512, ms_1024
// and the factors x512 (512 over 256) and x1024 (1024 over 512), with the load. The 1024 size
// is left out (ms_1024 and x1024 are 0) when the memory available at the start is less than
// twelve times the 512 field's bytes times the four of a doubling.
void BM_OffsetGrowthBunny(benchmark::State& oState)
{
    BenchBunny::UsePoolOfUsableCores();
    const int nVoxels = int(oState.range(0));
    const bool bSingle = oState.range(1) == 1;
    std::vector<int> anSides = {256, 512};
    const double dNeed = 12.0 * 4.0 * double(BenchBunny::poBunnyField(512)->nMemoryBytes());
    if (dAvailableBytes() >= dNeed)
        anSides.push_back(1024);
    std::vector<std::function<bool()>> afnOffsets;
    for (const int n : anSides)
        afnOffsets.push_back(BunnyOffset::fnOffset(n, nVoxels, bSingle));
    std::vector<BenchRatio::STimes> aoTimes(anSides.size());
    BenchRatio::CountMachineAtStart(oState);
    double dLoadMax = 0;
    for (auto _ : oState)
        for (int i = 0; i < 5; ++i)
        {
            dLoadMax = std::max(dLoadMax, BenchRatio::dLoadAverage());
            for (size_t k = 0; k < anSides.size(); ++k)
            {
                const auto t0 = std::chrono::steady_clock::now();
                if (!afnOffsets[k]())
                    oState.SkipWithError("offset failed");
                aoTimes[k].ad.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
        }
    std::vector<double> adMedian;
    for (BenchRatio::STimes& o : aoTimes)
        adMedian.push_back(o.dMedian());
    oState.counters["ms_256"] = adMedian[0];
    oState.counters["ms_512"] = adMedian[1];
    oState.counters["x512"] = adMedian[1] / adMedian[0];
    oState.counters["ms_1024"] = adMedian.size() > 2 ? adMedian[2] : 0;
    oState.counters["x1024"] = adMedian.size() > 2 ? adMedian[2] / adMedian[1] : 0;
    oState.counters["load_max"] = dLoadMax;
}
BENCHMARK(BM_OffsetGrowthBunny)
    ->ArgsProduct({{1, -1, 2, -2, 8, 16, -16}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The repair stage of the offset alone: the bunny offset by that many voxels as the offset
// leaves it before its repair (simplified), repaired in place on a copy each round, on the whole
// pool or one worker (arguments: side, distance in voxels, 1 for one worker). The copy is not
// timed.
void BM_OffsetRepairBunny(benchmark::State& oState)
{
    BenchBunny::UsePoolOfUsableCores();
    const bool bSingle = oState.range(2) == 1;
    auto poInstance =
        std::make_shared<Kv::CDensityInstance>(BenchBunny::poBunnyField(int(oState.range(0))), nullptr);
    std::shared_ptr<Kv::CDensityField> poRaw;
    BenchBunny::RunOnPool(false,
                          [&]
                          {
                              Kv::COffset oOffset;
                              oOffset.m_iDistance = int(oState.range(1)) * 18918;
                              poRaw = oOffset.poOffsetField(poInstance, nullptr, true);
                              if (poRaw)
                                  poRaw->Simplify(nullptr, true);
                          });
    if (!poRaw)
        return oState.SkipWithError("offset failed");
    for (auto _ : oState)
    {
        oState.PauseTiming();
        auto poCopy = std::make_shared<Kv::CDensityField>(*poRaw);
        oState.ResumeTiming();
        BenchBunny::RunOnPool(bSingle,
                              [&]
                              {
                                  if (!Kv::FieldTransforms::bFixGradients(*poCopy))
                                      oState.SkipWithError("repair failed");
                              });
        benchmark::DoNotOptimize(poCopy.get());
    }
}
BENCHMARK(BM_OffsetRepairBunny)
    ->ArgsProduct({{256, 512}, {1, -1}, {0, 1}})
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
