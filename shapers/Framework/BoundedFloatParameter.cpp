/*
 * Describes a float edit box with one set of bounds and reads its value against another.
 */
#include "Framework/BoundedFloatParameter.h"

#include "Framework/Recipe.h"

namespace Kv
{

CBoundedFloatParam::CBoundedFloatParam(CParameterList* poOwner, SBoundedFloatEdit oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> CBoundedFloatParam::poDescribe() const
{
    // The accepted range is not passed here, so changing oBounds alone leaves the values a call
    // may give as they were.
    return std::make_shared<CFloatEditBoxParameter>(m_o.strName, m_o.strText, m_o.oBounds, m_o.fDefault,
                                                    m_o.nPrecision, m_o.strPostfix);
}

bool CBoundedFloatParam::bRead(CCall& oCall) const
{
    float f = 0;
    // On failure the slot stays unwritten, so the starting 0 is not mistaken for an argument.
    if (!oCall.oRecipe().bGetFloatArgument(oCall.oArguments(), oCall.strShaper(), strName(), f,
                                           m_o.fMinAccepted, m_o.fMaxAccepted))
        return false;
    oCall.oSlot(nSlot()) = f;
    return true;
}

} // namespace Kv
