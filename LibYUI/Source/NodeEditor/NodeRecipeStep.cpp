// A node's box: its parameters, its elements, its width from its texts, its height and
// position at the editor's zoom, selection, the display toggle and clicks on the box.

#include "NodeEditor/NodeRecipeStep.h"

#include "ElementFactory.h"
#include "Framework/ShaperParameter.h"
#include "NodeEditor/NodeParameter.h"
#include "NodeEditor/NodeSystem.h"
#include "NodeEditor/NodeTexts.h"
#include "Widgets/Button.h"

#include <QXmlStreamAttributes>

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

// Halves go upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::lround would
// give -3. Canvas coordinates are negative left of and above the centre, so the rounding must not
// change direction there.
int iRoundHalfUp(double d)
{
    return int(std::floor(d + 0.5));
}

// The comparison is exact and case-sensitive. "operand" counts here although strPreviewText has no
// statement for it: the box only offers the toggle, and strResolvedType settles the actual type
// when the preview is written.
bool bIsPreviewType(const QString& strType)
{
    static const char* const aszTypes[] = {"density", "operand", "geometry", "assembly", "lattice", "pointcloud"};
    return std::any_of(std::begin(aszTypes), std::end(aszTypes),
                       [&strType](const char* sz) { return strType == QLatin1String(sz); });
}

} // namespace

YNodeRecipeStep::YNodeRecipeStep(const YCommand& oCommand) : CRecipeStep(oCommand)
{
}

YNodeRecipeStep::~YNodeRecipeStep()
{
    // Ends the observation while the members still exist, so that no element can call back into a
    // half-destroyed node.
    m_oObserved.WithdrawAll();
}

float YNodeRecipeStep::fZoom() const
{
    // A node that has no node system yet is measured and placed at zoom 1.
    return m_poNodeSystem ? m_poNodeSystem->fZoomScale() : 1.0f;
}

// The limit includes 50 percent itself. nHeight and ApplyZoomDetail both ask this method, so the
// box shrinks to its header at the same zoom at which the rows are hidden.
bool YNodeRecipeStep::bCollapsed() const
{
    return m_poNodeSystem && m_poNodeSystem->iZoomPercent() <= 50;
}

QString YNodeRecipeStep::strTitle() const
{
    return oCommand().strCommand();
}

QString YNodeRecipeStep::strShaperDescription() const
{
    const std::shared_ptr<IShaper> poShaper = IShaper::CFactory::poCreateByName(strTitle());
    return poShaper ? poShaper->strDescription() : QString();
}

// ---- Parameters ----

void YNodeRecipeStep::CreateInputParameters()
{
    CreateParameters(true);
}

void YNodeRecipeStep::CreateOutputParameters()
{
    CreateParameters(false);
}

// Appends without clearing, so a second call for the same side would double the parameters. A
// command name without a shaper leaves the list empty. The index passed on is the slot number, and
// ApplyArguments and LinkRecipeInputs match arguments and result names by that same position.
void YNodeRecipeStep::CreateParameters(bool bInputs)
{
    const std::shared_ptr<IShaper> poShaper = IShaper::CFactory::poCreateByName(strTitle());
    if (!poShaper)
        return;
    const TShaperParameterList apo = bInputs ? poShaper->aGetParameters() : poShaper->aGetReturns();
    auto& aTarget = bInputs ? m_aInputs : m_aOutputs;
    for (size_t n = 0; n < apo.size(); ++n)
        aTarget.push_back(std::make_shared<CNodeParameter>(apo[n], int(n), this, bInputs));
}

// ---- Box ----

