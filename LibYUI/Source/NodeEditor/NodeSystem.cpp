// The node editor's own elements and events: construction, the shaper selector and its
// filter, adding, selecting and deleting nodes, display toggles, zoom and scrolling.

#include "NodeEditor/NodeSystem.h"

#include "ElementFactory.h"
#include "Framework/Shaper.h"
#include "NodeEditor/NodeParameter.h"
#include "NodeEditor/NodeRecipeStep.h"
#include "NodeEditor/NodeTexts.h"
#include "RootElement.h"
#include "Widgets/Container.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace Kv
{

namespace
{

// Indexed by iCategory in BuildShaperSelector (0, 1, 2), so the order and the count of three must
// match the numbers used there.
const char* const aszCategoryTitles[] = {"Filters", "Outputs", "Custom Shapers"};

} // namespace

// Each of the three elements may be null: without a panel there is no search box or selector,
// without a canvas no buttons, and without a settings parent nodes get no settings panel.
CNodeSystem::CNodeSystem(std::shared_ptr<YElement> poShaperPanel, std::shared_ptr<YElement> poCanvas,
                         std::shared_ptr<YElement> poSettingsParent)
    : m_poShaperPanel(std::move(poShaperPanel)), m_poCanvas(std::move(poCanvas)),
      m_poSettingsParent(std::move(poSettingsParent))
{
    if (m_poShaperPanel)
    {
        if (auto po = poCreate(QStringLiteral("<EditBox name='ShaperSearch' label='Search' style='LabelEditBox' "
                                              "variable='Project.ShaperSearch' "
                                              "onChange='CSharp.OnShaperSearchChanged()' left='8' right='8' "
                                              "top='8' height='28'/>"),
                               m_poShaperPanel.get()))
            m_poShaperPanel->AddChild(po);
        BuildShaperSelector();
    }
    if (m_poCanvas)
    {
        // Observing the button is what brings its clicks to OnActivated, which tells the buttons
        // apart by the pointers returned here. The result is null when the XML yields no element,
        // and later uses check for that.
        auto fnButton = [this](const char* szXml)
        {
            std::shared_ptr<YElement> po = poCreate(QString::fromLatin1(szXml), m_poCanvas.get());
            if (po)
            {
                m_oObserved.Observe(po.get());
                m_poCanvas->AddChild(po);
            }
            return po;
        };
        m_poZoomInButton = fnButton("<Button name='NodeZoomIn' style='FilledButton' text='+' left='16' "
                                    "bottom='16' width='28' height='28'/>");
        m_poZoomOutButton = fnButton("<Button name='NodeZoomOut' style='FilledButton' text='-' left='48' "
                                     "bottom='16' width='28' height='28'/>");
        m_poAutoLayoutButton = fnButton("<Button name='NodeAutoLayout' style='FilledButton' text='Auto Layout' "
                                        "left='84' bottom='16' width='96' height='28'/>");
        // The zoom starts at 100, the upper limit, so this disables the zoom-in button from the
        // start.
        UpdateZoomButtons();
        m_oObserved.Observe(m_poCanvas.get());
        if (auto* poContainer = dynamic_cast<YContainer*>(m_poCanvas.get()))
            poContainer->SetDragReporting(true);
    }
    // The root is passed twice, once as the QObject for the guarded pointer and once as the
    // element to observe; a null root is ignored.
    m_oObserved.ObserveRoot(YRootElement::m_poRoot, YRootElement::m_poRoot);
}

// The editor owns its nodes through raw pointers. Observation ends first, so no element can report
// an event to an editor whose nodes are being deleted, and the pointers into nodes are cleared
// before the nodes go.
CNodeSystem::~CNodeSystem()
{
    m_oObserved.WithdrawAll();
    m_poPendingParameter = nullptr;
    m_poSelectedNode = nullptr;
    for (YNodeRecipeStep* po : m_lstNodes)
        delete po;
    m_lstNodes.clear();
}

std::shared_ptr<YElement> CNodeSystem::poCreate(const QString& strXml, YElement* poParent)
{
    return YElement::CFactory::poCreateFromXml(strXml, poParent);
}

// ---- Shaper selector ----

void CNodeSystem::BuildShaperSelector()
{
    // The search box ends at 8 + 28 = 36, so a top of 44 leaves a gap of 8 below it.
    m_poShaperSelector = poCreate(QStringLiteral("<Grid name='ShaperSelector' columns='1' cellPadding='8,0,8,0' "
                                                 "cellSpacing='2' rowHeights='40' left='0' right='0' top='44' "
                                                 "height='100%'/>"),
                                  m_poShaperPanel.get());
    if (!m_poShaperSelector)
        return;
    // All three categories are filled here, but only those with buttons move on to m_aCategories,
    // so an index there need not equal iCategory.
    std::vector<SShaperCategory> aAll(3);
    for (int n = 0; n < 3; ++n)
        aAll[n].m_strTitle = QString::fromLatin1(aszCategoryTitles[n]);
    for (const auto& [strName, poFactory] : IShaper::CFactory::oRegistry().mapByName())
    {
        // The instance serves only to read the custom flag and the description; the type comes
        // from the factory.
        const std::shared_ptr<IShaper> poShaper = IShaper::CFactory::poCreateByName(strName);
        if (!poShaper)
            continue;
        // The custom flag is tested first, so a custom shaper of filter type is listed under
        // "Custom Shapers" and not under "Filters". A shaper that fits no category keeps -1 and
        // gets no button.
        int iCategory = -1;
        if (poShaper->bIsCustomShaper())
            iCategory = 2;
        else if (poFactory->eType() == SHAPER_TYPE_FILTER)
            iCategory = 0;
        else if (poFactory->eType() == SHAPER_TYPE_OUTPUT)
            iCategory = 1;
        if (iCategory < 0)
            continue;
        const QString strEscaped = strXmlEscape(strName);
        // Both texts go into one arg call, which replaces the markers in a single pass, so a "%2"
        // inside a name is not taken for the description's place.
        const std::shared_ptr<YElement> poButton =
            poCreate(QStringLiteral("<Button name='%1' style='SmallPrimaryButton' alignh='left' padding='8,0,0,0' "
                                    "text='%1' width='100%' height='28'><InfoTooltip name='Info%1' "
                                    "style='InfoTooltip' right='4' centerv='50%' text=\"%2\"/></Button>")
                         .arg(strEscaped, strXmlEscape(poShaper->strDescription())),
                     m_poShaperSelector.get());
        if (!poButton)
            continue;
        m_oObserved.Observe(poButton.get());
        // The unescaped name is stored, because AddNode hands it to the factory and FilterShapers
        // searches in it.
        aAll[iCategory].m_aButtons.emplace_back(strName, poButton);
    }
    for (SShaperCategory& o : aAll)
    {
        if (o.m_aButtons.empty())
            continue;
        o.m_poHeader = poCreate(QStringLiteral("<TextBox style='RightPanelText' left='8' height='40' alignV='bottom' "
                                               "text='%1'/>")
                                    .arg(o.m_strTitle),
                                m_poShaperSelector.get());
        m_aCategories.push_back(std::move(o));
    }
    m_poShaperPanel->AddChild(m_poShaperSelector);
    // Adding each header just before its own buttons gives the single-column grid its order.
    for (const SShaperCategory& o : m_aCategories)
    {
        if (o.m_poHeader)
            m_poShaperSelector->AddChild(o.m_poHeader);
        for (const auto& oButton : o.m_aButtons)
            m_poShaperSelector->AddChild(oButton.second);
    }
    FilterShapers(QString());
}

// Matches any part of the name regardless of case, so " Cyl " finds every name containing "cyl";
// blank text shows all. Buttons that do not match stay children of the selector but turn
// transparent, and they are disabled so that an invisible button does not act as a usable one.
void CNodeSystem::FilterShapers(const QString& strSearch)
{
    const QString strFilter = strSearch.trimmed().toLower();
    for (SShaperCategory& o : m_aCategories)
    {
        bool bAny = false;
        for (auto& [strName, poButton] : o.m_aButtons)
        {
            const bool bMatch = strFilter.isEmpty() || strName.toLower().contains(strFilter);
            poButton->SetOpacity(bMatch ? 1.0f : 0.0f);
            poButton->SetEnabled(bMatch);
            bAny = bAny || bMatch;
        }
        // A header shows only while at least one of its buttons matches.
        if (o.m_poHeader)
            o.m_poHeader->SetOpacity(bAny ? 1.0f : 0.0f);
    }
    if (m_poShaperSelector)
        m_poShaperSelector->RequestLayout();
}

// ---- Events ----

void CNodeSystem::OnActivated(YElement* poElement)
{
    // Null must be ruled out before the comparisons: a button that could not be created is held as
    // null and would otherwise compare equal.
    if (!poElement)
        return;
    if (poElement == m_poZoomInButton.get())
        ZoomIn();
    else if (poElement == m_poZoomOutButton.get())
        ZoomOut();
    else if (poElement == m_poAutoLayoutButton.get())
        AutoLayoutInView();
    else if (poElement != m_poCanvas.get())
        AddNode(poElement);
}

// Only the sign of the delta counts: each event zooms by one step, however large the delta is.
void CNodeSystem::OnWheel(YElement* poElement, int iDelta)
{
    if (poElement != m_poCanvas.get())
        return;
    if (iDelta > 0)
        ZoomIn();
    else if (iDelta < 0)
        ZoomOut();
}

void CNodeSystem::OnDragged(YElement* poElement, const TYElementPoint& vecDelta)
{
    if (poElement == m_poCanvas.get())
        MoveAllNodes(vecDelta);
}

void CNodeSystem::OnKey(YElement* /*poElement*/, bool bPressed, int iKey, Qt::KeyboardModifiers /*eModifiers*/,
                        const QString& /*strText*/)
{
    // Keys act on release, so the press events are dropped and one press with its release gives
    // one action.
    if (bPressed)
        return;
    switch (iKey)
    {
    case Qt::Key_Plus:
        ZoomIn();
        break;
    case Qt::Key_Minus:
        ZoomOut();
        break;
    case Qt::Key_Delete:
        if (m_poSelectedNode)
            DeleteNode(m_poSelectedNode);
        break;
    case Qt::Key_Left:
        // The arrow keys move the view, so the nodes go the opposite way: Left shifts them 10 to
        // the right.
        MoveAllNodes(TYElementPoint(10, 0));
        break;
    case Qt::Key_Up:
        MoveAllNodes(TYElementPoint(0, 10));
        break;
    case Qt::Key_Right:
        MoveAllNodes(TYElementPoint(-10, 0));
        break;
    case Qt::Key_Down:
        MoveAllNodes(TYElementPoint(0, -10));
        break;
    default:
        break;
    }
}

// ---- Nodes ----

void CNodeSystem::AddNode(YElement* poButton)
{
    // The button is found by pointer and not by its name, because the name in the XML is the
    // escaped form.
    for (const SShaperCategory& o : m_aCategories)
        for (const auto& [strName, po] : o.m_aButtons)
            if (po.get() == poButton)
            {
                poAddNode(strName);
                return;
            }
}

// The shaper created in the first check is discarded; it only proves that the name is known before
// anything is allocated. The new node belongs to m_lstNodes, and the returned pointer is valid
// until DeleteNode or the destructor deletes it.
YNodeRecipeStep* CNodeSystem::poAddNode(const QString& strShaperName)
{
    if (!m_poCanvas || !IShaper::CFactory::poCreateByName(strShaperName))
        return nullptr;
    auto* poNode = new YNodeRecipeStep(YCommand(QStringLiteral("Project"), strShaperName));
    m_lstNodes.push_back(poNode);
    poNode->m_iColumn = 1;
    poNode->m_iRow = 1;
    poNode->m_poNodeSystem = this;
    poNode->CreateInputParameters();
    poNode->CreateOutputParameters();
    // The size is read after the node was added, so k starts at 1. New nodes are staggered by 28:
    // the first sits at 1 * 28 + 24 = 52, the seventh at 220, the eighth at 24, and the ninth at
    // 52 again.
    const int k = int(m_lstNodes.size());
    const int iAt = (k % 8) * 28 + 24;
    // The number comes from a counter that DeleteNode leaves alone, not from the list size, so
    // deleting a node does not hand its number to the next one added here. DeleteNodeLater relies
    // on that.
    poNode->BuildElements(m_poCanvas, m_iNodeCounter++, TYElementPoint(iAt, iAt));
    if (m_poSettingsParent)
        poNode->BuildSettingsPanel(m_poSettingsParent);
    // The node's elements were just put on the same canvas, so the buttons are raised again to
    // keep them from being covered.
    BringButtonsToFront();
    return poNode;
}

// The pointer is only compared with the list entries until it is found there, so a node that has
// already left the list is ignored without being read. Everything in the editor that refers to the
// node is cleared before it is deleted.
void CNodeSystem::DeleteNode(YNodeRecipeStep* poNode)
{
    if (!poNode || std::find(m_lstNodes.begin(), m_lstNodes.end(), poNode) == m_lstNodes.end())
        return;
    if (m_poPendingParameter && m_poPendingParameter->m_poNode == poNode)
        m_poPendingParameter = nullptr;
    if (m_poSelectedNode == poNode)
        m_poSelectedNode = nullptr;
    // Forgetting the panel here keeps the next ShowSettingsPanel from trying to remove a deleted
    // node's panel.
    if (m_poShownSettings && m_poShownSettings == poNode->m_poSettingsPanel)
        m_poShownSettings.reset();
    // The fed nodes must be collected while the links still exist. The node itself is taken out of
    // the list, since the loop at the end runs after the delete and would use freed memory.
    std::vector<YNodeRecipeStep*> apoFed = poNode->aTargetNodes();
    apoFed.erase(std::remove(apoFed.begin(), apoFed.end(), poNode), apoFed.end());
    if (m_poCanvas && m_poSettingsParent)
        poNode->RemoveElements(*m_poCanvas, *m_poSettingsParent);
    if (m_poCanvas)
    {
        m_poCanvas->RequestLayout();
        poNode->RemoveArrows(*m_poCanvas);
    }
    poNode->DetachLinks();
    // The entry leaves the list before the delete, so no loop over m_lstNodes can meet a freed
    // node.
    m_lstNodes.remove(poNode);
    delete poNode;
    for (YNodeRecipeStep* po : apoFed)
        po->UpdateTitleColour();
}

// The zero timer fires from the event loop after the current handler has returned, so a node's own
// element can ask for the deletion without being destroyed in the middle of its event.
void CNodeSystem::DeleteNodeLater(YNodeRecipeStep* poNode)
{
    if (!poNode)
        return;
    // The node is recognised by its number when the call runs: it may be gone by then (a
    // second click, a recipe loaded in between), and so may the editor.
    const std::weak_ptr<int> poAlive = m_poAlive;
    const int iNumber = poNode->m_iNodeNumber;
    // The context is the application, so destroying the editor does not cancel the call; the
    // captured this may be used only after the weak pointer has been checked.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [this, poAlive, iNumber]()
                       {
                           if (!poAlive.lock())
                               return;
                           if (YNodeRecipeStep* po = poNodeNumbered(iNumber))
                               DeleteNode(po);
                       });
}

