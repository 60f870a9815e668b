/*
 * Runs a subclass's grain function over the input field in parallel and stores the outcome as the
 * shaper's result. bProduceResult sets up source and result fields first, so that bInitialize can
 * use them, then walks the grains, calls Finalize and simplifies. Jobs share only the
 * out-of-memory flag and the result field, in which each writes its own grain.
 */
#include "Modelling/SolidFilter.h"

#include "Framework/OperandParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FilterInput.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseGrid/GridWalk.h"

namespace Kv
{

TShaperParameterList CSolidFilter::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

bool CSolidFilter::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                  IYActionProgress* poProgress)
{
    m_poInput = poFilterInput(oArguments, poRecipe, QStringLiteral("SolidFilter"));
    if (!m_poInput)
        return false;
    m_poSource = m_poInput->poField();
    m_poResult = poNewFieldLike(*m_poSource);
    if (!m_poResult)
    {
        YSetError(YTr("SolidFilter: Out of memory"));
        return false;
    }
    // Comes before m_bGrainParallel is set, so bInitialize cannot rely on bGrainParallel().
    if (!bInitialize(oArguments, poRecipe))
        return false;
    // Cleared for each run, so that an earlier failure is not reported again.
    m_bOutOfMemory.store(false);
    m_bGrainParallel = GridWalk::bGrainItems(*m_poSource);
    const CVoxelSize oVoxelSize = m_poSource->oVoxelSize();
    // Each job writes only its own grain of the result, which nobody reads meanwhile.
    const bool bDone = GridWalk::bForEachGrain(
        *m_poSource, GridWalk::ERun::ePool,
        [&](const GridWalk::SGrain& o, const CDensityField::CGrain& oInput)
        {
            CDensityField::CWriteAccessor oWrite(*m_poResult,
                                                 CDensityField::CWriteAccessor::ELocks::eOpenBrickOnly);
            COpenGrain oOutput = oWrite.oOpenGrain(o.nBrick, o.nGrain);
            if (!oOutput.bOpenBrick())
            {
                m_bOutOfMemory.store(true);
                return false;
            }
            return bProcessGrain(&oInput, &oOutput, o.vecOrigin, oVoxelSize);
        },
        GridWalk::SKeepNonZero{}, poProgress);
    if (!bDone)
    {
        // Only a brick that could not be opened is reported here; if bProcessGrain answers false,
        // this method adds no message.
        if (m_bOutOfMemory.load())
            YSetError(YTr("SolidFilter: Out of memory"));
        return false;
    }
    Finalize(poRecipe);
    m_poResult->Simplify(poProgress, false);
    return bAssignFilterResult(oArguments, poRecipe, m_poResult, m_poInput.get());
}

} // namespace Kv
