#include "Modelling/SolidFilter.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/WriteRule.h"
#include "Framework/OperandParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FilterInput.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cstring>

namespace Kv
{

TShaperParameterList CSolidFilter::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

bool CSolidFilter::bStoreGrain(CDensityField::CGrain& oGrain, const TDensity* atValues)
{
    auto fnChanges = [atValues](TDensity c)
    {
        unsigned short nDiffer = 0;
        for (uint32_t i = 0; i < CDensityField::nGrainVoxels; ++i)
            nDiffer |= atValues[i] ^ c;
        return nDiffer != 0;
    };
    switch (eGrainWrite(oGrain, atValues[0], fnChanges))
    {
    case EWrite::eOutOfMemory:
        return false;
    case EWrite::eWrite:
        std::memcpy(oGrain.ptBlock(), atValues, CDensityField::nGrainVoxels * sizeof(TDensity));
        [[fallthrough]];
    case EWrite::eSkip:
        oGrain.InvalidateStatistics();
        break;
    }
    return true;
}

void CSolidFilter::ProcessGrain(const CDensityField::CGrain* poInput, CDensityField::CGrain* poOutput,
                                const TY3IntVector<int>& vecOrigin)
{
    if (m_bFailed.load(std::memory_order_relaxed))
        return;
    const bool bDone = bProcessGrain(poInput, poOutput, vecOrigin, m_poSource->oVoxelSize());
    poOutput->InvalidateStatistics();
    if (!bDone)
        m_bFailed.store(true);
}

void CSolidFilter::ProcessBrick(uint32_t nBrick, const TY3IntVector<int>& vecBrickOrigin)
{
    const CDensityField::CBrick& oSource = m_poSource->oBrick(nBrick);
    CDensityField::CBrick& oResult = m_poResult->oBrick(nBrick);
    {
        YReadWriteMutex::CWriteLock oLock(oResult.oLock(), __FILE__, __LINE__);
        oLock.lock();
        // The result is new: its bricks take 0 before they get their grains.
        const bool bOpened = oResult.bOpenGrainsUnlocked();
        oLock.unlock();
        if (!bOpened)
        {
            m_bOutOfMemory.store(true);
            m_bFailed.store(true);
            return;
        }
    }
    // A constant brick is one constant grain to the subclass.
    CDensityField::CGrain oConstant;
    const bool bConstant = !oSource.bHasGrains();
    if (bConstant)
        oConstant.SetToConstantValue(oSource.tConstant());
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
            {
                if (m_bFailed.load(std::memory_order_relaxed))
                    return;
                const uint32_t nGrain = x + 16 * (y + 16 * z);
                const CDensityField::CGrain* poIn = bConstant ? &oConstant : &oSource.oGrain(nGrain);
                if (!poIn->bHasData() && poIn->tConstant() == 0)
                    continue;
                CDensityField::CGrain* poOut = &oResult.paGrains()[nGrain];
                const TY3IntVector<int> vecOrigin(vecBrickOrigin.x + 16 * int(x),
                                                  vecBrickOrigin.y + 16 * int(y),
                                                  vecBrickOrigin.z + 16 * int(z));
                if (m_bGrainParallel)
                    poPool->AddSynchronousWork([this, poIn, poOut, vecOrigin]
                                               { ProcessGrain(poIn, poOut, vecOrigin); });
                else
                    ProcessGrain(poIn, poOut, vecOrigin);
            }
    // The constant grain stands in only while this brick's grain jobs run.
    if (bConstant && m_bGrainParallel)
        poPool->WaitForWork(false);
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
    if (!bInitialize(oArguments, poRecipe))
        return false;
    m_bFailed.store(false);
    m_bOutOfMemory.store(false);
    YThreadPool* poPool = YThreadPool::poGlobal();
    const uint32_t nBricks = m_poSource->nBricks();
    m_bGrainParallel = (2 * poPool->nThreadCount()) / 3 >= nBricks;
    const TYIntegerBox<int> oWindow = m_poSource->oDataWindow();
    uint32_t nBrick = 0;
    for (int bz = 0; bz < int(m_poSource->nBricksZ()); ++bz)
        for (int by = 0; by < int(m_poSource->nBricksY()); ++by)
            for (int bx = 0; bx < int(m_poSource->nBricksX()); ++bx, ++nBrick)
            {
                if (m_bFailed.load())
                    break;
                const CDensityField::CBrick& oBrick = m_poSource->oBrick(nBrick);
                if (!oBrick.bHasGrains() && oBrick.tConstant() == 0)
                    continue;
                const TY3IntVector<int> vecOrigin = oWindow.vecMin + TY3IntVector<int>(bx, by, bz) * 256;
                if (m_bGrainParallel)
                    ProcessBrick(nBrick, vecOrigin);
                else
                    poPool->AddSynchronousWork([this, nBrick, vecOrigin]
                                               { ProcessBrick(nBrick, vecOrigin); });
                if (poProgress)
                    poProgress->ActionProgress(nBricks > 1 ? float(nBrick) / float(nBricks - 1) : 1.0f);
            }
    // Jobs still queued use the fields and this filter: they end before anything is released.
    poPool->WaitForWork(false);
    if (m_bFailed.load())
    {
        if (m_bOutOfMemory.load())
            YSetError(YTr("SolidFilter: Out of memory"));
        return false;
    }
    Finalize(poRecipe);
    m_poResult->Simplify(poProgress, false);
    return bAssignFilterResult(oArguments, poRecipe, m_poResult, m_poInput.get());
}

} // namespace Kv