void YNodeRecipeStep::MeasureWidth()
{
    // Lengths are counted in characters: nS is the longest label and value together in one row, nA
    // the longest label and nB the longest value. The parameters, and their values if these are to
    // count, must be in place before this runs.
    int nS = 0, nA = 0, nB = 0;
    for (const auto& po : m_aInputs)
    {
        const int nL = int(po->strLabel().size());
        const int nV = int(po->strValueText().size());
        nS = std::max(nS, nL + nV);
        // Operand rows widen the box through nS but stay out of the split between label and value.
        if (!po->bIsOperand())
        {
            nA = std::max(nA, nL);
            nB = std::max(nB, nV);
        }
    }
    // With a longest label of 10 and a longest value of 5 characters, this is 1000 / 15 = 66, less
    // 4, so 62 percent. The test for at least one character avoids a division by zero when there
    // are only operands or no inputs.
    m_iLabelPercent = nA + nB >= 1 ? std::clamp(nA * 100 / (nA + nB) - 4, 30, 72) : 50;
    int nC = std::max({int(strTitle().size()) + 7, nA + nB + 6, nS + 6});
    for (const auto& po : m_aOutputs)
        nC = std::max(nC, int(po->strType().size()) + 2);
    // The widest text decides, at 8 pixels a character plus 16: 21 characters give 184 pixels. Up
    // to 20 characters the width stays at 176, and from 41 on it is held at 340. This is the width
    // at zoom 1; nScaledWidth applies the zoom.
    m_nWidth = unsigned(std::clamp(8 * nC + 16, 176, 340));
}

std::shared_ptr<YElement> YNodeRecipeStep::BuildElements(const std::shared_ptr<YElement>& poCanvas, int iNodeNumber,
                                                         const TYElementPoint& ptPixel)
{
    m_iNodeNumber = iNodeNumber;
    m_ptPixel = ptPixel;
    // Has to come before the grid is created, because nScaledWidth reads m_nWidth.
    MeasureWidth();
    const double z = fZoom();
    m_poNodeGrid = YElement::CFactory::poCreateFromXml(
        QStringLiteral("<Grid movable='true' style='Node' columns='1' width='%1' left='%2' top='%3' height='%4' "
                       "name='Node%5'/>")
            .arg(nScaledWidth())
            .arg(ptPixel.x)
            .arg(ptPixel.y)
            .arg(nHeight())
            .arg(iNodeNumber),
        poCanvas.get());
    if (!m_poNodeGrid)
        return nullptr;
    poCanvas->AddChild(m_poNodeGrid);
    // One previewable output is enough for the node to get a display toggle.
    const bool bPreviewable =
        std::any_of(m_aOutputs.begin(), m_aOutputs.end(), [](const auto& po) { return bIsPreviewType(po->strType()); });
    // Each arg call binds to the literal directly before it, not to the joined string, so both
    // pieces can use %1. The title is escaped because it stands inside an XML attribute.
    QString strHeader =
        QStringLiteral("<Panel height='%1' width='100%' top='0'>").arg(iZoomedPixels(32 * z)) +
        QStringLiteral("<TextBox name='NodeTitleLabel' style='RightPanelTitle' left='8' right='56' height='100%' "
                       "text='%1'/>")
            .arg(strXmlEscape(strTitle())) +
        QStringLiteral("<Button name='NodeDelete' style='IconButton' icon='IconDelete' width='18' height='18' "
                       "right='6' centerv='50%'/>");
    if (bPreviewable)
        strHeader += QStringLiteral("<Toggle name='DisplayToggle' style='VisibilitySwitch' width='24' height='24' "
                                    "right='30' centerv='50%' on='false'/>");
    strHeader += QStringLiteral("</Panel>");
    m_poHeader = YElement::CFactory::poCreateFromXml(strHeader, m_poNodeGrid.get());
    if (m_poHeader)
    {
        m_poNodeGrid->AddChild(m_poHeader);
        m_oObserved.Observe(m_poHeader->poFindDescendant(QStringLiteral("NodeDelete")));
        // A plain pointer into the header, which m_poHeader keeps alive. It stays null on a node
        // without a previewable output, so the toggle methods have to allow for that.
        m_poDisplayToggle = m_poHeader->poFindDescendant(QStringLiteral("DisplayToggle"));
        m_oObserved.Observe(m_poDisplayToggle);
    }
    auto fnSeparator = [this]()
    {
        if (auto po = YElement::CFactory::poCreateFromXml(
                QStringLiteral("<Panel height='1' borderColor='GRAY900' width='100%'/>"), m_poNodeGrid.get()))
        {
            m_poNodeGrid->AddChild(po);
            m_aSeparators.push_back(po);
        }
    };
    fnSeparator();
    for (const auto& po : m_aInputs)
        po->BuildRow(*m_poNodeGrid);
    if (!m_aInputs.empty())
        fnSeparator();
    for (const auto& po : m_aOutputs)
        po->BuildRow(*m_poNodeGrid);
    StoreCanvasPosition(ptPixel);
    m_oObserved.Observe(m_poNodeGrid.get());
    // Runs after the rows and separators exist, so that a node built at 50 percent zoom or less
    // starts out collapsed.
    ApplyZoomDetail();
    UpdateTitleColour();
    return m_poNodeGrid;
}

