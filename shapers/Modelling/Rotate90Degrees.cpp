#include "Modelling/Rotate90Degrees.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/FieldCopy.h"
#include "Runtime/Translation.h"

#include <climits>

namespace Kv
{

KV_REGISTER_SHAPER(CRotate90Degrees, "Rotate90Degrees", SHAPER_TYPE_FILTER);

TShaperParameterList CRotate90Degrees::aGetParameters()
{
    TShaperParameterList apo = aDensityInputList();
    apo.push_back(std::make_shared<CIntSliderParameter>(QStringLiteral("iStepsX"), YTr("Steps X"), 0, 0, 3, QString()));
    apo.push_back(std::make_shared<CIntSliderParameter>(QStringLiteral("iStepsY"), YTr("Steps Y"), 0, 0, 3, QString()));
    apo.push_back(std::make_shared<CIntSliderParameter>(QStringLiteral("iStepsZ"), YTr("Steps Z"), 0, 0, 3, QString()));
    return apo;
}

TShaperParameterList CRotate90Degrees::aGetReturns()
{
    return aDensityReturnList();
}

QString CRotate90Degrees::strDescription()
{
    return YTr("Rotates the input density field by the specified number of 90-degree steps around the X, Y and "
               "Z axes (in this exact order).\n`iStepsX` - rotation around the X axis in 90-degree "
               "steps.\n`iStepsY` - rotation around the Y axis in 90-degree steps.\n`iStepsZ` - rotation around "
               "the Z axis in 90-degree steps.\n");
}

bool CRotate90Degrees::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strName = strRegisteredName(*this);
    TY3IntVector<int> vecSteps(0, 0, 0);
    std::shared_ptr<CDensityInstance> poInput;
    if (!poRecipe ||
        !poRecipe->bGetIntArgument(oArguments, strName, QStringLiteral("iStepsX"), vecSteps.x, INT_MIN, INT_MAX) ||
        !poRecipe->bGetIntArgument(oArguments, strName, QStringLiteral("iStepsY"), vecSteps.y, INT_MIN, INT_MAX) ||
        !poRecipe->bGetIntArgument(oArguments, strName, QStringLiteral("iStepsZ"), vecSteps.z, INT_MIN, INT_MAX) ||
        !poRecipe->bGetDensityArgument(oArguments, strName, QStringLiteral("denInput"), poInput))
        return false;
    std::shared_ptr<CDensityField> poCopy = poFullCopy(*poInput->poField(), "Rotate90Degrees");
    if (!poCopy || !poCopy->Rotate90Degrees(vecSteps))
        return false;
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poCopy, poInput.get()), true);
    return true;
}

} // namespace Kv
