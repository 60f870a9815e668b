#pragma once

// A node of the recipe node editor: one recipe step (one shaper call) shown as a movable
// box on the editor's canvas, with a header (title, delete button, display toggle), a row
// per input and output, and a settings panel with an editor per input. It keeps its pixel
// position at the editor's zoom and its zoom-independent canvas position.

#include "Element.h"
#include "ElementRect.h"
#include "Framework/RecipeStep.h"
#include "NodeEditor/ObservedElements.h"

#include <QString>

#include <memory>
#include <vector>

class YCommand;

namespace Kv
{

class CNodeParameter;
class CNodeSystem;

class YNodeRecipeStep : public CRecipeStep, public IYElementObserver
{
public:
    explicit YNodeRecipeStep(const YCommand& oCommand);
    ~YNodeRecipeStep() override;

    // The delete button, the display toggle, or a click on the box (selection).
    void OnActivated(YElement* poElement) override;
    // The user dragged the box to the point (the box has moved itself).
    void OnMoved(YElement* poElement, const TYElementPoint& vecTopLeft) override;

    // ---- Parameters ----
    void CreateInputParameters();
    void CreateOutputParameters();
    // The node's title: the command name as written.
    QString strTitle() const;
    // Input k takes argument k of the step's command as its value.
    void ApplyArguments();
    // Links inputs to the latest earlier result variable named by their argument.
    void LinkRecipeInputs(const std::vector<YNodeRecipeStep*>& apoEarlier);

    // ---- Box ----
    std::shared_ptr<YElement> BuildElements(const std::shared_ptr<YElement>& poCanvas, int iNodeNumber,
                                            const TYElementPoint& ptPixel);
    void MeasureWidth();
    void SetPosition(const TYElementPoint& ptPixel);
    void MoveBy(const TYElementPoint& vecDelta);
    TYElementPoint Rezoom(const TYElementPoint& oCanvasSize);
    void ApplyZoomDetail();
    int nHeight() const;
    int nScaledWidth() const;
    int nColumnGap() const;
    void StoreCanvasPosition(const TYElementPoint& ptPixel);
    TYElementPoint oPixelFromCanvas(const TYElementPoint& ptCanvas) const;
    void SetSelected(bool bSelected);
    bool bDisplayOn() const;
    void SetDisplayToggle(bool bOn);
    // Takes the box and the settings panel out of the canvas and the settings parent.
    void RemoveElements(YElement& oCanvas, YElement& oSettingsParent);

    // ---- Settings (parameter editors) ----
    void BuildSettingsPanel(const std::shared_ptr<YElement>& poSettingsParent);
    void RefreshValues();

    // ---- Links ----
    void UpdateArrows(const TYElementPoint& ptPixel);
    void RemoveArrows(YElement& oCanvas);
    void DetachLinks();
    void DrawLinkedInputs();
    std::vector<YNodeRecipeStep*> aSourceNodes() const;
    // The nodes that the outputs feed, each once.
    std::vector<YNodeRecipeStep*> aTargetNodes() const;
    QString strResolvedType(const CNodeParameter& oOutput, int iDepth) const;
    bool bOutputsDensity() const;
    void UpdateTitleColour();
    TYElementPoint oInputConnector(int iIndex) const;
    TYElementPoint oOutputConnector(int iIndex) const;

    // ---- Recipe text ----
    // The node's line, or empty while a source node is not written yet.
    QString strRecipeLine();

    CNodeSystem* m_poNodeSystem = nullptr;
    bool m_bWritten = false;
    TYElementPoint m_ptCanvas{0, 0};
    TYElementPoint m_ptPixel{0, 0};
    std::shared_ptr<YElement> m_poNodeGrid;
    std::shared_ptr<YElement> m_poHeader;
    YElement* m_poDisplayToggle = nullptr;
    std::shared_ptr<YElement> m_poSettingsPanel;
    std::vector<std::shared_ptr<YElement>> m_aSeparators;
    std::vector<std::shared_ptr<CNodeParameter>> m_aInputs;
    std::vector<std::shared_ptr<CNodeParameter>> m_aOutputs;
    unsigned m_nWidth = 176;
    int m_iLabelPercent = 50;
    int m_iNodeNumber = 0;
    int m_iRow = 0;
    int m_iColumn = 0;

private:
    // One parameter per shaper parameter (inputs) or return slot (outputs), in shaper order.
    void CreateParameters(bool bInputs);
    float fZoom() const;
    bool bCollapsed() const;
    // The shaper of the command's name, for its description (empty without one).
    QString strShaperDescription() const;
    // Applies a one-attribute list through the element's class-attribute parser.
    static void ApplyAttribute(YElement* poElement, const QString& strName, const QString& strValue);

    CObservedElements m_oObserved{this};
};

} // namespace Kv
