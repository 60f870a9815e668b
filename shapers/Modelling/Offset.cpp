/*
 * Moves the surface of a density field by a distance held in chamfer units. COffset::bRun converts
 * the distance into m_iDistance, which poOffsetField reads to choose the mode, the margin and the
 * processing rectangle. It then surveys the input, runs the sweeps into a copy of it and tidies
 * that copy. m_iFar and m_rc must be set before the sweeps, which take their mode and bounds from
 * them.
 */
#include "Modelling/Offset.h"

#include "DensityField/FieldTransforms.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Translation.h"
#include "Simd/OffsetKernels.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Kv
{

TShaperParameterList COffsetSweep::aGetReturns()
{
    return aDensityReturnList();
}

QString COffset::strDescription()
{
    return YTr("Offsets the surface of the input density field in or out by the specified distance in mm.");
}

// The same distance for each layer; an override can vary it by z. The margin and the choice
// between grow and shrink still come from m_iDistance alone.
int COffsetSweep::iGetDistanceForSlice(int) const
{
    return m_iDistance;
}

std::shared_ptr<CDensityField> COffsetSweep::poOffsetField(const std::shared_ptr<CDensityInstance>& poInput,
                                                           IYActionProgress* poProgress, bool bKeepRaw)
{
    std::shared_ptr<CDensityField> poField = poWithCurrentBoxes(poInput->poField());
    if (!poField)
        return bOutOfMemory("Offset"), nullptr;
    if (!poField->bGradientsValid())
    {
        poField = poField->poFixedGradientsCopy();
        if (!poField)
            return bOutOfMemory("Offset"), nullptr;
    }
    const int D = m_iDistance;
    // One voxel per chamfer step, rounded up, plus three: a distance of 40000 gives ceil(40000 /
    // 18918) + 3 = 6. The sweeps leave the outer two rows and columns of the rectangle unseeded,
    // as room for the mask's neighbours.
    const int m = int(std::ceil(float(std::abs(double(D))) / float(YSimd::iOffsetStep))) + 3;
    if (!poField->EnsureGutter({m, m, m}))
        return bOutOfMemory("Offset"), nullptr;
    // Read only now, since making the gutter can move the window's corner.
    const TYIntegerBox<int> oWindow = poField->oDataWindow();
    const TYIntegerBox<int> oBox = poField->oBoundingBox();

    std::shared_ptr<CDensityField> poResult;
    std::shared_ptr<CDensityField::CZSlice> poIn;
    try
    {
        // The result starts as the input, reading 0 outside its window: the sweeps write
        // only the rows their propagation reaches.
        poResult = std::make_shared<CDensityField>(*poField);
        poResult->SetBorderValue(0);
        poResult->m_fVoxelizationBias = 0;
        // The sign of this sentinel selects the mode throughout the sweeps. A distance of 0 counts
        // as shrink.
        m_iFar = D < 1 ? YSimd::iErodeUnset : YSimd::iDilateUnset;
    }
    catch (const std::bad_alloc&)
    {
        return bOutOfMemory("Offset"), nullptr;
    }
    // Relative to the window's corner, unlike the layers below, which stay in field coordinates.
    // With the window starting at x = -8, the content at 0 and m = 6, the rectangle starts at 2.
    m_rc = TYIntegerRect<int>({oBox.vecMin.x - m - oWindow.vecMin.x, oBox.vecMin.y - m - oWindow.vecMin.y},
                              {oBox.vecMax.x + m - oWindow.vecMin.x, oBox.vecMax.y + m - oWindow.vecMin.y});
    const int zLow = std::max(oWindow.vecMin.z, oBox.vecMin.z - m);
    const int zHigh = std::min(oWindow.vecMax.z, oBox.vecMax.z + m);

    // Both sweeps read the input over the same layers (the result is a copy of the input, with
    // its window).
    SurveyInput(*poField, zLow, zHigh);
    if (!bSweeps(*poField, *poResult, zLow, zHigh, poProgress))
        return nullptr;
    // Layers without a distance stay exactly as they were.
    for (int z = zLow; z < zHigh; ++z)
        if (iGetDistanceForSlice(z) == 0)
        {
            // The sweeps carry values through such a layer to its neighbours and may store into it
            // on the way, so the input's slice is written back afterwards.
            poIn = poField->oGetSlice(z, std::move(poIn), false);
            if (!poResult->bSetSlice(z, *poIn))
                return bOutOfMemory("Offset"), nullptr;
        }
    if (bKeepRaw)
        return poResult;
    poResult->Simplify(poProgress, true);
    // The result is ours alone: repaired in place rather than through a copy.
    if (!FieldTransforms::bFixGradients(*poResult))
        return bOutOfMemory("Offset"), nullptr;
    return poResult;
}

bool COffset::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    const double dDistance = oCall[m_dDistance];
    // An empty field has no surface to move, so the result shares the input's field.
    if (poInput->poField()->bIsEmpty())
        return oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poInput->poField(), nullptr)), true;
    // Must be set before poOffsetField, which takes the distance from the member and not as an
    // argument.
    m_iDistance = iChamferUnits(dDistance, poInput->poField()->oVoxelSize().m_fVoxelsPerUnit);
    std::shared_ptr<CDensityField> poResult = poOffsetField(poInput, poProgress, false);
    if (!poResult)
        return false;
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poResult, poInput.get()));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COffset, "Offset", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
