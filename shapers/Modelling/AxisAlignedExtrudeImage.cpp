/*
 * Turns an image into a solid by embossing a thin slab lying on the map's plane and subtracting
 * the slab again. The run first settles the map's size and position, since the slab's box is
 * computed from them. The slab then serves twice, as the emboss's input and as the body to
 * subtract, so it must stay unchanged in between; the emboss writes to a field of its own. A step
 * that fails hands back an empty pointer or false, which ends the run without a result.
 */
#include "Modelling/AxisAlignedExtrudeImage.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "Modelling/AxisAlignedEmboss.h"
#include "Modelling/FilterInput.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"
#include "Undo/NullProgress.h"

#include <cmath>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CAxisAlignedExtrudeImage, "AxisAlignedExtrudeImage", SHAPER_TYPE_FILTER);
} // namespace

TShaperParameterList CAxisAlignedExtrudeImage::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CAxisAlignedExtrudeImage::strDescription()
{
    return YTr("Creates a density field by extruding `mapInput`. Similar to AxisAlignedEmboss.\nThe output's "
               "size and position depends on the map. Margins can be specified to extend or shrink the "
               "output.\nTo include repeats of the input map, positive margins should be used.") +
           strParameterLines();
}

namespace
{

// The slab across the map's plane: its requested size (a percentage of the fitted size where
// the size is relative) plus the margins (top, bottom, left, right), five voxels thick behind
// the plane; an empty box for a map not facing along an axis.
TYIntegerBox<int> oExtrudeSlabBox(const CUVMap& oMap, const float (&afMargins)[4], const CVoxelSize& oSize)
{
    const float fTop = afMargins[0], fBottom = afMargins[1], fLeft = afMargins[2], fRight = afMargins[3];
    const TY3Vector<float> c = oMap.vecEffectiveOrigin();
    // A relative size is used as a plain factor here: 0.5 of a fitted width of 40 gives 20.
    const float w = oMap.bWidthPercent() ? oMap.vecSize().x * oMap.vecFittedSize().x : oMap.vecSize().x;
    const float h = oMap.bHeightPercent() ? oMap.vecSize().y * oMap.vecFittedSize().y : oMap.vecSize().y;
    const TY3Vector<float> Z = oMap.oEffectiveFrame().vecD;
    TY3Vector<float> vecLow = c, vecHigh = c;
    int iAxis = -1;
    // The same limit as in the emboss's own axis test, so a direction accepted here is accepted
    // there.
    if (std::fabs(Z.x) > 0.999999f)
    {
        iAxis = 0;
        // Facing along x, the width runs along y and the height along z. Left and top margins
        // extend the low side: centre 50, width 20 and left margin 2 start at 38.
        vecLow = {c.x, c.y - (w / 2 + fLeft), c.z - (h / 2 + fTop)};
        vecHigh = {c.x, c.y + (w / 2 + fRight), c.z + (h / 2 + fBottom)};
    }
    else if (std::fabs(Z.y) > 0.999999f)
    {
        iAxis = 1;
        // Facing along y, the height runs along x and the width along z, so the margins swap axes
        // as well.
        vecLow = {c.x - (h / 2 + fTop), c.y, c.z - (w / 2 + fLeft)};
        vecHigh = {c.x + (h / 2 + fBottom), c.y, c.z + (w / 2 + fRight)};
    }
    else if (std::fabs(Z.z) > 0.999999f)
    {
        iAxis = 2;
        // Facing along z, the width runs along x and the height along y.
        vecLow = {c.x - (w / 2 + fLeft), c.y - (h / 2 + fTop), c.z};
        vecHigh = {c.x + (w / 2 + fRight), c.y + (h / 2 + fBottom), c.z};
    }
    // The empty box lets the slab stay empty; rejecting the direction with a message is left to
    // the emboss.
    if (iAxis < 0)
        return TYIntegerBox<int>(TY3IntVector<int>(0, 0, 0), TY3IntVector<int>(0, 0, 0));
    TYIntegerBox<int> oBox(oSize.vecUnitsToVoxelsRel(vecLow), oSize.vecUnitsToVoxelsRel(vecHigh));
    // Until now the box has no thickness along the axis. Growing it against the projection keeps
    // the face to be embossed on the plane: a plane at voxel 100 facing the positive way gives 95
    // to 100.
    if (Z[iAxis] > 0)
        oBox.vecMin[iAxis] -= 5;
    else
        oBox.vecMax[iAxis] += 5;
    return oBox;
}

// The slab filled; null after the message.
std::shared_ptr<CDensityField> poExtrudeSlab(const TYIntegerBox<int>& oBox, const CVoxelSize& oSize)
{
    std::shared_ptr<CDensityField> poSlab;
    try
    {
        // Allocation failure arrives here as an exception, while the fill below reports it by its
        // return value; both end in the same message.
        poSlab = std::make_shared<CDensityField>(oBox, oSize);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("AxisAlignedExtrudeImage: Out of memory"));
        return nullptr;
    }
    // An empty box is not filled and counts as success.
    if (!oBox.bIsEmpty() && !poSlab->AxisAlignedBox(oBox, BOOLEAN_UNION, true))
    {
        YSetError(YTr("AxisAlignedExtrudeImage: Out of memory"));
        return nullptr;
    }
    poSlab->Simplify(nullptr, false);
    return poSlab;
}

