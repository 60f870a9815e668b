/*
 * Answers a call from the global operand cache when it can and voxelizes the input otherwise. The
 * geometry's voxelization hash finds an earlier field, which counts only if its voxel size equals
 * the recipe's. A newly made field is recorded under that hash, and either kind is wrapped as a
 * density instance and assigned as result 0.
 */
#include "Transform/Voxelize.h"

#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "GeometryInstance/InstanceConversion.h"
#include "GeometryInstance/OperandCache.h"
#include "Runtime/Translation.h"

namespace Kv
{

TShaperParameterList CVoxelize::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CVoxelize::strDescription()
{
    return YTr("Converts any geometry-type operand into a density voxel field.");
}

bool CVoxelize::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CGeometryInstance>& poGeometry = oCall[m_poGeometry];
    CRecipe* poRecipe = &oCall.oRecipe();
    COperandCache& oCache = COperandCache::oGlobal();
    const QString strHash = poGeometry->strVoxelizationHash();
    // The geometry's hash does not hold the voxel size: a field voxelized at another one is
    // no answer.
    std::shared_ptr<CDensityField> poField = oCache.poGetVoxelized(strHash);
    if (poField && poField->oVoxelSize() != poRecipe->m_oVoxelSize)
        poField.reset();
    if (!poField)
    {
        poField = oVoxelizeGeometry(poGeometry, poRecipe, poProgress, nullptr, 0.0f);
        if (!poField)
            return false;
        // Reached only with a field in hand, so a failed voxelization records nothing under this
        // hash.
        oCache.SetVoxelizationKey(strHash, poField->strContentHash());
    }
    // A reused field may come from an earlier run, so the instance is built with this call's
    // geometry.
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poField, poGeometry.get()), true);
    return true;
}

namespace
{
KV_REGISTER_SHAPER(CVoxelize, "Voxelize", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
