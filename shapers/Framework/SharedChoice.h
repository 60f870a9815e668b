#pragma once

// The declaration of a text on one of the shared choice panels (ChoiceParameters.h: the mesh
// policies, the welding mode, the easing function, ...), with the panel's own lists:
//
//     TParam<QString> m_strEasing{this, oSharedChoice<CEasingFunctionParameter>("strEasing",
//                                                                                YTr("Easing"), "Linear")};

#include "Framework/ChoiceParameters.h"
#include "Framework/TypedParameters.h"

namespace Kv
{

// TPanel is one of the shared choice classes; the choice reads as the text the call gives.
template <class TPanel>
SChoice oSharedChoice(const QString& strName, const QString& strText, const QString& strDefault)
{
    const TPanel oPanel(strName, strText, strDefault);
    return SChoice{strName,
                   strText,
                   oPanel.astrItems,
                   oPanel.astrValues,
                   oPanel.strDefaultValue,
                   oPanel.strBrowseLabel,
                   oPanel.strBrowseArgument,
                   oPanel.strEnumType};
}

} // namespace Kv
