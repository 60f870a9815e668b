#include "Modelling/FilterInput.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <algorithm>
#include <new>

namespace Kv
{

std::shared_ptr<CDensityInstance> poFilterInput(const YEnvironment& oArguments, const CRecipe* poRecipe,
                                                const QString& strFilter)
{
    std::shared_ptr<CDensityInstance> poInput;
    const std::shared_ptr<YVariable> poVariable = oArguments.poFindVariable(QStringLiteral("denInput"));
    if (poRecipe && poVariable && poVariable->nValueCount() > 0)
    {
        const int iIndex = std::max(0, oArguments.iGetVariable(QStringLiteral("__index"), 0));
        const unsigned nValue = unsigned(std::min<size_t>(size_t(iIndex), poVariable->nValueCount() - 1));
        poInput = poRecipe->poGetDensityItem(poVariable->strValue(nValue), iIndex);
    }
    if (!poInput || !poInput->poField())
    {
        YSetError(strFilter + YTr(": Missing or invalid value for parameter 'denInput'."));
        return {};
    }
    return poInput;
}

bool bAssignFilterResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                         const std::shared_ptr<CDensityField>& poResult, const CDensityInstance* poInput)
{
    return poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poResult, poInput),
                                   true);
}

std::shared_ptr<CDensityField> poNewFieldLike(const CDensityField& oSource)
{
    try
    {
        return std::make_shared<CDensityField>(oSource.oDataWindow(), oSource.oVoxelSize());
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

} // namespace Kv
