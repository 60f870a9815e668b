#include "Modelling/FillCavities.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/FieldAccessors.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FilterInput.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseField/SparseField.h"
#include "SparseGrid/GridWalk.h"
#include "Voxelization/FillLogicSupport.h"

#include <new>

namespace Kv
{

namespace
{

constexpr unsigned char tOutside = 2;

// Marks: 2 reached from outside below half density, 1 reached on the inside of a wall
// (climbing), 0 not reached. Pass 1 takes back what climbed into a pocket from above.
class CCavityLogic final : public CProgressFillLogic
{
public:
    using CProgressFillLogic::CProgressFillLogic;

    bool bDecide(CDensityField::IFloodFillNeighborhood& o) override
    {
        if (o.m_nPass == 0)
        {
            for (unsigned i = 0; i < o.m_nNeighbors; ++i)
            {
                if (o.bNeighborMaskAllocated(int(i)))
                    continue;
                const unsigned char tMark = o.tNeighborMask(int(i));
                if (tMark == tOutside)
                {
                    if (o.m_tDensity < 0x8000)
                    {
                        o.SetMark(tOutside);
                        return false;
                    }
                    if (o.m_tDensity != 0xFFFF)
                    {
                        o.SetMark(1);
                        return false;
                    }
                }
                else if (tMark == 1 && o.m_tDensity < o.tNeighborDensity(int(i)))
                {
                    o.SetMark(1);
                    if (o.m_tDensity >= 0x8000)
                        return false;
                }
            }
            return true;
        }
        if (o.m_tMark != 1)
            return true;
        for (unsigned i = 0; i < o.m_nNeighbors; ++i)
            if (!o.bNeighborMaskAllocated(int(i)) && o.tNeighborMask(int(i)) == 0 &&
                o.tNeighborDensity(int(i)) < o.m_tDensity)
            {
                o.SetMark(0);
                return false;
            }
        return true;
    }

    unsigned int nPriority(CDensityField::IFloodFillNeighborhood& o) override
    {
        if (!o.bCenterDensityAllocated() && o.m_tMark == tOutside)
            return 0;
        if (o.m_nPass == 1)
            return o.bCenterDensityAllocated() ? 1 : 0;
        return nCreepPriority(o, tOutside);
    }

    // The voxel decisions above, as the priority lets them happen: in the first pass only a
    // voxel not marked outside that has an outside neighbour is decided, and it becomes
    // outside below half density, and 1 up to 0xFFFE (a neighbour marked 1 that is denser
    // gives 1 too, but only where an outside neighbour gives as much or more). The second
    // pass decides no voxel: their priority is 0 there.
    bool bCreepRule(SCreepRule& oRule) override
    {
        const unsigned int nPass = oRule.nPass;
        oRule = SCreepRule{};
        oRule.nPass = nPass;
        if (nPass != 0)
            return true;
        oRule.tMark = tOutside;
        oRule.tMaxDensity = 0x7FFF;
        oRule.tRimMark = 1;
        oRule.tRimMaxDensity = 0xFFFE;
        return true;
    }
};

} // namespace

TShaperParameterList CFillCavities::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CFillCavities::strDescription()
{
    return YTr("Fills all fully-enclosed cavities in the input density field `denInput`.");
}

std::shared_ptr<CDensityField> CFillCavities::poFillCavities(const std::shared_ptr<CDensityField>& poInput,
                                                             IYActionProgress* poProgress)
{
    if (!poInput)
        return {};
    CCavityLogic oLogic(poProgress);
    std::shared_ptr<TSparseField<unsigned char, unsigned int>> poMask =
        poInput->poFloodFill(&oLogic, eNeighborhood18, 2, tOutside, nullptr);
    if (!poMask)
        return {};
    std::shared_ptr<CDensityField> poResult = poNewFieldLike(*poInput);
    if (!poResult || !bFillBricks(*poInput, *poMask, *poResult, poProgress))
    {
        if (!poProgress || !poProgress->bAbortAction())
            YSetError(QStringLiteral("FillCavities: Out of memory"));
        return {};
    }
    poResult->Simplify(poProgress, false);
    return poResult;
}

bool CFillCavities::bFillBricks(const CDensityField& oInput,
                                const TSparseField<unsigned char, unsigned int>& oMask,
                                CDensityField& oResult, IYActionProgress* poProgress)
{
    // Unreached voxels become full; reached ones keep the input's value. Whole bricks and
    // grains are decided by the mask's constants; only grains the mask splits are written
    // voxel by voxel.
    const bool bSame = &oInput == &oResult;
    CDensityField::CWriteAccessor oWrite(oResult);
    return GridWalk::bForEachBrick(
        oInput, GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& o)
        {
            if (poProgress && poProgress->bAbortAction())
                return false;
            const auto& oMaskBrick = oMask.oBrick(o.nBrick);
            const CDensityField::CBrick& oSource = oInput.oBrick(o.nBrick);
            if (!oMaskBrick.bHasGrains())
            {
                if (oMaskBrick.tConstant() == 0)
                    oWrite.SetBrickConstant(o.nBrick, 0xFFFF);
                else if (!bSame && !oWrite.bCopyBrick(o.nBrick, oSource))
                    return false;
                return true;
            }
            for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
            {
                const auto& oMaskGrain = oMaskBrick.oGrain(g);
                const CDensityField::CGrain& oIn = oSource.oGrain(g);
                CDensityField::CWriteAccessor::COpenGrain oOut = oWrite.oOpenGrain(o.nBrick, g);
                if (!oOut.bOpenBrick())
                    return false;
                if (!oMaskGrain.bHasData())
                {
                    if (oMaskGrain.tConstant() == 0)
                        oOut.bSetConstant(0xFFFF);
                    else if (!bSame && !oOut.bCopyFrom(oIn))
                        return false;
                    continue;
                }
                // Every value of the block is written below: it is not filled first.
                TDensity* pOut = oOut.ptBlockToOverwrite();
                if (!pOut)
                    return false;
                const unsigned char* atMarks = oMaskGrain.pData();
                if (oIn.bHasData())
                    for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
                        pOut[v] = atMarks[v] != 0 ? oIn.pData()[v] : 0xFFFF;
                else
                    for (uint32_t v = 0; v < CDensityField::nGrainVoxels; ++v)
                        pOut[v] = atMarks[v] != 0 ? oIn.tConstant() : 0xFFFF;
            }
            return true;
        },
        poProgress);
}

bool CFillCavities::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    std::shared_ptr<CDensityField> poResult = poFillCavities(poInput->poField(), poProgress);
    if (!poResult)
        return false;
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poResult, poInput.get()), true);
    return true;
}

namespace
{
KV_REGISTER_SHAPER(CFillCavities, "FillCavities", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