// The slab embossed by the map fLength deep. The emboss runs on its own recipe; its operands
// live there only.
std::shared_ptr<CDensityInstance> poEmbossSlab(const std::shared_ptr<CDensityField>& poSlab,
                                               const std::shared_ptr<CUVMap>& poMap, float fLength,
                                               const CVoxelSize& oSize)
{
    // A separate environment and recipe keep the helper operands and variables out of the
    // caller's.
    YEnvironment oPrivate;
    CRecipe oRecipe(QStringLiteral("AxisAlignedExtrudeImageRecipe"), oSize.m_fVoxelsPerUnit);
    oRecipe.m_oStoredOperands[QStringLiteral("__density")] =
        std::make_shared<CGeometryOperand>(std::make_shared<CDensityInstance>(poSlab, nullptr));
    oRecipe.m_oStoredOperands[QStringLiteral("__map")] = std::make_shared<CMapOperand>(poMap);
    // The variables link the emboss's parameter names to operands by name, so both spellings must
    // match: the parameter on the emboss's side and the key stored above.
    oPrivate.AddVariable(
        std::make_shared<YVariable>(QStringLiteral("denInput"), QStringLiteral("__density")));
    oPrivate.AddVariable(std::make_shared<YVariable>(QStringLiteral("mapMap"), QStringLiteral("__map")));
    // The length stays in model units; the emboss converts it to voxels itself.
    oPrivate.AddVariable(std::make_shared<YVariable>(QStringLiteral("fEmbossDepth"), double(fLength)));
    // The result goes back under the slab's key and replaces it in the private recipe. The caller
    // still holds the slab through its own pointer.
    oPrivate.AddVariable(
        std::make_shared<YVariable>(QStringLiteral("__return0"), QStringLiteral("__density")));
    CAxisAlignedEmboss oEmboss;
    if (!oEmboss.bProduceResult(oPrivate, &oRecipe, poYNullProgress()))
        return nullptr;
    // Read after the emboss has succeeded, so this is the embossed field and not the slab.
    return oRecipe.poGetDensityItem(QStringLiteral("__density"), 0);
}

} // namespace

bool CAxisAlignedExtrudeImage::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CUVMap>& poMap = oCall[m_poMap];
    const CVoxelSize& oSize = oCall.oRecipe().m_oVoxelSize;
    // An unfitted map gets its size from the pixel size, as there is no object to fit it to.
    if (!poMap->bFitted())
        poMap->ApplyPixelSize(oSize);
    // No field exists yet at this point; the emboss prepares the map again with the slab.
    poMap->Prepare(oSize, nullptr);
    const float fLength = oCall[m_fLength];
    // The order top, bottom, left, right is what oExtrudeSlabBox unpacks by index.
    const float afMargins[4] = {oCall[m_fMarginTop], oCall[m_fMarginBottom], oCall[m_fMarginLeft],
                                oCall[m_fMarginRight]};

    const std::shared_ptr<CDensityField> poSlab =
        poExtrudeSlab(oExtrudeSlabBox(*poMap, afMargins, oSize), oSize);
    if (!poSlab)
        return false;
    const std::shared_ptr<CDensityInstance> poEmbossed = poEmbossSlab(poSlab, poMap, fLength, oSize);
    if (!poEmbossed || !poEmbossed->poField())
        return false;
    // The subtraction changes its target, so it works on a copy and not on the emboss's field.
    std::shared_ptr<CDensityField> poResult = poEmbossed->poField()->poFixedGradientsCopy();
    if (!poResult)
    {
        YSetError(YTr("AxisAlignedExtrudeImage: Out of memory"));
        return false;
    }
    // Slab and embossed field share the five voxels behind the plane; removing them leaves what
    // the emboss added in front of it.
    if (!poResult->bBooleanOperation(poSlab, BOOLEAN_DIFFERENCE, true))
        return false;
    bAssignFilterResult(oCall.oArguments(), &oCall.oRecipe(), poResult, nullptr);
    return true;
}

} // namespace Kv
