/*
 * Turns an image map into a density field, or into the radii of a copied lattice. Both runs follow
 * one order: fit the map if it is not fitted yet, prepare it at the recipe's voxel size, then read
 * from it. The map is changed in place through its shared pointer, while the lattice is copied
 * before anything in it changes. A run assigns its result as return value 0 in its last step, so a
 * run that fails earlier assigns nothing.
 */
#include "Lattice/ImageShapers.h"

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

#include <cfloat>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CExtrudeImage, "ExtrudeImage", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CRadiusMap, "RadiusMap", SHAPER_TYPE_FILTER);
} // namespace

// ---- ExtrudeImage ----

TShaperParameterList CExtrudeImage::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CExtrudeImage::strDescription()
{
    return YTr("Creates a density field by extruding `mapInput` to the specified length.") +
           strParameterLines();
}

bool CExtrudeImage::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CUVMap>& poMap = oCall[m_poMap];
    const CVoxelSize& oVoxelSize = oCall.oRecipe().m_oVoxelSize;
    // One pixel per voxel for a map without a size of its own.
    if (!poMap->bFitted())
        poMap->ApplyPixelSize(oVoxelSize);
    poMap->Prepare(oVoxelSize, nullptr);
    // Tested only after Prepare, since the slice is dereferenced next; a map that has none by then
    // fails the run.
    if (!poMap->oSlice())
        return false;
    // Normalising works on a copy, so the levels of the slice object held by the map are not the
    // ones rewritten here.
    CDensityField::CZSlice oSlice(*poMap->oSlice());
    oSlice.NormalizeLevels(0, 0);
    const std::shared_ptr<CDensityField> poField =
        CDensityField::oFromSlice(oSlice, oCall[m_fLength], oVoxelSize, poMap->vecEffectiveOrigin(),
                                  poMap->vecEffectiveDirection(), poMap->vecEffectiveUp(), poProgress);
    if (!poField)
        return false;
    // Cleared before the field is wrapped in its instance, so whoever receives the result finds
    // the gradients marked as not valid.
    poField->m_bGradientsValid = false;
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poField, nullptr), true);
    return true;
}

// ---- RadiusMap ----

TShaperParameterList CRadiusMap::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

QString CRadiusMap::strDescription()
{
    return YTr("Modulates the radius of beams in the lattice `latInput` based on an image map specified in "
               "`mapMap`.") +
           strParameterLines() +
           YTr("\nIf `mapMap` is omitted, all lattice beams will be set to `fMinRadius`.");
}

bool CRadiusMap::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CLatticeInstance>& poLattice = oCall[m_poLattice];
    const std::shared_ptr<CUVMap>& poMap = oCall[m_poMap];
    // A map that already has a fit keeps it; otherwise it is fitted to the lattice instance, not
    // to the bare lattice copied below.
    if (!poMap->bFitted())
        poMap->ApplyObjectFit(poLattice);
    poMap->Prepare(oCall.oRecipe().m_oVoxelSize, nullptr);
    auto poCopy = std::make_shared<CLattice>(*poLattice->poLattice());
    poCopy->SetRadiusFromMap(poMap, float(oCall[m_dMin]), float(oCall[m_dMax]));
    oCall.bAssignReturn(0, std::make_shared<CLatticeInstance>(poCopy), true);
    return true;
}

} // namespace Kv
