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

TShaperParameterList aOperandInput()
{
    return {std::make_shared<COperandParameter>(QStringLiteral("opInput"), false)};
}

TShaperParameterList aOperandReturn()
{
    return {std::make_shared<COperandParameter>(QString(), false)};
}

void RestrictToPlacedKinds(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    RestrictInputKinds(apoParameters, apoReturns,
                       {"geometry", "assembly", "lattice", "pointcloud", "density"});
}

// The duplicate of the object when it is placed geometry or a density; empty after the
// kind check's message (maps and values slip past the type restriction only from apps).
std::shared_ptr<CGeometryInstance> poPlacedCopy(const std::shared_ptr<IOperand::IItem>& poItem,
                                                const QString& strName)
{
    const auto poGeometry = std::dynamic_pointer_cast<CGeometryInstance>(poItem);
    if (!poGeometry || poItem->eOperandType() > IOperand::OPERAND_TYPE_DENSITY)
    {
        ReportShaperError(strName, QStringLiteral("Incompatible argument type for parameter 'opInput'"));
        return nullptr;
    }
    return poGeometry->poDuplicate();
}

// The same for a shaper whose only argument is "opInput".
std::shared_ptr<CGeometryInstance> poPlacedInput(const YEnvironment& oArguments, CRecipe* poRecipe,
                                                 const QString& strName)
{
    std::shared_ptr<IOperand::IItem> poItem;
    if (!poRecipe || !poRecipe->bGetOperandArgument(oArguments, strName, QStringLiteral("opInput"), poItem))
        return nullptr;
    return poPlacedCopy(poItem, strName);
}

const QString s_strPostNote = QStringLiteral(
    "Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and "
    "`UniteList` shapers. This allows multiple copies of an object to be voxelized only once.");

} // namespace

// ---- SetPostRotation ----

EAttributeTag CSetPostRotation::eTag()
{
    return ATTRIBUTE_TAG_NONE;
}

TShaperParameterList CSetPostRotation::aGetParameters()
{
    TShaperParameterList a = aOperandInput();
    a.push_back(std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fZRotation"),
                                                         QStringLiteral("Z Rotation"), 0.0f, 1, QString()));
    return a;
}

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
    return YTr(
        "Sets the absolute post-voxelization rotation of the input object. Post-voxelization transformations "
        "are applied after the object has been voxelized, in the `UniteList` shaper. This allows multiple "
        "copies of an object to be voxelized only once.\n`opInput` - the input operand.\n`fZRotation` - "
        "rotation around the Z axis, which will be rounded to the nearest 90-degree increment.");
}

bool CSetPostRotation::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strName = QStringLiteral("SetPostRotation");
    std::shared_ptr<IOperand::IItem> poItem;
    float fRotation = 0;
    if (!poRecipe || !poRecipe->bGetOperandArgument(oArguments, strName, QStringLiteral("opInput"), poItem) ||
        !poRecipe->bGetFloatArgument(oArguments, strName, QStringLiteral("fZRotation"), fRotation,
                                     -2147483648.0f, 2147483648.0f))
        return false;
    std::shared_ptr<CGeometryInstance> poCopy = poPlacedCopy(poItem, strName);
    if (!poCopy)
        return false;
    poCopy->SetPostZRotation(fRotation, 0);
    poRecipe->bAssignReturn(oArguments, 0, poCopy, false);
    return true;
}

// ---- SetPostTranslation ----

EAttributeTag CSetPostTranslation::eTag()
{
    return ATTRIBUTE_TAG_MODIFIER;
}

TShaperParameterList CSetPostTranslation::aGetParameters()
{
    TShaperParameterList a = aOperandInput();
    a.push_back(std::make_shared<CFloatVector3Parameter>(
        QStringLiteral("vecPosition"), QStringLiteral("Position"), QString(), TY3Vector<float>(0, 0, 0)));
    return a;
}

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
           YTr(" Note that the position will be rounded to whole voxels.\n`opInput` - the input object, "
               "which can "
               "be a geometry instance or a density field.\n`vecPosition` - the new post-voxelization "
               "translation.");
}