int YNodeRecipeStep::nHeight() const
{
    const double z = fZoom();
    const int nHeader = iZoomedPixels(32 * z);
    if (bCollapsed())
        return nHeader;
    const int nRow = iZoomedPixels(24 * z);
    const int nIn = int(m_aInputs.size());
    // The single pixels are the separators, the second of which exists only with inputs, as in
    // BuildElements. With a header of 32 and rows of 24, two inputs and one output give 32 + 1 +
    // 48 + 1 + 24 = 106.
    return nHeader + 1 + nIn * nRow + (nIn > 0 ? 1 : 0) + int(m_aOutputs.size()) * nRow;
}

int YNodeRecipeStep::nScaledWidth() const
{
    return iZoomedPixels(m_nWidth * double(fZoom()));
}

int YNodeRecipeStep::nColumnGap() const
{
    return iZoomedPixels(32 * double(fZoom()));
}

void YNodeRecipeStep::ApplyZoomDetail()
{
    const bool bHide = bCollapsed();
    auto fnShow = [bHide](YElement* po)
    {
        if (!po)
            return;
        // Hidden elements stay in the grid and are only made transparent; disabling them as well
        // keeps an unseen button or row from taking clicks.
        po->SetOpacity(bHide ? 0.0f : 1.0f);
        po->SetEnabled(!bHide);
    };
    for (const auto& po : m_aInputs)
        fnShow(po->m_poRow.get());
    for (const auto& po : m_aOutputs)
        fnShow(po->m_poRow.get());
    for (const auto& po : m_aSeparators)
        fnShow(po.get());
    if (!m_poHeader)
        return;
    fnShow(m_poHeader->poFindDescendant(QStringLiteral("NodeDelete")));
    fnShow(m_poDisplayToggle);
    // The title starts at 4 pixels. Expanded, 64 pixels are kept back for the margin and the two
    // buttons; collapsed, the buttons are hidden and 8 suffice. A box 176 wide gives 112, and the
    // same box at 50 percent, 88 wide, gives 80.
    if (YElement* poTitle = m_poHeader->poFindDescendant(QStringLiteral("NodeTitleLabel")))
        poTitle->SetPositionRect(TYElementPoint(4, 0), QString::number(std::max(8, nScaledWidth() - (bHide ? 8 : 64))),
                                 QStringLiteral("100%"));
}

// ---- Positions ----

void YNodeRecipeStep::StoreCanvasPosition(const TYElementPoint& ptPixel)
{
    const TYElementPoint oSize = m_poNodeSystem ? m_poNodeSystem->oCanvasSize() : TYElementPoint(0, 0);
    const double z = fZoom();
    // The origin is the middle of the canvas. On a canvas 800 wide at zoom 0.5, pixel 500 becomes
    // (500 - 400) / 0.5 = 200.
    m_ptCanvas = TYElementPoint(iRoundHalfUp((ptPixel.x - oSize.x / 2) / z), iRoundHalfUp((ptPixel.y - oSize.y / 2) / z));
}

TYElementPoint YNodeRecipeStep::oPixelFromCanvas(const TYElementPoint& ptCanvas) const
{
    // Integer halves of the canvas, as the canvas position is stored: a position read from
    // recipe text and written again stays the same on a canvas of odd size.
    const TYElementPoint oSize = m_poNodeSystem ? m_poNodeSystem->oCanvasSize() : TYElementPoint(0, 0);
    const double z = fZoom();
    return TYElementPoint(iRoundHalfUp(ptCanvas.x * z) + oSize.x / 2, oSize.y / 2 + iRoundHalfUp(ptCanvas.y * z));
}

// Keeps the pixel position, canvas position, box and arrows in step. The canvas position is stored
// even when no box exists.
void YNodeRecipeStep::SetPosition(const TYElementPoint& ptPixel)
{
    m_ptPixel = ptPixel;
    StoreCanvasPosition(ptPixel);
    if (m_poNodeGrid)
        m_poNodeGrid->SetPositionRect(ptPixel, QString::number(nScaledWidth()), QString::number(nHeight()));
    UpdateArrows(ptPixel);
}

