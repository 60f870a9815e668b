#pragma once

// A toggle read as its first value's text (bYBoolFromString: true for the texts of true, false
// for any other, an empty one too), not through the bool getter, for a shaper whose messages
// about it carry another name than the registered one:
//
//     CToggleText m_bContinue{this, SToggle{"bContinueMainBranch", YTr("Continue main branch"), true},
//                             SToggleText{QStringLiteral("Shrubbery")}};
//
// A call without the argument is reported as "<strMessageName>: missing value for parameter
// '<name>'.".

#include "Framework/TypedParameters.h"

namespace Kv
{

struct SToggleText
{
    QString strMessageName;
};

class CToggleText : public TParamOf<bool>
{
public:
    CToggleText(CParameterList* poOwner, SToggle oPanel, SToggleText oText, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SToggle m_oPanel;
    SToggleText m_oText;
};

} // namespace Kv
