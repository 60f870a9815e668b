/*
 * Drives a surface search with hooks for derived classes: the source field is read, bInitialize
 * runs, the walk hands candidate voxels to PotentialSurfacePoint, then PostProcess and Finalize
 * follow. m_poSource is the state they share; it is set before bInitialize, so overrides can use
 * it from there on. A missing input or a failed bInitialize ends the run before the later hooks.
 */
#include "Modelling/SurfaceFilter.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/FieldAccessors.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FilterInput.h"
#include "Modelling/ShellIterator.h"
#include "Runtime/ActionProgress.h"

#include <cmath>

namespace Kv
{

bool CSurfaceFilter::bStraddles(const TY3IntVector<int>& vecPos, CDensityField::CReadAccessor& oRead)
{
    const TYIntegerBox<int> oWindow = m_poSource->oDataWindow();
    const TY3IntVector<int> vecRel = vecPos - oWindow.vecMin;
    // Grains are 16 voxels wide, counted from the window's minimum. At relative x 14 the cube
    // takes 14 and 15 and stays in one grain; at 15 it needs 16, in the next grain, so the voxels
    // have to be read.
    if ((vecRel.x & 15) != 15 && (vecRel.y & 15) != 15 && (vecRel.z & 15) != 15 && oWindow.bContains(vecPos))
    {
        // The whole cube in one grain: its statistics can answer for it.
        const CDensityField::CGrain* poGrain = nullptr;
        m_poSource->LocateVoxel(vecPos, nullptr, nullptr, &poGrain, nullptr, nullptr, nullptr);
        if (poGrain && poGrain->bStatisticsValid() &&
            (!poGrain->bHasData() || poGrain->iInsideCount() == 0 || poGrain->iInsideCount() == 4096))
            return false;
    }
    unsigned nInside = 0;
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i pick the corner: 5 is 101 in binary and gives the offset (1, 0, 1).
        const TY3IntVector<int> vec(vecPos.x + (i & 1), vecPos.y + ((i >> 1) & 1), vecPos.z + (i >> 2));
        nInside += oRead.tGetValue(vec) >= CDensityField::tHalfDensity ? 1 : 0;
    }
    return nInside != 0 && nInside != 8;
}

bool CSurfaceFilter::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                    IYActionProgress* poProgress)
{
    std::shared_ptr<CDensityInstance> poInput =
        poFilterInput(oArguments, poRecipe, QStringLiteral("SurfaceFilter"));
    if (!poInput)
        return false;
    m_poSource = poInput->poField();
    if (!bInitialize(oArguments, poRecipe))
        return false;
    YComplexProgress oProgress(poProgress);
    oProgress.SetBase(0);
    oProgress.SetWeight(1.0f - fRelativePostProcessingComplexity());
    const TYIntegerBox<int> oBox = m_poSource->oBoundingBox();
    if (!oBox.bIsEmpty())
    {
        const TY3IntVector<int> vecCentre((oBox.vecMin.x + oBox.vecMax.x) / 2,
                                          (oBox.vecMin.y + oBox.vecMax.y) / 2,
                                          (oBox.vecMin.z + oBox.vecMax.z) / 2);
        double dSquare = 0;
        for (int i = 0; i < 3; ++i)
            dSquare += double(vecCentre[i] - oBox.vecMin[i]) * double(vecCentre[i] - oBox.vecMin[i]);
        // Distance from the centre to the minimum corner, rounded up: for 0 to 10 on each axis the
        // square sum is 75 and R is 9.
        const int32_t R = int32_t(std::ceil(std::sqrt(dSquare)));
        CDensityField::CReadAccessor oRead(*m_poSource);
        for (SShellIterator o; o.r <= R; o.Next())
        {
            const TY3IntVector<int> vec = vecCentre + TY3IntVector<int>(o.x, o.y, o.z);
            if (bStraddles(vec, oRead))
                PotentialSurfacePoint(vec);
        }
    }
    oProgress.SetBase(1.0f - fRelativePostProcessingComplexity());
    oProgress.SetWeight(fRelativePostProcessingComplexity());
    PostProcess(oArguments, poRecipe, &oProgress);
    // Pool work that PostProcess may have queued has to end before Finalize runs.
    YThreadPool::poGlobal()->WaitForWork(false);
    Finalize();
    return true;
}

} // namespace Kv
