/*
 * Each shaper duplicates its input, changes the duplicate's post offset or post Z rotation and
 * returns it; no voxels are touched. The values are stored as given, in model units and degrees,
 * and are rounded only where they are applied to voxels. SetPostRotation and SetPostTranslation
 * overwrite the stored value, while PostCenter and PostAutoZPosition measure the box with the post
 * transform included and correct the existing offset by the difference. For this reason a post
 * rotation should be set before centring or Z placement, which would otherwise be based on the
 * unturned box.
 */
#include "Transform/PostTransformShapers.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Runtime/Translation.h"
#include "Runtime/ValueText.h"
#include "Transform/TransformFamily.h"

#include <cmath>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CSetPostRotation, "SetPostRotation", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetPostTranslation, "SetPostTranslation", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CPostCenter, "PostCenter", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CPostAutoZPosition, "PostAutoZPosition", SHAPER_TYPE_FILTER);

// The return is declared as a general operand; the type restrictions then narrow it to the kind of
// the input.
TShaperParameterList aOperandReturn()
{
    return {std::make_shared<COperandParameter>(QString(), false)};
}

// Sets the kinds the first parameter accepts and ties the return to it, so that a density in gives
// a density out.
void RestrictToPlacedKinds(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    RestrictInputKinds(apoParameters, apoReturns,
                       {"geometry", "assembly", "lattice", "pointcloud", "density"});
}

// Shared by three descriptions, which place it between their own translated sentences.
const QString s_strPostNote = QStringLiteral(
    "Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and "
    "`UniteList` shapers. This allows multiple copies of an object to be voxelized only once.");

} // namespace

// ---- SetPostRotation ----

TShaperParameterList CSetPostRotation::aGetReturns()
{
    return aOperandReturn();
}

void CSetPostRotation::ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                                             TShaperParameterList& apoReturns)
{
    RestrictToPlacedKinds(apoParameters, apoReturns);
}

QString CSetPostRotation::strDescription()
{
    return YTr("Sets the absolute post-voxelization rotation of the input object. Post-voxelization "
               "transformations are applied after the object has been voxelized, in the `UniteList` shaper. "
               "This allows multiple copies of an object to be voxelized only once.") +
           strParameterLines();
}

bool CSetPostRotation::bRun(const CCall& oCall, IYActionProgress*)
{
    std::shared_ptr<CGeometryInstance> poCopy = oCall[m_poInput]->poDuplicate();
    // The angle replaces an earlier one and is kept unrounded: 100 degrees is stored as 100 and
    // becomes one quarter turn when it is baked.
    poCopy->SetPostZRotation(oCall[m_fRotation], 0);
    oCall.bAssignReturn(0, poCopy, false);
    return true;
}

// ---- SetPostTranslation ----

TShaperParameterList CSetPostTranslation::aGetReturns()
{
    return aOperandReturn();
}

void CSetPostTranslation::ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                                                TShaperParameterList& apoReturns)
{
    RestrictToPlacedKinds(apoParameters, apoReturns);
}

QString CSetPostTranslation::strDescription()
{
    return YTr("Sets the post-voxelization translation of the input object. ") + s_strPostNote +
           YTr(" Note that the position will be rounded to whole voxels.") + strParameterLines();
}

bool CSetPostTranslation::bRun(const CCall& oCall, IYActionProgress*)
{
    std::shared_ptr<CGeometryInstance> poCopy = oCall[m_poInput]->poDuplicate();
    // Replaces the earlier offset instead of adding to it, so two calls in a row leave only the
    // second. The ordinary position of the instance is not involved.
    poCopy->SetPostOffset(oCall[m_vecPosition], 0);
    oCall.bAssignReturn(0, poCopy, false);
    return true;
}

// ---- PostCenter ----

TShaperParameterList CPostCenter::aGetReturns()
{
    return aOperandReturn();
}

void CPostCenter::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    RestrictToPlacedKinds(apoParameters, apoReturns);
}

QString CPostCenter::strDescription()
{
    return YTr("Performs a post-voxelization translation on the input object to center it on the build "
               "plane. ") +
           s_strPostNote + YTr(" Note that the translation will be rounded to whole voxels.") +
           strParameterLines();
}

