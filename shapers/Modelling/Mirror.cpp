#include "Modelling/Mirror.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/FieldCopy.h"
#include "Runtime/Translation.h"

namespace Kv
{

KV_REGISTER_SHAPER(CMirror, "Mirror", SHAPER_TYPE_FILTER);

TShaperParameterList CMirror::aGetParameters()
{
    TShaperParameterList apo = aDensityInputList();
    apo.push_back(std::make_shared<CBooleanToggleParameter>(QStringLiteral("bMirrorX"), YTr("Mirror X"), true));
    apo.push_back(std::make_shared<CBooleanToggleParameter>(QStringLiteral("bMirrorY"), YTr("Mirror Y"), true));
    apo.push_back(std::make_shared<CBooleanToggleParameter>(QStringLiteral("bMirrorZ"), YTr("Mirror Z"), true));
    return apo;
}

TShaperParameterList CMirror::aGetReturns()
{
    return aDensityReturnList();
}

QString CMirror::strDescription()
{
    return YTr("Mirrors the input density field along the specified axes.\n`bMirrorX` - mirror in the direction "
               "of the X axis.\n`bMirrorY` - mirror in the direction of the Y axis.\n`bMirrorZ` - mirror in the "
               "direction of the Z axis.\n");
}

bool CMirror::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strName = strRegisteredName(*this);
    std::shared_ptr<CDensityInstance> poInput;
    bool bX = false, bY = false, bZ = false;
    if (!poRecipe || !poRecipe->bGetDensityArgument(oArguments, strName, QStringLiteral("denInput"), poInput) ||
        !poRecipe->bGetBoolArgument(oArguments, strName, QStringLiteral("bMirrorX"), bX) ||
        !poRecipe->bGetBoolArgument(oArguments, strName, QStringLiteral("bMirrorY"), bY) ||
        !poRecipe->bGetBoolArgument(oArguments, strName, QStringLiteral("bMirrorZ"), bZ))
        return false;
    std::shared_ptr<CDensityField> poCopy = poFullCopy(*poInput->poField(), "Mirror");
    // A move that ran out of memory leaves the copy unusable: nothing is returned.
    if (!poCopy || !poCopy->Mirror(bX, bY, bZ))
        return false;
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poCopy, poInput.get()), true);
    return true;
}

} // namespace Kv
