// ShellLattice wrapping a 2 mm cubic cell around the bunny (256 voxels along its longest
// side, shell axis Z) with repeats (8, 8, 1), on one thread and on eight. Counter: nodes of
// the result per second.
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Lattice/ShellLattice.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include "BenchBunny.h"

#include <benchmark/benchmark.h>

namespace
{

// Bits 0, 1 and 2 of the corner number select the far side in x, y and z, so corner 5 lies at
// (fEdge, 0, fEdge). Node indices equal corner numbers, which the beam loop relies on.
std::shared_ptr<Kv::CLattice> poCubicCell(float fEdge)
{
    auto po = std::make_shared<Kv::CLattice>();
    for (int c = 0; c < 8; ++c)
        po->AddNode(TY3Vector<float>(c & 1 ? fEdge : 0, c & 2 ? fEdge : 0, c & 4 ? fEdge : 0), 0);
    // Connects a corner to those that differ by one bit not yet set in it. Each of the 12 cube
    // edges thus appears once, from its lower corner: corner 1 gives 1-3 and 1-5, corner 7 gives
    // none.
    for (int c = 0; c < 8; ++c)
        for (int b = 1; b < 8; b <<= 1)
            if (!(c & b))
            {
                Kv::CLattice::SBeam o;
                o.nStartNode = uint32_t(c);
                o.nEndNode = uint32_t(c | b);
                po->m_aBeams.push_back(o);
            }
    return po;
}

void BM_ShellLatticeBunny(benchmark::State& oState)
{
    const std::shared_ptr<Kv::CDensityField> poField = BenchBunny::poBunnyField(256);
    // The recipe gets the field's own resolution, so both work with the same voxel size.
    Kv::CRecipe oRecipe(QString(), poField->oVoxelSize().m_fVoxelsPerUnit);
    // Operands are stored under names, and the arguments below pass these names as text; the two
    // spellings must match for the shaper to find its inputs.
    oRecipe.m_oStoredOperands[QStringLiteral("__wrap")] =
        std::make_shared<Kv::CGeometryOperand>(std::make_shared<Kv::CDensityInstance>(poField, nullptr));
    oRecipe.m_oStoredOperands[QStringLiteral("__cell")] =
        std::make_shared<Kv::CGeometryOperand>(std::make_shared<Kv::CLatticeInstance>(poCubicCell(2.0f)));
    YEnvironment oArguments;
    const auto fnArg = [&](const char* szName, const char* szValue)
    { oArguments.poVariable(QLatin1String(szName), true)->SetValue(QLatin1String(szValue), false); };
    fnArg("__return0", "__out");
    fnArg("latInput", "__cell");
    fnArg("denWrapAround", "__wrap");
    fnArg("fUpperAngleThreshold", "35");
    fnArg("fLowerAngleThreshold", "25");
    fnArg("strAxis", "Z");
    fnArg("strSeamDirection", "X+");
    // The repeat counts are passed as a vector expression in text form, like the other arguments.
    fnArg("vecUVWRepeat", "vector(8, 8, 1)");

    const int nThreads = int(oState.range(0));
    YThreadPool* poPool = YThreadPool::poGlobal();
    // Saved because the pool is shared by the whole process; the count is put back after the loop,
    // also when a failure breaks out of it.
    const unsigned nPoolThreads = poPool->nThreadCount();
    if (nThreads > 1)
        poPool->SetThreadCount(unsigned(nThreads));
    // One shaper serves all iterations, so its construction is not timed.
    Kv::CShellLattice oShaper;
    size_t nNodes = 0;
    for (auto _ : oState)
    {
        bool bOk = false;
        BenchBunny::RunOnPool(nThreads == 1, [&] { bOk = oShaper.bProduceResult(oArguments, &oRecipe, nullptr); });
        if (!bOk)
        {
            oState.SkipWithError("ShellLattice failed");
            break;
        }
        // Looked up only after a successful run, since the lines here use the operand without
        // testing it. Each iteration replaces the count, so the last one is reported.
        const auto poOut = oRecipe.poFindOperand(QStringLiteral("__out"));
        nNodes = std::dynamic_pointer_cast<Kv::CLatticeInstance>(poOut->m_apoItems.front())->poLattice()->m_aNodes.size();
    }
    if (nThreads > 1)
        poPool->SetThreadCount(nPoolThreads);
    oState.counters["nodes"] = double(nNodes);
    // Multiplies the last node count by the iterations, which is the true total because every
    // iteration gets the same inputs.
    oState.counters["nodes/s"] =
        benchmark::Counter(double(nNodes) * double(oState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShellLatticeBunny)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
