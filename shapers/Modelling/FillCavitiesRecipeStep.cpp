// What the voxelizer (a layer below the shapers) needs of the recipe, installed while the
// engine library loads: the recipe's voxel size and its fill-cavities step. It sits with the
// filter it runs; the shaper framework knows no shaper family.
#include "Modelling/FillCavities.h"

#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/InstanceConversion.h"
#include "Runtime/Environment.h"

namespace Kv
{

namespace
{

const CVoxelSize& oRecipeVoxelSize(const CRecipe* poRecipe)
{
    return poRecipe->m_oVoxelSize;
}

// The filter runs as a recipe step would: its input and result under "__density" in the
// recipe's operands, named by a local call environment.
std::shared_ptr<CDensityField> poFillCavitiesStep(CRecipe* poRecipe, std::shared_ptr<CDensityField> poField,
                                                  IYActionProgress* poProgress)
{
    const QString strKey = QStringLiteral("__density");
    YEnvironment oLocal;
    auto poOperand = std::make_shared<CGeometryOperand>(std::make_shared<CDensityInstance>(poField, nullptr));
    poRecipe->m_oStoredOperands[strKey] = poOperand;
    oLocal.poVariable(QStringLiteral("denInput"), true)->SetValue(strKey, false);
    oLocal.poVariable(QStringLiteral("__return0"), true)->SetValue(strKey, false);
    CFillCavities oFilter;
    oFilter.bProduceResult(oLocal, poRecipe, poProgress);
    std::shared_ptr<CDensityField> poResult;
    if (std::shared_ptr<CDensityInstance> poItem = poRecipe->poGetDensityItem(strKey, 0);
        poItem && poItem->poField() != poField)
        poResult = poItem->poField();
    poRecipe->m_oStoredOperands.erase(strKey);
    return poResult;
}

struct SInstaller
{
    SInstaller()
    {
        SVoxelizationRecipeServices oServices;
        oServices.pfnVoxelSize = oRecipeVoxelSize;
        oServices.pfnFillCavities = poFillCavitiesStep;
        InstallVoxelizationRecipeServices(oServices);
    }
};
const SInstaller s_oInstaller;

} // namespace

} // namespace Kv
