/*
 * Wraps the fields of the solid selection shapers into instances and stores them as return 0. Each
 * new instance is built with the input instance, which gives it its placement; both functions need
 * a non-null input.
 */
#include "Modelling/SolidSelection.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FilterInput.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/Environment.h"
#include "Runtime/RunReport.h"

namespace Kv
{

void AssignEmptySolidResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                            const std::shared_ptr<CDensityInstance>& poInput, const QString& strWarning)
{
    YReportWarning(strWarning);
    std::shared_ptr<CDensityField> poEmpty = poNewFieldLike(*poInput->poField());
    // Without memory for the field, only the warning remains and no return is assigned.
    if (!poEmpty)
        return;
    poEmpty->Clear(0);
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poEmpty, poInput.get()), true);
}

bool bAssignSolidSelection(const YEnvironment& oArguments, CRecipe* poRecipe,
                           const std::shared_ptr<CDensityInstance>& poInput, const QString& strShaper,
                           std::vector<bool> (*pfnChoose)(const TSolidTable&, uint64_t), uint64_t nParameter,
                           IYActionProgress* poProgress)
{
    std::shared_ptr<CDensityField> poResult =
        poRemoveSolids(poInput->poField(), strShaper, pfnChoose, nParameter, poProgress);
    // Nothing is stored in this case. Otherwise poResult may be the input's own field, so it must
    // not be changed here.
    if (!poResult)
        return false;
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poResult, poInput.get()), true);
    return true;
}

} // namespace Kv
