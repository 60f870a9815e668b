/*
 * Describes an axis parameter for the panel and reads the call's text for it into the parameter's
 * slot as a signed axis.
 */
#include "Framework/AxisChoiceParameter.h"

#include "Framework/ChoiceParameters.h"
#include "Framework/RecipeArgumentText.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv
{

TParam<EYSignedAxis>::TParam(CParameterList* poOwner, SAxisChoice oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<EYSignedAxis>::poDescribe() const
{
    if (m_o.bSigned)
        return std::make_shared<CSignedAxisParameter>(m_o.strName, m_o.strText, m_o.strDefault);
    return std::make_shared<CAxisParameter>(m_o.strName, m_o.strText, m_o.strDefault);
}

bool TParam<EYSignedAxis>::bRead(CCall& oCall) const
{
    const SArgumentLookup oLookup(oCall.oArguments(), strName());
    // Only the first value counts, and a missing argument is treated like an empty one. The
    // declared default is not used here; it goes to the panel through poDescribe.
    const QString strText = oLookup.bFound() ? oLookup.strFirst() : QString();
    if (strText.isEmpty())
    {
        YSetError(oCall.strShaper() + YTr(": missing or invalid value for parameter '") + strName() +
                  YTr("'."));
        return false;
    }
    bool bOk = false;
    // Success is judged by bOk alone, because the Z+ passed in is also an axis that a call may
    // name.
    const EYSignedAxis e = eYAxisFromString(strText, &bOk, eYSignedAxisPosZ);
    if (!bOk)
    {
        YSetError(oCall.strShaper() + YTr(": Invalid value for parameter '") + strName() +
                  QStringLiteral("'."));
        return false;
    }
    oCall.oSlot(nSlot()) = e;
    return true;
}

} // namespace Kv
