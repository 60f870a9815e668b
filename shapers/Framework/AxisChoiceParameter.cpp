#include "Framework/AxisChoiceParameter.h"

#include "Framework/ChoiceParameters.h"
#include "Framework/RecipeArgumentText.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv
{

CAxisChoice CAxisChoice::oFrom(const YEnvironment& oArguments, const QString& strName)
{
    const SArgumentLookup oLookup(oArguments, strName);
    return CAxisChoice(strName, oLookup.bFound() ? oLookup.strFirst() : QString());
}

bool CAxisChoice::bAxis(const QString& strShaper, EYSignedAxis* peAxis) const
{
    if (m_strText.isEmpty())
    {
        YSetError(strShaper + YTr(": missing or invalid value for parameter '") + m_strName + YTr("'."));
        return false;
    }
    bool bOk = false;
    const EYSignedAxis e = eYAxisFromString(m_strText, &bOk, eYSignedAxisPosZ);
    if (!bOk)
    {
        YSetError(strShaper + YTr(": Invalid value for parameter '") + m_strName + QStringLiteral("'."));
        return false;
    }
    *peAxis = e;
    return true;
}

TParam<CAxisChoice>::TParam(CParameterList* poOwner, SAxisChoice oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<CAxisChoice>::poDescribe() const
{
    if (m_o.bSigned)
        return std::make_shared<CSignedAxisParameter>(m_o.strName, m_o.strText, m_o.strDefault);
    return std::make_shared<CAxisParameter>(m_o.strName, m_o.strText, m_o.strDefault);
}

bool TParam<CAxisChoice>::bRead(CCall& oCall) const
{
    oCall.oSlot(nSlot()) = CAxisChoice::oFrom(oCall.oArguments(), strName());
    return true;
}

} // namespace Kv
