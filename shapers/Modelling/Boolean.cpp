/*
 * Combines two placed density fields into one new field on a single voxel grid. When the operation
 * is commutative and one input is unplaced, a copy of that input is the starting field and the
 * other input is combined into it. Otherwise an empty field on the recipe's grid takes input 1 by
 * union and then input 2 by the chosen operation. Both routes go through fnCombine, which brings
 * the incoming field to the result's voxel size and applies its placement. A failure on either
 * route leaves result 0 unassigned.
 */
#include "Modelling/Boolean.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FieldResampling.h"
#include "Modelling/Placement.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <new>

namespace Kv
{

TShaperParameterList CBoolean::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CBoolean::strDescription()
{
    return YTr("Performs the Boolean operation `strBooleanOp` on the density fields `denInput1` and "
               "`denInput2`.Valid operations are `union`, `difference`, `intersection`, `exclusion` and "
               "`differenceSmooth`.");
}

bool CBoolean::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityInstance>& poInput1 = oCall[m_poInput1];
    const std::shared_ptr<CDensityInstance>& poInput2 = oCall[m_poInput2];
    const int iCode = oCall[m_eBooleanOp];
    // The field operations define codes 0 to 4 only; anything else would give an empty field.
    if (iCode > BOOLEAN_DIFFERENCE_SMOOTH)
    {
        YSetError(YTr("Boolean: Undefined Boolean operation."));
        return false;
    }
    const EBooleanOp eOp = EBooleanOp(iCode);
    // A minus B is not B minus A, so the two differences stay out of the shortcuts below, one of
    // which starts from input 2, and are built on the recipe's grid.
    const bool bCommutative = eOp != BOOLEAN_DIFFERENCE && eOp != BOOLEAN_DIFFERENCE_SMOOTH;
    std::shared_ptr<CDensityField> poField1 = poInput1->poField(), poField2 = poInput2->poField();
    const SPlacement o1 = oPlacementOf(*poInput1), o2 = oPlacementOf(*poInput2);

    // The result's voxel size decides where the other input is resampled first: combining
    // voxel by voxel at another scale would misplace and misscale it.
    auto fnCombine = [&](CDensityField& oResult, const std::shared_ptr<CDensityField>& poOther,
                         const CDensityInstance& oInstance, EBooleanOp eWith)
    {
        std::shared_ptr<CDensityField> poAtSize =
            poFieldAtVoxelSize(poOther, oResult.oVoxelSize(), poProgress);
        if (!poAtSize)
            return false;
        // The placement is worked out again for the result's voxel size, because the same offset
        // is a different number of voxels at another size.
        const SPlacement o =
            oPlacementOf(oInstance.vecPostOffset(), oInstance.fPostZRotation(), oResult.oVoxelSize());
        return oResult.bBooleanOperationOffset(poAtSize, o.vecOffset, o.nQuarterTurns, eWith);
    };
    std::shared_ptr<CDensityField> poResult;
    bool bCombined = false;
    try
    {
        if (o1.bIsUnplaced() && bCommutative)
        {
            // The operation changes its field in place, so it works on a copy and the input's own
            // field stays as it was.
            poResult = std::make_shared<CDensityField>(*poField1);
            bCombined = fnCombine(*poResult, poField2, *poInput2, eOp);
        }
        else if (o2.bIsUnplaced() && bCommutative)
        {
            poResult = std::make_shared<CDensityField>(*poField2);
            bCombined = fnCombine(*poResult, poField1, *poInput1, eOp);
        }
        else
        {
            // Field 1's window on the recipe's grid, each corner taken at its voxel centre.
            const CVoxelSize& oSize = oCall.oRecipe().m_oVoxelSize;
            const float fEdge = poField1->oVoxelSize().m_fVoxelSize;
            const TYIntegerBox<int> w = poField1->oDataWindow();
            auto vecCorner = [&](const TY3IntVector<int>& v)
            {
                // With an edge of 0.5, voxel 10 is taken at (10 + 0.5) * 0.5 = 5.25 units, which
                // the recipe's voxel size then turns into its own index.
                return oSize.vecUnitsToVoxels(TY3Vector<float>(
                    (float(v.x) + 0.5f) * fEdge, (float(v.y) + 0.5f) * fEdge, (float(v.z) + 0.5f) * fEdge));
            };
            poResult = std::make_shared<CDensityField>(
                TYIntegerBox<int>(vecCorner(w.vecMin), vecCorner(w.vecMax)), oSize);
            poResult->Clear(0);
            // Input 1 must be in the cleared field before input 2 is applied: a difference done
            // first would cut from nothing, and the union would then bring input 1 back whole.
            bCombined = fnCombine(*poResult, poField1, *poInput1, BOOLEAN_UNION) &&
                        fnCombine(*poResult, poField2, *poInput2, eOp);
        }
    }
    catch (const std::bad_alloc&)
    {
        bCombined = false;
    }
    if (!bCombined)
        return bOutOfMemory("Boolean");
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poResult, nullptr));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(CBoolean, "Boolean", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
