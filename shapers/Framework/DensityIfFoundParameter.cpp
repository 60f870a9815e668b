/*
 * Binds an optional density without ever failing the call: a given argument is looked up in the
 * recipe, and the slot receives the item found or null.
 */
#include "Framework/DensityIfFoundParameter.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeArgumentText.h"
#include "GeometryInstance/DensityInstance.h"

namespace Kv
{

CDensityIfFoundParam::CDensityIfFoundParam(CParameterList* poOwner, SDensityIfFound oDescription,
                                           SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> CDensityIfFoundParam::poDescribe() const
{
    return std::make_shared<CDensityParameter>(m_o.strName, true);
}

bool CDensityIfFoundParam::bRead(CCall& oCall) const
{
    // Stays null when the argument is absent or its first value is empty, so a body must test the
    // slot before using it. The first value decides this even when the list index picks a later
    // one.
    std::shared_ptr<CDensityInstance> po;
    // The value the list index picks (the last for a shorter list), when the first is given.
    if (const SArgumentLookup oLookup(oCall.oArguments(), strName());
        oLookup.bFound() && !oLookup.strFirst().isEmpty())
        po = oCall.oRecipe().poGetDensityItem(oLookup.oValue().strText, oLookup.iIndex);
    oCall.oSlot(nSlot()) = std::move(po);
    return true;
}

} // namespace Kv
