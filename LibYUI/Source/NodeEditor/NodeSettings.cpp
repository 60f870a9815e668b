// A node's settings panel: title, description tooltip and one editor per input, and the
// refresh of the values its rows show.

#include "ElementFactory.h"
#include "Framework/Shaper.h"
#include "NodeEditor/NodeParameter.h"
#include "NodeEditor/NodeRecipeStep.h"
#include "NodeEditor/NodeTexts.h"

namespace Kv
{

void YNodeRecipeStep::BuildSettingsPanel(const std::shared_ptr<YElement>& poSettingsParent)
{
    if (!poSettingsParent)
        return;
    // Each arg call fills only the literal it follows, before the pieces are joined, so a title
    // that itself contains "%1" is not filled in again by the description.
    const QString strXml =
        QStringLiteral("<Grid columns='1' width='100%'><Panel style='TopLeft' width='100%' height='32'>") +
        QStringLiteral("<TextBox style='RightPanelTitle' left='8' text='%1' height='32'/>").arg(strXmlEscape(strTitle())) +
        QStringLiteral("<InfoTooltip name='NodeInfo' style='InfoTooltip' right='12' centerv='50%' text=\"%1\"/>")
            .arg(strXmlEscape(strShaperDescription())) +
        QStringLiteral("</Panel><Panel height='1' borderColor='GRAY900' width='100%'/>"
                       "<Grid name='Settings' columns='1' cellSpacing='8' width='100%' margins='16,16,16,0'>"
                       "</Grid></Grid>");
    // The panel is kept in the node but not added to the settings parent here;
    // CNodeSystem::ShowSettingsPanel adds the panel it is given.
    m_poSettingsPanel = YElement::CFactory::poCreateFromXml(strXml, poSettingsParent.get());
    if (!m_poSettingsPanel)
        return;
    // The lookup goes by the name given in the XML above, so the two strings must change together;
    // without the grid the inputs get no editors.
    YElement* poGrid = m_poSettingsPanel->poFindDescendant(QStringLiteral("Settings"));
    if (!poGrid)
        return;
    for (const auto& po : m_aInputs)
        po->BuildEditor(*poGrid);
}

void YNodeRecipeStep::RefreshValues()
{
    for (const auto& po : m_aInputs)
        po->RefreshValue();
}

} // namespace Kv
