/*
 * Binds a toggle from the text of its first value, while the panel it describes is the ordinary
 * boolean one.
 */
#include "Framework/ToggleText.h"

#include "Framework/RecipeArgumentText.h"
#include "Framework/ValueParameters.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"

namespace Kv
{

// The base takes the name from oPanel before m_oPanel is initialised, so the move comes after the
// last use.
CToggleText::CToggleText(CParameterList* poOwner, SToggle oPanel, SToggleText oText, SDocLine oDoc)
    : TParamOf(poOwner, oPanel.strName, std::move(oDoc)), m_oPanel(std::move(oPanel)),
      m_oText(std::move(oText))
{
}

std::shared_ptr<CShaperParameter> CToggleText::poDescribe() const
{
    return std::make_shared<CBooleanToggleParameter>(m_oPanel.strName, m_oPanel.strText, m_oPanel.bDefault);
}

bool CToggleText::bRead(CCall& oCall) const
{
    const SArgumentLookup oLookup(oCall.oArguments(), strName());
    // Without the variable the slot stays unwritten, and the result of the report becomes the
    // result of the read.
    if (!oLookup.poVariable)
        return oLookup.bReportMissingValue(m_oText.strMessageName);
    oCall.oSlot(nSlot()) = bYBoolFromString(oLookup.strFirst(), false);
    return true;
}

} // namespace Kv
