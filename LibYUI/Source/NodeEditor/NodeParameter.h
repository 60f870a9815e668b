#pragma once

// One parameter of a node of the recipe node editor: a shaper parameter (an input) or a
// return slot (an output), its row in the node's box, its editor in the node's settings
// panel, and its links: an input's source output and arrow, an output's target inputs.

#include "Element.h"
#include "NodeEditor/ObservedElements.h"

#include <QString>

#include <list>
#include <memory>

class YArrow;

namespace Kv
{

class CShaperParameter;
class YNodeRecipeStep;

class CNodeParameter : public IYElementObserver
{
public:
    CNodeParameter(std::shared_ptr<CShaperParameter> poParameter, int iIndex, YNodeRecipeStep* poNode, bool bInput);
    ~CNodeParameter() override;
    CNodeParameter(const CNodeParameter&) = delete;
    CNodeParameter& operator=(const CNodeParameter&) = delete;

    // Clicks on the editor's "Button" and on the element named like the parameter.
    void OnActivated(YElement* poElement) override;
    // A right-click on the row: the link gesture of the node's editor.
    void OnSecondaryActivated(YElement* poElement) override;

    // ---- Row and editor ----
    // Builds the row into the node's box (and adds it).
    void BuildRow(YElement& oBox);
    // Adds the parameter's editor (with its documentation tooltip) to the settings grid.
    void BuildEditor(YElement& oSettingsGrid);
    void ObserveEditor(YElement& oEditor);
    // The row's value text again, for value rows not bound to a variable.
    void RefreshValue();
    // The label's colour: highlighted while the parameter is the pending end of a link.
    void SetHighlight(bool bOn);
    // Height of the row and its width rule after a zoom change.
    void Rezoom(int iRowHeight);

    // ---- Texts ----
    QString strLabel() const;
    QString strValueText() const;
    // Type text, name, operand and optional flags of the shaper parameter.
    QString strType() const;
    QString strName() const;
    bool bIsOperand() const;
    bool bIsOptional() const;
    // The recipe variable of an output: type text, node number, "_" and index unless 0.
    QString strVariableName() const;

    // ---- Links ----
    // On an input: creates the arrow from the output's connector to this input's.
    void CreateArrow(CNodeParameter& oOutput, YElement& oCanvas);
    // On a linked input: the arrow goes, the link with it.
    void Disconnect(YElement& oCanvas);
    // On an output: every occurrence of the input leaves the target list.
    void RemoveTarget(CNodeParameter* poInput);
    // On an input: its arrow leaves the canvas.
    void DropArrow(YElement& oCanvas);

    int m_iIndex;
    bool m_bInput;
    YNodeRecipeStep* m_poNode;
    CNodeParameter* m_poSource = nullptr;
    std::list<CNodeParameter*> m_lstTargets;
    std::shared_ptr<CShaperParameter> m_poParameter;
    std::shared_ptr<YArrow> m_poArrow;
    std::shared_ptr<YElement> m_poRow;

private:
    CObservedElements m_oObserved{this};
};

// Links the input to the output (once) and gives the input its arrow on the canvas.
void LinkParameters(CNodeParameter& oInput, CNodeParameter& oOutput, YElement& oCanvas);

} // namespace Kv
