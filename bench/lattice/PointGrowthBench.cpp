// Points and supports on the bunny (256 voxels along its longest side), on one thread and on
// eight: DistributePointsOnSurface with area normals (the normals run on the pool), and
// GrowFromPoints from 500 of those points through the bunny's box grown by 20 mm (steering
// runs on the pool). Counters: points, and nodes of the grown lattice.
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Lattice/DistributePoints.h"
#include "Lattice/Shrubbery.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include "BenchBunny.h"

#include <benchmark/benchmark.h>

namespace
{

// Holds what one shaper call needs: the field, a recipe that stores operands by name, and the
// arguments that refer to those names. poField must stay declared before oRecipe, since members
// are initialised in declaration order and the recipe takes its resolution from the field.
struct SBunnyCall
{
    std::shared_ptr<Kv::CDensityField> poField = BenchBunny::poBunnyField(256);
    Kv::CRecipe oRecipe{QString(), poField->oVoxelSize().m_fVoxelsPerUnit};
    YEnvironment oArguments;

    SBunnyCall()
    {
        oRecipe.m_oStoredOperands[QStringLiteral("__bunny")] =
            std::make_shared<Kv::CGeometryOperand>(std::make_shared<Kv::CDensityInstance>(poField, nullptr));
        // Directs the shaper's first result to the operand name that poOut looks up.
        Arg("__return0", "__out");
    }
    // Arguments are handed over as text, numbers and operand names alike.
    void Arg(const char* szName, const char* szValue)
    {
        oArguments.poVariable(QLatin1String(szName), true)->SetValue(QLatin1String(szValue), false);
    }
    // Gives null when the result operand is absent or has no items, so callers test the pointer
    // before counting nodes.
    std::shared_ptr<Kv::CLattice> poOut() const
    {
        const auto po = oRecipe.poFindOperand(QStringLiteral("__out"));
        return po && !po->m_apoItems.empty()
                   ? std::dynamic_pointer_cast<Kv::CLatticeInstance>(po->m_apoItems.front())->poLattice()
                   : nullptr;
    }
};

// Runs fnRun with the pool at nThreads (1: inline on one worker); false ends the benchmark.
template <typename F> void RunTimed(benchmark::State& oState, F&& fnRun)
{
    const int nThreads = int(oState.range(0));
    YThreadPool* poPool = YThreadPool::poGlobal();
    // The pool is global, so its thread count is remembered here and put back after the loop;
    // other benchmarks would otherwise run with this one's setting. With one thread the count is
    // left alone and RunOnPool gets true instead.
    const unsigned nPoolThreads = poPool->nThreadCount();
    if (nThreads > 1)
        poPool->SetThreadCount(unsigned(nThreads));
    for (auto _ : oState)
    {
        // Reset for each iteration, so an earlier success cannot hide a later failure. The
        // callable writes it by reference, so RunOnPool has to have finished the work before the
        // test below.
        bool bOk = false;
        BenchBunny::RunOnPool(nThreads == 1, [&] { bOk = fnRun(); });
        if (!bOk)
        {
            oState.SkipWithError("the shaper failed");
            // Leaves the loop without returning, so that the thread count is still restored.
            break;
        }
    }
    if (nThreads > 1)
        poPool->SetThreadCount(nPoolThreads);
}

// The results stay in the recipe after the timed loop, so the counter is read from the last run's
// output and costs no measured time.
void BM_DistributePointsOnSurfaceBunny(benchmark::State& oState)
{
    SBunnyCall o;
    o.Arg("denInput", "__bunny");
    o.Arg("fMinDistance", "3");
    o.Arg("fNormalSmoothing", "1");
    RunTimed(oState,
             [&]
             {
                 Kv::CDistributePointsOnSurface oShaper;
                 return oShaper.bProduceResult(o.oArguments, &o.oRecipe, nullptr);
             });
    if (const auto po = o.poOut())
        oState.counters["points"] = double(po->m_aNodes.size());
}
BENCHMARK(BM_DistributePointsOnSurfaceBunny)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrowFromPointsBunny(benchmark::State& oState)
{
    SBunnyCall o;
    // 500 seeds from the bunny's surface.
    o.Arg("denInput", "__bunny");
    // Twice the spacing of the benchmark above, which gives fewer points; at least 500 must
    // remain.
    o.Arg("fMinDistance", "6");
    {
        // This run is setup and is not timed. The conditions are ordered so that the node list is
        // only touched once the shaper has succeeded and an output exists.
        Kv::CDistributePointsOnSurface oPoints;
        if (!oPoints.bProduceResult(o.oArguments, &o.oRecipe, nullptr) || !o.poOut() ||
            o.poOut()->m_aNodes.size() < 500)
        {
            oState.SkipWithError("too few surface points");
            return;
        }
    }
    // A copy, because the growth below writes its result to the same output name. The check above
    // ensures that resize only shortens the list and never adds default nodes.
    auto poSeeds = std::make_shared<Kv::CLattice>(*o.poOut());
    poSeeds->m_aNodes.resize(500);
    o.oRecipe.m_oStoredOperands[QStringLiteral("__seeds")] =
        std::make_shared<Kv::CGeometryOperand>(std::make_shared<Kv::CLatticeInstance>(poSeeds));
    // The bounding volume: the bunny's box grown by 20 mm, solid throughout.
    const Kv::CVoxelSize& oVoxel = o.poField->oVoxelSize();
    TYIntegerBox<int> oBox = o.poField->oBoundingBox();
    // Converts the length to whole voxels and drops the fraction: at 2.5 voxels per unit, 20
    // becomes 50 voxels on each side of the box.
    const int nGrow = int(20 * oVoxel.m_fVoxelsPerUnit);
    oBox.vecMin = oBox.vecMin - TY3IntVector<int>(nGrow, nGrow, nGrow);
    oBox.vecMax = oBox.vecMax + TY3IntVector<int>(nGrow, nGrow, nGrow);
    auto poVolume = std::make_shared<Kv::CDensityField>(oBox, oVoxel);
    // 65535 is the highest 16-bit density, so every voxel in the box is solid, while the border
    // value of 0 leaves everything beyond it empty.
    poVolume->Clear(65535);
    poVolume->SetBorderValue(0);
    o.oRecipe.m_oStoredOperands[QStringLiteral("__volume")] =
        std::make_shared<Kv::CGeometryOperand>(std::make_shared<Kv::CDensityInstance>(poVolume, nullptr));
    // The same argument set is used again, so the values from the seed run are still present,
    // among them the output name that poOut reads.
    o.Arg("denGrowFrom", "__bunny");
    o.Arg("latPoints", "__seeds");
    o.Arg("denBoundingVolume", "__volume");
    o.Arg("fBaseDiameter", "2");
    o.Arg("fTipDiameter", "1");
    o.Arg("fBaseStiffness", "1");
    o.Arg("fStiffnessFalloff", "0.8");
    o.Arg("fMinBranchingDistance", "8");
    o.Arg("iSubBranches", "3");
    o.Arg("fSubBranchAngle", "30");
    o.Arg("bContinueMainBranch", "true");
    RunTimed(oState,
             [&]
             {
                 Kv::CShrubbery oShaper;
                 return oShaper.bProduceResult(o.oArguments, &o.oRecipe, nullptr);
             });
    if (const auto po = o.poOut())
        oState.counters["nodes"] = double(po->m_aNodes.size());
}
BENCHMARK(BM_GrowFromPointsBunny)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