bool CPostCenter::bRun(const CCall& oCall, IYActionProgress*)
{
    std::shared_ptr<CGeometryInstance> poCopy = oCall[m_poInput]->poDuplicate();
    // This box already contains the current post offset and rotation, so the shift below is the
    // remaining distance, not the full offset.
    const TYAxisAlignedBox<float> o = poCopy->oPostFinalBBox();
    const TY3Vector<float> vecShift((o.vecMin.x + o.vecMax.x) / 2, (o.vecMin.y + o.vecMax.y) / 2, o.vecMin.z);
    // Worked in X: an offset of 5 and a box from 10 to 30 give a shift of 20 and a new offset of
    // -15, which puts the box from -10 to 10. In Z the shift is the box's bottom, so the object
    // lands on 0. Centring again then changes nothing beyond float rounding.
    poCopy->SetPostOffset(poCopy->vecPostOffset() - vecShift, 0);
    oCall.bAssignReturn(0, poCopy, false);
    return true;
}

// ---- PostAutoZPosition ----

TShaperParameterList CPostAutoZPosition::aGetReturns()
{
    return aOperandReturn();
}

void CPostAutoZPosition::ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                                               TShaperParameterList& apoReturns)
{
    // The same kinds as for the other shapers of the family but with density first; the list keeps
    // this order.
    RestrictInputKinds(apoParameters, apoReturns,
                       {"density", "geometry", "assembly", "lattice", "pointcloud"});
}

QString CPostAutoZPosition::strDescription()
{
    return YTr("Performs a post-voxelization translation on the input object in the Z direction to place it "
               "on or "
               "above the build plane, based on the active material profile. ") +
           s_strPostNote + YTr(" Note that the object position will be rounded to whole voxels.") +
           strParameterLines();
}

bool CPostAutoZPosition::bRun(const CCall& oCall, IYActionProgress*)
{
    std::shared_ptr<CGeometryInstance> poCopy = oCall[m_poInput]->poDuplicate();
    // The material's minimal elevation; 0 when it names none or no number.
    float fElevation = 0;
    if (const IRecipeProject* poProject = IRecipeProject::poGlobal())
    {
        double d = 0;
        if (bYFiniteNumber(poProject->strMaterialProperty(QStringLiteral("minimalElevation")), &d))
            fElevation = float(d);
    }
    // Only an assembly can lose the elevation by resting flat; lattices, point clouds and
    // densities keep the material's value. The cast pointer refers to the same duplicate and is
    // used for reading only.
    if (auto poAssembly = std::dynamic_pointer_cast<CAssemblyInstance>(poCopy))
    {
        // Still in its heuristic's orientation: what that orientation found about resting
        // decides; turned since (or nothing known), the instance's own flatness test.
        const TY3Vector<float> vecRotation = poAssembly->vecRotation();
        const TY3Vector<float> vecData = poAssembly->vecDataRotation(vecRotation);
        // The state is looked up for the heuristic stored in the instance, so it says something
        // about the present pose only if the rotation still matches that heuristic's.
        const int32_t iStatus = poAssembly->poAssembly()->iRestingState(poAssembly->eAlignment());
        // The Z angle is left out because a turn about the vertical does not change which faces
        // point down. The limit on the squared difference corresponds to about 0.001 degrees.
        const float dx = vecRotation.x - vecData.x, dy = vecRotation.y - vecData.y;
        if (dx * dx + dy * dy < 1e-6f && iStatus != 0)
        {
            // Of the known states only 2 puts the part directly on the plate. Any other nonzero
            // state keeps the elevation, and bRestsFlat is not asked.
            if (iStatus == 2)
                fElevation = 0;
        }
        else if (poAssembly->bRestsFlat())
            fElevation = 0;
    }
    const TYAxisAlignedBox<float> o = poCopy->oPostFinalBBox();
    const TY3Vector<float> vecPost = poCopy->vecPostOffset();
    // Moves the bottom of the box to fElevation: with a post offset of 1, a bottom at 3 and an
    // elevation of 0.5, the new offset is 1 - 2.5 = -1.5 and the bottom comes to 0.5. X and Y keep
    // their offsets.
    poCopy->SetPostOffset(TY3Vector<float>(vecPost.x, vecPost.y, vecPost.z - (o.vecMin.z - fElevation)), 0);
    oCall.bAssignReturn(0, poCopy, false);
    return true;
}

} // namespace Kv