bool CSetPostTranslation::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strName = QStringLiteral("SetPostTranslation");
    std::shared_ptr<IOperand::IItem> poItem;
    TY3Vector<float> vecPosition;
    if (!poRecipe || !poRecipe->bGetOperandArgument(oArguments, strName, QStringLiteral("opInput"), poItem) ||
        !poRecipe->bGetVectorArgument(oArguments, strName, QStringLiteral("vecPosition"), vecPosition))
        return false;
    std::shared_ptr<CGeometryInstance> poCopy = poPlacedCopy(poItem, strName);
    if (!poCopy)
        return false;
    poCopy->SetPostOffset(vecPosition, 0);
    poRecipe->bAssignReturn(oArguments, 0, poCopy, false);
    return true;
}

// ---- PostCenter ----

EAttributeTag CPostCenter::eTag()
{
    return ATTRIBUTE_TAG_MODIFIER;
}

TShaperParameterList CPostCenter::aGetParameters()
{
    return aOperandInput();
}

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
           s_strPostNote +
           YTr(" Note that the translation will be rounded to whole voxels.\n`opInput` - the input object, "
               "which "
               "can be a geometry instance or a density field.");
}

bool CPostCenter::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    std::shared_ptr<CGeometryInstance> poCopy =
        poPlacedInput(oArguments, poRecipe, QStringLiteral("PostCenter"));
    if (!poCopy)
        return false;
    const TYAxisAlignedBox<float> o = poCopy->oPostFinalBBox();
    const TY3Vector<float> vecShift((o.vecMin.x + o.vecMax.x) / 2, (o.vecMin.y + o.vecMax.y) / 2, o.vecMin.z);
    poCopy->SetPostOffset(poCopy->vecPostOffset() - vecShift, 0);
    poRecipe->bAssignReturn(oArguments, 0, poCopy, false);
    return true;
}

// ---- PostAutoZPosition ----

EAttributeTag CPostAutoZPosition::eTag()
{
    return ATTRIBUTE_TAG_MODIFIER;
}

TShaperParameterList CPostAutoZPosition::aGetParameters()
{
    return aOperandInput();
}

TShaperParameterList CPostAutoZPosition::aGetReturns()
{
    return aOperandReturn();
}

void CPostAutoZPosition::ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                                               TShaperParameterList& apoReturns)
{
    RestrictInputKinds(apoParameters, apoReturns,
                       {"density", "geometry", "assembly", "lattice", "pointcloud"});
}

QString CPostAutoZPosition::strDescription()
{
    return YTr("Performs a post-voxelization translation on the input object in the Z direction to place it "
               "on or "
               "above the build plane, based on the active material profile. ") +
           s_strPostNote +
           YTr(" Note that the object position will be rounded to whole voxels.\n`opInput` - the input "
               "object, "
               "which can be a geometry instance or a density field.");
}

bool CPostAutoZPosition::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    std::shared_ptr<CGeometryInstance> poCopy =
        poPlacedInput(oArguments, poRecipe, QStringLiteral("PostAutoZPosition"));
    if (!poCopy)
        return false;
    // The material's minimal elevation; 0 when it names none or no number.
    float fElevation = 0;
    if (const IRecipeProject* poProject = IRecipeProject::poGlobal())
    {
        double d = 0;
        if (bYFiniteNumber(poProject->strMaterialProperty(QStringLiteral("minimalElevation")), &d))
            fElevation = float(d);
    }
    if (auto poAssembly = std::dynamic_pointer_cast<CAssemblyInstance>(poCopy))
    {
        // Still in its heuristic's orientation: what that orientation found about resting
        // decides; turned since (or nothing known), the instance's own flatness test.
        const TY3Vector<float> vecRotation = poAssembly->vecRotation();
        const TY3Vector<float> vecData = poAssembly->vecDataRotation(vecRotation);
        const int32_t iStatus = poAssembly->poAssembly()->iRestingState(poAssembly->eAlignment());
        const float dx = vecRotation.x - vecData.x, dy = vecRotation.y - vecData.y;
        if (dx * dx + dy * dy < 1e-6f && iStatus != 0)
        {
            if (iStatus == 2)
                fElevation = 0;
        }
        else if (poAssembly->bRestsFlat())
            fElevation = 0;
    }
    const TYAxisAlignedBox<float> o = poCopy->oPostFinalBBox();
    const TY3Vector<float> vecPost = poCopy->vecPostOffset();
    poCopy->SetPostOffset(TY3Vector<float>(vecPost.x, vecPost.y, vecPost.z - (o.vecMin.z - fElevation)), 0);
    poRecipe->bAssignReturn(oArguments, 0, poCopy, false);
    return true;
}

} // namespace Kv