// A node without a grid is passed over even when its number matches, so a queued deletion finds
// only nodes that have their elements.
YNodeRecipeStep* CNodeSystem::poNodeNumbered(int iNumber) const
{
    for (YNodeRecipeStep* po : m_lstNodes)
        if (po->m_iNodeNumber == iNumber && po->m_poNodeGrid)
            return po;
    return nullptr;
}

// Selecting the node that is already selected does nothing, not even showing its panel again.
// Otherwise the rows of all nodes are refreshed, the old node loses its mark, and the panel is
// swapped last.
void CNodeSystem::SelectNode(YNodeRecipeStep* poNode, const std::shared_ptr<YElement>& poPanel)
{
    if (!poNode || poNode == m_poSelectedNode)
        return;
    for (YNodeRecipeStep* po : m_lstNodes)
        po->RefreshValues();
    if (m_poSelectedNode)
        m_poSelectedNode->SetSelected(false);
    m_poSelectedNode = poNode;
    poNode->SetSelected(true);
    ShowSettingsPanel(poPanel);
}

// The old panel is removed before the new one is added, so at most one panel placed by this method
// is in the parent. A null panel leaves the area empty.
void CNodeSystem::ShowSettingsPanel(const std::shared_ptr<YElement>& poPanel)
{
    if (!m_poSettingsParent)
        return;
    if (m_poShownSettings)
        m_poSettingsParent->RemoveChild(m_poShownSettings);
    if (poPanel)
        m_poSettingsParent->AddChild(poPanel);
    m_poSettingsParent->RequestLayout();
    m_poShownSettings = poPanel;
}

