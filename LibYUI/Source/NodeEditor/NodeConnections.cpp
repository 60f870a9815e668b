// Links between node parameters: the right-click gesture, the compatibility rules, arrows
// and their connector points, generic types resolved through links, and the title colour
// that flags unconnected required inputs.

#include "ElementFactory.h"
#include "GeometryInstance/OperandQueries.h"
#include "NodeEditor/NodeParameter.h"
#include "NodeEditor/NodeRecipeStep.h"
#include "NodeEditor/NodeSystem.h"
#include "NodeEditor/NodeTexts.h"
#include "Runtime/LogFile.h"
#include "Widgets/Arrow.h"

#include <QXmlStreamAttributes>

#include <algorithm>

namespace Kv
{

namespace
{

void LogNodeSystem(const QString& strText)
{
    YLogFile::poGlobal()->LogText("NodeSystem", strText);
}

} // namespace

// ---- The gesture ----

void CNodeSystem::ParameterRightClicked(CNodeParameter* poParameter)
{
    if (!poParameter)
        return;
    if (!poParameter->bIsOperand())
    {
        LogNodeSystem(QStringLiteral("Only operand parameters can be connected."));
        return;
    }
    // A right-click on a linked input removes its link rather than picking it. A first pick still
    // waiting is dropped too, so the next click starts a new gesture.
    if (poParameter->m_bInput && poParameter->m_poSource)
    {
        if (m_poPendingParameter)
        {
            m_poPendingParameter->SetHighlight(false);
            m_poPendingParameter = nullptr;
        }
        if (m_poCanvas)
            poParameter->Disconnect(*m_poCanvas);
        poParameter->m_poNode->UpdateTitleColour();
        LogNodeSystem(QStringLiteral("Disconnected input parameter."));
        return;
    }
    // The second click completes the gesture. The pick is cleared whether or not a link was made,
    // so a refused pair starts over; clicking the same parameter twice is refused as a link within
    // one node and thus just cancels the pick.
    if (CNodeParameter* poPending = m_poPendingParameter)
    {
        LogNodeSystem(QStringLiteral("Selected second param. Type:") + poParameter->strType());
        ConnectParameters(poParameter, poPending);
        poParameter->m_poNode->UpdateTitleColour();
        poPending->m_poNode->UpdateTitleColour();
        poPending->SetHighlight(false);
        m_poPendingParameter = nullptr;
        return;
    }
    LogNodeSystem(QStringLiteral("Selected first param. Type:") + poParameter->strType());
    m_poPendingParameter = poParameter;
    poParameter->SetHighlight(true);
}

// Links two parameters given in either order; m_bInput decides which one receives. Only a link
// within a single node is refused as a loop. Loops over several nodes are not checked here, so
// code that follows links needs a limit of its own, as strResolvedType has.
void CNodeSystem::ConnectParameters(CNodeParameter* poA, CNodeParameter* poB)
{
    if (!poA || !poB || !m_poCanvas)
        return;
    if (poA->m_poNode == poB->m_poNode)
    {
        LogNodeSystem(QStringLiteral("A node can't be connected to itself."));
        return;
    }
    if (!bAreOperandTypesCompatible(poA->strType(), poB->strType()))
    {
        LogNodeSystem(QStringLiteral("Parameters types %1 and %2 are incompatible.").arg(poA->strType(), poB->strType()));
        return;
    }
    if (poA->m_bInput)
    {
        if (!poB->m_bInput)
            LinkParameters(*poA, *poB, *m_poCanvas);
        else
            LogNodeSystem(QStringLiteral("Can't connect two input parameters."));
    }
    else if (!poB->m_bInput)
        LogNodeSystem(QStringLiteral("Can't connect two output parameters."));
    else
        LinkParameters(*poB, *poA, *m_poCanvas);
}

// ---- Links and arrows ----

void LinkParameters(CNodeParameter& oInput, CNodeParameter& oOutput, YElement& oCanvas)
{
    // An input has one source: a link that replaces another leaves the old source's list.
    if (oInput.m_poSource && oInput.m_poSource != &oOutput)
        oInput.m_poSource->RemoveTarget(&oInput);
    // A link is stored at both ends as plain pointers: the input's m_poSource and the output's
    // m_lstTargets. They must change together, or one end keeps pointing at a parameter that no
    // longer knows it.
    oInput.m_poSource = &oOutput;
    // A pair that is already linked can come here again through DrawLinkedInputs; the search keeps
    // the input in the list once.
    if (std::find(oOutput.m_lstTargets.begin(), oOutput.m_lstTargets.end(), &oInput) == oOutput.m_lstTargets.end())
        oOutput.m_lstTargets.push_back(&oInput);
    oInput.CreateArrow(oOutput, oCanvas);
}

// The arrow belongs to the input, which has at most one, while an output may feed many. Each end
// is the node's position plus its connector's offset: a collapsed node at (100, 50) with a header
// 32 pixels high takes an input arrow at (100, 66).
void CNodeParameter::CreateArrow(CNodeParameter& oOutput, YElement& oCanvas)
{
    // A link drawn again (loaded links reach the check a second time) keeps one arrow.
    DropArrow(oCanvas);
    const TYElementPoint ptStart = oOutput.m_poNode->m_ptPixel + oOutput.m_poNode->oOutputConnector(oOutput.m_iIndex);
    const TYElementPoint ptEnd = m_poNode->m_ptPixel + m_poNode->oInputConnector(m_iIndex);
    const QString strXml =
        QStringLiteral("<Arrow thickness='2' start='%1,%2' end='%3,%4'")
            .arg(ptStart.x)
            .arg(ptStart.y)
            .arg(ptEnd.x)
            .arg(ptEnd.y) +
        QStringLiteral(" divideAt='50%' startShape='circle' startShapeThickness='5' startShapeColor='TOMATO' "
                       "endShape='circle' endShapeThickness='5' endShapeColor='KIWI'/>");
    const std::shared_ptr<YElement> po = YElement::CFactory::poCreateFromXml(strXml, &oCanvas);
    m_poArrow = std::dynamic_pointer_cast<YArrow>(po);
    // Without an arrow the link itself stands, as both ends were set before the drawing.
    if (!m_poArrow)
        return;
    oCanvas.AddChild(m_poArrow);
    // Sent to the back so that the line runs behind the node boxes.
    oCanvas.SendChildToBack(m_poArrow);
}

void CNodeParameter::DropArrow(YElement& oCanvas)
{
    if (!m_poArrow)
        return;
    oCanvas.RemoveChild(m_poArrow);
    m_poArrow.reset();
}

// Undoes a link at both ends. m_poSource is cleared last because it leads to the list that still
// holds this input.
void CNodeParameter::Disconnect(YElement& oCanvas)
{
    DropArrow(oCanvas);
    if (m_poSource)
        m_poSource->RemoveTarget(this);
    m_poSource = nullptr;
}

void CNodeParameter::RemoveTarget(CNodeParameter* poInput)
{
    m_lstTargets.remove(poInput);
}

// Moves the arrows that touch this node: the ends of its inputs' arrows, and the starts of the
// arrows its outputs feed, which are held by the target inputs. The position is a parameter, so
// m_ptPixel is not read here.
void YNodeRecipeStep::UpdateArrows(const TYElementPoint& ptPixel)
{
    for (const auto& po : m_aInputs)
        if (po->m_poArrow)
        {
            po->m_poArrow->SetEnd(ptPixel + oInputConnector(po->m_iIndex));
            po->m_poArrow->RequestLayout();
        }
    for (const auto& poOutput : m_aOutputs)
        for (CNodeParameter* poTarget : poOutput->m_lstTargets)
            if (poTarget->m_poArrow)
            {
                poTarget->m_poArrow->SetStart(ptPixel + oOutputConnector(poOutput->m_iIndex));
                poTarget->m_poArrow->RequestLayout();
            }
}

// Takes away the lines and leaves the links. Outgoing arrows are found through m_lstTargets, which
// DetachLinks empties, so when both are needed this one goes first.
void YNodeRecipeStep::RemoveArrows(YElement& oCanvas)
{
    for (const auto& po : m_aInputs)
        po->DropArrow(oCanvas);
    for (const auto& poOutput : m_aOutputs)
        for (CNodeParameter* poTarget : poOutput->m_lstTargets)
            poTarget->DropArrow(oCanvas);
}

// Clears the links in both directions, so that no neighbour keeps a pointer to this node's
// parameters. Arrows are not touched.
void YNodeRecipeStep::DetachLinks()
{
    for (const auto& po : m_aInputs)
        if (po->m_poSource)
        {
            po->m_poSource->RemoveTarget(po.get());
            po->m_poSource = nullptr;
        }
    for (const auto& poOutput : m_aOutputs)
    {
        // Set directly rather than through Disconnect, which would remove entries from the list
        // being walked.
        for (CNodeParameter* poTarget : poOutput->m_lstTargets)
            poTarget->m_poSource = nullptr;
        poOutput->m_lstTargets.clear();
    }
}

// Sends each stored link through ConnectParameters, which applies the rules again and draws the
// arrow. LinkParameters finds the pair already joined, so the pointers and lists stay as they are.
void YNodeRecipeStep::DrawLinkedInputs()
{
    if (!m_poNodeSystem)
        return;
    for (const auto& po : m_aInputs)
        if (po->m_poSource)
            m_poNodeSystem->ConnectParameters(po.get(), po->m_poSource);
}

// Gives one entry per linked input: a node that feeds two inputs appears twice and so weighs
// double in AutoLayout's average. aTargetNodes lists each node once.
std::vector<YNodeRecipeStep*> YNodeRecipeStep::aSourceNodes() const
{
    std::vector<YNodeRecipeStep*> apo;
    for (const auto& po : m_aInputs)
        if (po->m_poSource)
            apo.push_back(po->m_poSource->m_poNode);
    return apo;
}

std::vector<YNodeRecipeStep*> YNodeRecipeStep::aTargetNodes() const
{
    std::vector<YNodeRecipeStep*> apo;
    for (const auto& poOutput : m_aOutputs)
        for (CNodeParameter* poTarget : poOutput->m_lstTargets)
            if (std::find(apo.begin(), apo.end(), poTarget->m_poNode) == apo.end())
                apo.push_back(poTarget->m_poNode);
    return apo;
}

// Finds the concrete type behind a generic "operand" output by following the first linked operand
// input back to its source. If that source outputs "density", this output counts as "density" too;
// with no linked operand input it stays "operand". The depth limit ends the walk when links form a
// loop.
QString YNodeRecipeStep::strResolvedType(const CNodeParameter& oOutput, int iDepth) const
{
    if (oOutput.strType() != QLatin1String("operand") || iDepth > 32)
        return oOutput.strType();
    for (const auto& po : m_aInputs)
        if (po->bIsOperand() && po->m_poSource)
            return po->m_poSource->m_poNode->strResolvedType(*po->m_poSource, iDepth + 1);
    return QStringLiteral("operand");
}

bool YNodeRecipeStep::bOutputsDensity() const
{
    return std::any_of(m_aOutputs.begin(), m_aOutputs.end(),
                       [this](const auto& po) { return strResolvedType(*po, 0) == QLatin1String("density"); });
}

// Colours the title by whether a required operand input lacks a source; optional inputs and plain
// values do not count. Changing a link does not call this by itself, so the caller does it
// afterwards for the node whose input changed.
void YNodeRecipeStep::UpdateTitleColour()
{
    if (!m_poHeader)
        return;
    const bool bMissing = std::any_of(m_aInputs.begin(), m_aInputs.end(), [](const auto& po)
                                      { return po->bIsOperand() && !po->bIsOptional() && !po->m_poSource; });
    ApplyAttribute(m_poHeader->poFindDescendant(QStringLiteral("NodeTitleLabel")), QStringLiteral("textColor"),
                   bMissing ? QStringLiteral("TOMATO") : QStringLiteral("PanelText"));
}

// Offset of an input's connector from the node's top left corner. It has to agree with the row
// height in BuildRow, 24 times the zoom. At zoom 1, with a header of 32, input 2 lies at about 32
// + 48 + 14 = 94; when collapsed, all inputs meet at half the header's height.
TYElementPoint YNodeRecipeStep::oInputConnector(int iIndex) const
{
    const double z = fZoom();
    const int nHeader = iZoomedPixels(32 * z);
    if (bCollapsed())
        return TYElementPoint(0, nHeader / 2);
    const int nRow = iZoomedPixels(24 * z);
    return TYElementPoint(0, nHeader + iIndex * nRow + iZoomedPixels(0.6 * nRow));
}

TYElementPoint YNodeRecipeStep::oOutputConnector(int iIndex) const
{
    const double z = fZoom();
    const int nHeader = iZoomedPixels(32 * z);
    const int nWidth = nScaledWidth();
    if (bCollapsed())
        return TYElementPoint(nWidth, nHeader / 2);
    const int nRow = iZoomedPixels(24 * z);
    const int nIn = int(m_aInputs.size());
    // Output rows come below all input rows, with one extra pixel after the header and another
    // when there are inputs. At zoom 1, two inputs put output 0 at about 32 + 1 + 1 + 48 + 14 =
    // 96.
    return TYElementPoint(nWidth, nHeader + 1 + (nIn > 0 ? 1 : 0) + nIn * nRow + iIndex * nRow + iZoomedPixels(0.6 * nRow));
}

} // namespace Kv
