/*
 * Shows a colour field operand as a string edit box and, when a call is bound, has the recipe
 * resolve the argument to a field.
 */
#include "Framework/ColorFieldParameter.h"

#include "Framework/ValueParameters.h"

namespace Kv
{

// The base is initialised before m_o, so the name is read before the description is moved away.
TParam<TColorField>::TParam(CParameterList* poOwner, SColorFieldInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<TColorField>::poDescribe() const
{
    return std::make_shared<CStringEditBoxParameter>(m_o.strName, m_o.strText, QString(), QString(), false);
}

bool TParam<TColorField>::bRead(CCall& oCall) const
{
    std::shared_ptr<TColorField> po;
    if (!oCall.oRecipe().bGetColorArgument(oCall.oArguments(), oCall.strShaper(), strName(), po))
        return false;
    // Filled only after the getter succeeds; a failure leaves the slot untouched.
    oCall.oSlot(nSlot()) = std::move(po);
    return true;
}

} // namespace Kv