// Keeps one density at a time on display: when a node that outputs a density is switched on, the
// others that do so are switched off. Nodes without a density output are left as they are, and
// switching a node off changes nothing else.
void CNodeSystem::DisplayToggled(YNodeRecipeStep* poNode)
{
    if (!poNode || !poNode->bDisplayOn() || !poNode->bOutputsDensity())
        return;
    for (YNodeRecipeStep* po : m_lstNodes)
        if (po != poNode && po->bDisplayOn() && po->bOutputsDensity())
            po->SetDisplayToggle(false);
}

// ---- Zoom and scrolling ----

TYElementPoint CNodeSystem::oCanvasSize() const
{
    if (!m_poCanvas)
        return TYElementPoint(0, 0);
    const TYElementRect& r = m_poCanvas->oRect();
    return TYElementPoint(iYRectWidth(r), iYRectHeight(r));
}

// The zoom runs from 40 to 100 percent in steps of m_iZoomStep, so six steps of 10 cover the
// range. The clamp matters when a step would overshoot: 95 would become 100 and not 105.
void CNodeSystem::ZoomIn()
{
    if (m_iZoomPercent < 100)
    {
        m_iZoomPercent = std::min(100, m_iZoomPercent + m_iZoomStep);
        ApplyZoom();
    }
    UpdateZoomButtons();
}