void YNodeRecipeStep::MoveBy(const TYElementPoint& vecDelta)
{
    SetPosition(m_ptPixel + vecDelta);
}

// Goes from the canvas position to pixels and leaves m_ptCanvas alone, so repeated zooming doesn't
// add up rounding errors. The arrows aren't updated here; the new pixel position is returned to
// the caller. The zoom has to be set beforehand, since fZoom is read first.
TYElementPoint YNodeRecipeStep::Rezoom(const TYElementPoint& oCanvasSize)
{
    const double z = fZoom();
    if (m_poHeader)
        m_poHeader->SetPositionRect(TYElementPoint(0, 0), QStringLiteral("100%"),
                                    QString::number(iZoomedPixels(32 * z)));
    for (const auto& po : m_aInputs)
        po->Rezoom(iZoomedPixels(24 * z));
    for (const auto& po : m_aOutputs)
        po->Rezoom(iZoomedPixels(24 * z));
    ApplyZoomDetail();
    m_ptPixel = TYElementPoint(oCanvasSize.x / 2 + iRoundHalfUp(m_ptCanvas.x * z),
                               oCanvasSize.y / 2 + iRoundHalfUp(m_ptCanvas.y * z));
    if (m_poNodeGrid)
        m_poNodeGrid->SetPositionRect(m_ptPixel, QString::number(nScaledWidth()), QString::number(nHeight()));
    return m_ptPixel;
}

// ---- Selection, toggle, clicks ----

void YNodeRecipeStep::ApplyAttribute(YElement* poElement, const QString& strName, const QString& strValue)
{
    // Lets SetSelected run on a node whose box was not built.
    if (!poElement)
        return;
    QXmlStreamAttributes oAttributes;
    oAttributes.append(strName, strValue);
    poElement->ParseClassAttributes(oAttributes);
    poElement->RequestLayout();
}

void YNodeRecipeStep::SetSelected(bool bSelected)
{
    ApplyAttribute(m_poNodeGrid.get(), QStringLiteral("borderColor"),
                   bSelected ? QStringLiteral("Blue3") : QStringLiteral("GRAY900"));
}

bool YNodeRecipeStep::bDisplayOn() const
{
    // The cast of a null pointer gives null, so a node without a toggle reads as off.
    const auto* poToggle = dynamic_cast<const YToggle*>(m_poDisplayToggle);
    return poToggle && poToggle->bOn();
}

void YNodeRecipeStep::SetDisplayToggle(bool bOn)
{
    auto* poToggle = dynamic_cast<YToggle*>(m_poDisplayToggle);
    // Stops as well when the state is already right, which saves a repaint.
    if (!poToggle || poToggle->bOn() == bOn)
        return;
    poToggle->SetOn(bOn);
    poToggle->RequestRepaint();
}

void YNodeRecipeStep::OnActivated(YElement* poElement)
{
    // The element check matters for the comparisons below: a null element would equal the null
    // m_poDisplayToggle of a node without a toggle.
    if (!m_poNodeSystem || !poElement)
        return;
    // Deletion goes through DeleteNodeLater because this call is still running inside the node and
    // in answer to its own button.
    if (m_poHeader && poElement == m_poHeader->poFindDescendant(QStringLiteral("NodeDelete")))
        m_poNodeSystem->DeleteNodeLater(this);
    else if (poElement == m_poDisplayToggle)
        m_poNodeSystem->DisplayToggled(this);
    else
        m_poNodeSystem->SelectNode(this, m_poSettingsPanel);
}

// Unlike SetPosition, this leaves the box's rectangle alone and only brings the stored positions
// and the arrows up to date.
void YNodeRecipeStep::OnMoved(YElement* /*poElement*/, const TYElementPoint& vecTopLeft)
{
    m_ptPixel = vecTopLeft;
    StoreCanvasPosition(vecTopLeft);
    UpdateArrows(vecTopLeft);
}

void YNodeRecipeStep::RemoveElements(YElement& oCanvas, YElement& oSettingsParent)
{
    // Observation ends before the elements leave their parents, so their removal can't reach this
    // node as an event. The node keeps its own pointers to them, and arrows are not touched here.
    m_oObserved.WithdrawAll();
    if (m_poNodeGrid)
        oCanvas.RemoveChild(m_poNodeGrid);
    if (m_poSettingsPanel)
        oSettingsParent.RemoveChild(m_poSettingsPanel);
}

} // namespace Kv
