#include "Modelling/FixGradients.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/Translation.h"

namespace Kv
{

KV_REGISTER_SHAPER(CFixGradients, "FixGradients", SHAPER_TYPE_FILTER);

TShaperParameterList CFixGradients::aGetParameters()
{
    return aDensityInputList();
}

TShaperParameterList CFixGradients::aGetReturns()
{
    return aDensityReturnList();
}

QString CFixGradients::strDescription()
{
    return YTr("Restore distance gradients in a density field. Note that this will not reduce aliasing, but it "
               "will prevent certain types of faults in subsequent shapers.");
}

bool CFixGradients::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    std::shared_ptr<CDensityInstance> poInput;
    if (!poRecipe || !poRecipe->bGetDensityArgument(oArguments, strRegisteredName(*this),
                                                    QStringLiteral("denInput"), poInput))
        return false;
    std::shared_ptr<CDensityField> poRepaired = poInput->poField()->poFixedGradientsCopy();
    if (!poRepaired)
        return bOutOfMemory("FixGradients");
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poRepaired, poInput.get()), true);
    return true;
}

} // namespace Kv