void CNodeSystem::ZoomOut()
{
    // The lower limit of 40 appears again in UpdateZoomButtons and must be changed in both places.
    if (m_iZoomPercent > 40)
    {
        m_iZoomPercent = std::max(40, m_iZoomPercent - m_iZoomStep);
        ApplyZoom();
    }
    UpdateZoomButtons();
}

// The percentage is not passed on to the nodes, so callers must store the new value first. Each
// node is rescaled before its arrows are updated, as Rezoom's result is the argument of
// UpdateArrows.
void CNodeSystem::ApplyZoom()
{
    const TYElementPoint oSize = oCanvasSize();
    for (YNodeRecipeStep* po : m_lstNodes)
        po->UpdateArrows(po->Rezoom(oSize));
}

// A button is enabled only while a step in its direction is still possible. The repaint is
// requested even when the zoom did not change.
void CNodeSystem::UpdateZoomButtons()
{
    if (m_poZoomInButton)
        m_poZoomInButton->SetEnabled(m_iZoomPercent < 100);
    if (m_poZoomOutButton)
        m_poZoomOutButton->SetEnabled(m_iZoomPercent > 40);
    if (m_poCanvas)
        m_poCanvas->RequestRepaint();
}

void CNodeSystem::MoveAllNodes(const TYElementPoint& vecDelta)
{
    for (YNodeRecipeStep* po : m_lstNodes)
        po->MoveBy(vecDelta);
}

void CNodeSystem::BringButtonsToFront()
{
    if (!m_poCanvas)
        return;
    for (const std::shared_ptr<YElement>& po : {m_poZoomInButton, m_poZoomOutButton, m_poAutoLayoutButton})
        if (po)
            m_poCanvas->BringChildToFront(po);
}

} // namespace Kv
