#pragma once

// The recipe node editor: a graph view of a recipe in which every node is one shaper call
// and links carry results from one shaper to the next. It lives on three elements of an
// app's UI: a shaper panel (search box and shaper selector), a canvas (nodes, arrows, zoom
// and layout buttons) and a settings parent (the selected node's settings). The graph is
// exchanged with the app as recipe text.
//
// Everything runs on the GUI thread; the editor keeps no thread-local or process-wide state
// of its own, so calls from other threads can be posted to it.

#include "Element.h"
#include "NodeEditor/ObservedElements.h"

#include <QString>

#include <list>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Kv
{

class CNodeParameter;
class YNodeRecipeStep;

class CNodeSystem : public IYElementObserver
{
public:
    struct SShaperCategory
    {
        QString m_strTitle;
        std::shared_ptr<YElement> m_poHeader;
        std::vector<std::pair<QString, std::shared_ptr<YElement>>> m_aButtons;
    };

    // The canvas must be a container (it reports right-button drags).
    CNodeSystem(std::shared_ptr<YElement> poShaperPanel, std::shared_ptr<YElement> poCanvas,
                std::shared_ptr<YElement> poSettingsParent);
    ~CNodeSystem() override;
    CNodeSystem(const CNodeSystem&) = delete;
    CNodeSystem& operator=(const CNodeSystem&) = delete;

    // ---- Events ----
    void OnActivated(YElement* poElement) override;
    void OnWheel(YElement* poElement, int iDelta) override;
    void OnDragged(YElement* poElement, const TYElementPoint& vecDelta) override;
    void OnKey(YElement* poElement, bool bPressed, int iKey, Qt::KeyboardModifiers eModifiers,
               const QString& strText) override;

    // ---- Editing ----
    void FilterShapers(const QString& strSearch);
    void AddNode(YElement* poButton);
    // The node of a shaper name, as a click on its button adds it; null for an unknown name.
    YNodeRecipeStep* poAddNode(const QString& strShaperName);
    void DeleteNode(YNodeRecipeStep* poNode);
    void DeleteNodeLater(YNodeRecipeStep* poNode);
    void SelectNode(YNodeRecipeStep* poNode, const std::shared_ptr<YElement>& poPanel);
    void ShowSettingsPanel(const std::shared_ptr<YElement>& poPanel);
    void DisplayToggled(YNodeRecipeStep* poNode);
    void ZoomIn();
    void ZoomOut();
    void MoveAllNodes(const TYElementPoint& vecDelta);
    void BringButtonsToFront();

    // ---- Connections ----
    void ParameterRightClicked(CNodeParameter* poParameter);
    void ConnectParameters(CNodeParameter* poA, CNodeParameter* poB);

    // ---- Layout ----
    void AutoLayout();
    // The layout of the "Auto Layout" button and of the app's call: AutoLayout, then zoomed
    // out step by step while the nodes do not fit the canvas (at most to the smallest zoom,
    // where a recipe still too large starts at the canvas's top left, in view).
    void AutoLayoutInView();

    // ---- Recipe text ----
    void LoadRecipe(const QString& strRecipe);
    QString strRecipeFromNodes();
    QString strRecipeForExecution();
    QString strConsumeError();
    // Lines in dependency order, of the given nodes only when given. Nodes that can never be
    // written (on a cycle, or fed from one) are left out and reported in the error text.
    QString strNodesText(const std::set<YNodeRecipeStep*>* poOnly = nullptr);
    QString strPreviewText();
    std::set<YNodeRecipeStep*> oNodesToRun() const;
    void ReportMissingInputs(const std::set<YNodeRecipeStep*>& oNodes);

    // ---- State ----
    float fZoomScale() const { return float(m_iZoomPercent) / 100.0f; }
    TYElementPoint oCanvasSize() const;
    int iZoomPercent() const { return m_iZoomPercent; }
    const std::list<YNodeRecipeStep*>& lstNodes() const { return m_lstNodes; }
    const std::vector<SShaperCategory>& aCategories() const { return m_aCategories; }
    YNodeRecipeStep* poSelectedNode() const { return m_poSelectedNode; }
    CNodeParameter* poPendingParameter() const { return m_poPendingParameter; }
    const std::shared_ptr<YElement>& poCanvas() const { return m_poCanvas; }
    const std::shared_ptr<YElement>& poSettingsParent() const { return m_poSettingsParent; }
    const std::shared_ptr<YElement>& poShownSettings() const { return m_poShownSettings; }
    const std::shared_ptr<YElement>& poShaperSelector() const { return m_poShaperSelector; }
    YElement* poZoomInButton() const { return m_poZoomInButton.get(); }
    YElement* poZoomOutButton() const { return m_poZoomOutButton.get(); }
    YElement* poAutoLayoutButton() const { return m_poAutoLayoutButton.get(); }
    int iNodeCounter() const { return m_iNodeCounter; }

private:
    void BuildShaperSelector();
    std::shared_ptr<YElement> poCreate(const QString& strXml, YElement* poParent);
    void UpdateZoomButtons();
    void ApplyZoom();
    // The node whose number this is, or null (a queued deletion's node may be gone).
    YNodeRecipeStep* poNodeNumbered(int iNumber) const;

    std::shared_ptr<YElement> m_poShaperPanel;
    std::shared_ptr<YElement> m_poCanvas;
    std::shared_ptr<YElement> m_poSettingsParent;
    std::shared_ptr<YElement> m_poShaperSelector;
    std::vector<SShaperCategory> m_aCategories;
    std::shared_ptr<YElement> m_poZoomInButton;
    std::shared_ptr<YElement> m_poZoomOutButton;
    std::shared_ptr<YElement> m_poAutoLayoutButton;
    int m_iZoomPercent = 100;
    int m_iZoomStep = 10;
    std::shared_ptr<YElement> m_poShownSettings;
    CNodeParameter* m_poPendingParameter = nullptr;
    YNodeRecipeStep* m_poSelectedNode = nullptr;
    int m_iNodeCounter = 0;
    std::list<YNodeRecipeStep*> m_lstNodes;
    QString m_strError;
    // Lives as long as the editor: queued deletions check it first.
    std::shared_ptr<int> m_poAlive = std::make_shared<int>(0);
    CObservedElements m_oObserved{this};
};

} // namespace Kv
