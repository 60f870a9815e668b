// A node parameter's row in the box, its texts, and its editor in the settings panel.

#include "NodeEditor/NodeParameter.h"

#include "ElementFactory.h"
#include "Framework/ShaperParameter.h"
#include "NodeEditor/NodeRecipeStep.h"
#include "NodeEditor/NodeSystem.h"
#include "NodeEditor/NodeTexts.h"
#include "Runtime/Environment.h"
#include "Widgets/Label.h"

#include <QXmlStreamAttributes>

namespace Kv
{

CNodeParameter::CNodeParameter(std::shared_ptr<CShaperParameter> poParameter, int iIndex, YNodeRecipeStep* poNode,
                               bool bInput)
    : m_iIndex(iIndex), m_bInput(bInput), m_poNode(poNode), m_poParameter(std::move(poParameter))
{
}

CNodeParameter::~CNodeParameter()
{
    // The observed row and editor elements are shared with the interface and may outlive this
    // parameter.
    m_oObserved.WithdrawAll();
}

// ---- Texts ----

QString CNodeParameter::strType() const
{
    // A node parameter may have no shaper parameter behind it; it then reads as an empty text here
    // and as false in the yes/no queries.
    return m_poParameter ? m_poParameter->strType : QString();
}

QString CNodeParameter::strName() const
{
    return m_poParameter ? m_poParameter->strName : QString();
}

bool CNodeParameter::bIsOperand() const
{
    return m_poParameter && m_poParameter->bIsOperand();
}

bool CNodeParameter::bIsOptional() const
{
    return m_poParameter && m_poParameter->bIsOptional();
}

QString CNodeParameter::strLabel() const
{
    if (!m_poParameter)
        return {};
    // The parameter's own text wins over a name made readable. Operands get their type in front:
    // type "density" with text "Base" gives "density Base".
    const QString strText =
        m_poParameter->strText.isEmpty() ? strPrettyName(m_poParameter->strName) : m_poParameter->strText;
    if (bIsOperand() && !strType().isEmpty())
        return strType() + QLatin1Char(' ') + strText;
    return strText;
}

// The value as shown to the user. A bound display variable is read in place of the parameter's
// stored value, and operands give an empty text since their value comes through a link.
QString CNodeParameter::strValueText() const
{
    if (!m_poParameter || bIsOperand())
        return {};
    const QString strVariable = m_poParameter->strDisplayVariable();
    const QString strRaw = strVariable.isEmpty() ? m_poParameter->strValue()
                                                 : YEnvironment::oGlobal().strGetVariable(strVariable, QString());
    return strDisplayValue(strRaw);
}

// Joins type, node number and index, leaving index 0 out: for type "density" on node 3, index 0
// gives "density3" and index 2 gives "density3_2".
QString CNodeParameter::strVariableName() const
{
    QString str = strType() + QString::number(m_poNode ? m_poNode->m_iNodeNumber : 0);
    if (m_iIndex != 0)
        str += QLatin1Char('_') + QString::number(m_iIndex);
    return str;
}

// ---- Row ----

void CNodeParameter::BuildRow(YElement& oBox)
{
    // A parameter without a node or node system is drawn at zoom 1.
    const double z = m_poNode && m_poNode->m_poNodeSystem ? m_poNode->m_poNodeSystem->fZoomScale() : 1.0;
    QString strXml = QStringLiteral("<Panel height='%1' width='100%' top='0'>").arg(iZoomedPixels(24 * z));
    // Three kinds of row: an output shows its type alone, an operand input its label, and any
    // other input a label with its value beside it. RefreshValue and SetHighlight find these boxes
    // again by the names "ParamValue" and "ParamLabel".
    if (!m_bInput)
        strXml += QStringLiteral("<TextBox name='ParamLabel' style='NodeParameter' right='8' height='100%' "
                                 "text=\"%1\"/>")
                      .arg(strXmlEscape(strType()));
    else if (bIsOperand())
        strXml += QStringLiteral("<TextBox name='ParamLabel' style='NodeParameter' left='8' right='8' height='100%' "
                                 "text=\"%1\"/>")
                      .arg(strXmlEscape(strLabel()));
    else
    {
        // One percentage splits the row: at 40, the label ends 60% from the right edge and the
        // value starts 40% from the left.
        const int iLabelPercent = m_poNode ? m_poNode->m_iLabelPercent : 50;
        const QString strVariable = m_poParameter ? m_poParameter->strDisplayVariable() : QString();
        // A text box bound to a variable stores its text into the variable when it is built:
        // a bound row is given the variable's own text, so that building it leaves the value
        // as it is (its display form would replace "vector(1,2,3)" by "1, 2, 3").
        const QString strText = strVariable.isEmpty()
                                    ? strValueText()
                                    : YEnvironment::oGlobal().strGetVariable(strVariable, QString());
        strXml += QStringLiteral("<TextBox name='ParamLabel' style='NodeParameter' textColor='SecondaryText' "
                                 "left='8' right='%1%' height='100%' text=\"%2\"/>")
                      .arg(100 - iLabelPercent)
                      .arg(strXmlEscape(strLabel()));
        // The last two texts go in with a single arg call, so a "%3" inside the variable's name is
        // not mistaken for the next placeholder.
        strXml += QStringLiteral("<TextBox name='ParamValue' style='NodeParameter' alignh='right' left='%1%' "
                                 "right='8' height='100%' %2 text=\"%3\"/>")
                      .arg(iLabelPercent)
                      .arg(strVariable.isEmpty() ? QString()
                                                 : QStringLiteral("variable=\"%1\"").arg(strXmlEscape(strVariable)),
                           strXmlEscape(strText));
    }
    strXml += QStringLiteral("</Panel>");
    m_poRow = YElement::CFactory::poCreateFromXml(strXml, &oBox);
    if (!m_poRow)
        return;
    // Observing the row is what brings right-clicks on it to OnSecondaryActivated, and so to the
    // link gesture.
    m_oObserved.Observe(m_poRow.get());
    oBox.AddChild(m_poRow);
}

// Resizes the existing row instead of building it anew, so the row stays the same element and
// remains observed. The height is in pixels, with the zoom already applied.
void CNodeParameter::Rezoom(int iRowHeight)
{
    if (m_poRow)
        m_poRow->SetPositionRect(TYElementPoint(0, 0), QStringLiteral("100%"), QString::number(iRowHeight));
}

void CNodeParameter::RefreshValue()
{
    // Only unbound value rows are written here. A row bound to a variable shows the variable's own
    // text, and setting the display form would put that form in its place.
    if (!m_bInput || !m_poRow || bIsOperand() || !m_poParameter || !m_poParameter->strDisplayVariable().isEmpty())
        return;
    if (auto* poValue = dynamic_cast<YLabel*>(m_poRow->poFindDescendant(QStringLiteral("ParamValue"))))
        poValue->SetText(strValueText());
}

// Marks the label while the parameter waits as the first pick of a link. Switching off sets
// "PanelText", not the colour the label had before, so this suits operand rows rather than value
// rows, which are built with "SecondaryText".
void CNodeParameter::SetHighlight(bool bOn)
{
    if (!m_poRow)
        return;
    YElement* poLabel = m_poRow->poFindDescendant(QStringLiteral("ParamLabel"));
    if (!poLabel)
        return;
    QXmlStreamAttributes oAttributes;
    oAttributes.append(QStringLiteral("textColor"), bOn ? QStringLiteral("Blue3") : QStringLiteral("PanelText"));
    poLabel->ParseClassAttributes(oAttributes);
    poLabel->RequestLayout();
}

// ---- Editor ----

void CNodeParameter::BuildEditor(YElement& oSettingsGrid)
{
    if (!m_poParameter)
        return;
    const QString strEditorXml = m_poParameter->strPanelXML();
    if (strEditorXml.isEmpty())
        return;
    // A shaper is made from the node's title just to read its description, from which the text for
    // this one parameter is taken.
    const std::shared_ptr<IShaper> poShaper =
        m_poNode ? IShaper::CFactory::poCreateByName(m_poNode->strTitle()) : nullptr;
    const QString strDoc = strParameterDoc(poShaper ? poShaper->strDescription() : QString(), strName());
    std::shared_ptr<YElement> poEditor;
    if (!strDoc.isEmpty())
    {
        // With a text to show, the editor is wrapped: the outer panel has the editor's height, and
        // the inner one leaves 24 pixels free on the right for the tooltip.
        auto poOuter = YElement::CFactory::poCreateFromXml(
            QStringLiteral("<Panel style='TopLeft' width='100%' height='%1'/>").arg(m_poParameter->nPanelHeight()),
            &oSettingsGrid);
        if (!poOuter)
            return;
        auto poInner = YElement::CFactory::poCreateFromXml(
            QStringLiteral("<Panel style='TopLeft' left='0' right='24' top='0' bottom='0'/>"), poOuter.get());
        // If the inner panel cannot be made, poEditor stays null and nothing is observed, but the
        // tooltip is still added.
        if (poInner)
        {
            poEditor = YElement::CFactory::poCreateFromXml(strEditorXml, poInner.get());
            if (poEditor)
                poInner->AddChild(poEditor);
            poOuter->AddChild(poInner);
        }
        if (auto poTip = YElement::CFactory::poCreateFromXml(
                QStringLiteral("<InfoTooltip name='ParamInfo' style='InfoTooltip' right='2' top='4' text=\"%1\"/>")
                    .arg(strXmlEscape(strDoc)),
                poOuter.get()))
            poOuter->AddChild(poTip);
        oSettingsGrid.AddChild(poOuter);
    }
    else
    {
        poEditor = YElement::CFactory::poCreateFromXml(strEditorXml, &oSettingsGrid);
        if (poEditor)
            oSettingsGrid.AddChild(poEditor);
    }
    if (poEditor)
        ObserveEditor(*poEditor);
}

// Picks the elements whose activation matters to OnActivated: one named "Button" and one named
// like the parameter. The editor may itself be that element, so its own name is tested before its
// descendants.
void CNodeParameter::ObserveEditor(YElement& oEditor)
{
    auto fnFind = [&oEditor](const QString& strName) -> YElement*
    { return oEditor.strName() == strName ? &oEditor : oEditor.poFindDescendant(strName); };
    m_oObserved.Observe(fnFind(QStringLiteral("Button")));
    // A parameter that is itself named "Button" was covered by the line above and is not observed
    // twice.
    if (!strName().isEmpty() && strName() != QLatin1String("Button"))
        m_oObserved.Observe(fnFind(strName()));
}

void CNodeParameter::OnActivated(YElement* poElement)
{
    // The row is observed as well, but a plain activation of it changes nothing.
    if (!poElement || !m_poParameter || poElement == m_poRow.get())
        return;
    if (poElement->strName() == QLatin1String("Button"))
    {
        // The button's action may change the value, so it runs before the row's text is read
        // again.
        m_poParameter->OnPanelButton();
        RefreshValue();
    }
    else if (poElement->strName() == strName())
        RefreshValue();
}

void CNodeParameter::OnSecondaryActivated(YElement* /*poElement*/)
{
    // Any parameter is passed on, since ParameterRightClicked itself turns away those that are not
    // operands.
    if (m_poNode && m_poNode->m_poNodeSystem)
        m_poNode->m_poNodeSystem->ParameterRightClicked(this);
}

} // namespace Kv
