/*
 * Derives a scroll bar's knob from total, page and position, paints it, and turns presses, drags
 * and the wheel into new positions. Painting produces the geometry: bMeasureKnob sets the knob's
 * length, free length and offset, and PaintBar records the drawn rect. Pointer handling tests and
 * moves that rect, so it depends on the last paint. Scrolling by the user ends in a layout
 * request, through which the owner picks up the position. The floating variant starts as a copy of
 * a bar and adds its own hover state and pointer hand-over.
 */
#include "Widgets/ScrollBar.h"

#include "ColorSet.h"
#include "Style/ImageSet.h"

#include <algorithm>
#include <cmath>

namespace
{

bool bTrue(const QXmlStreamAttributes& oAttributes, const char* szName)
{
    return oAttributes.value(QLatin1String(szName)).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

YScrollBar::YScrollBar(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YElement(poParent, oAttributes)
{
    m_strClassName = QStringLiteral("ScrollBar");
}

YScrollBar::YScrollBar(YElement* poParent, const YScrollBar& oSource)
    : YElement(poParent, oSource.oStoredAttributes())
{
    m_strClassName = oSource.strClassName();
    SetStoredAttributes(oSource.oStoredAttributes());
    ParseCommonAttributes(oSource.oStoredAttributes());
    // The bar's own attributes are not parsed here, since these fields already hold the result. A
    // new field in the class needs a line here too, or copies start with its default.
    m_poBackground = oSource.m_poBackground;
    m_poBackgroundColor = oSource.m_poBackgroundColor;
    m_poKnobBackground = oSource.m_poKnobBackground;
    m_poKnobForeground = oSource.m_poKnobForeground;
    m_poKnobColor = oSource.m_poKnobColor;
    m_nPage = oSource.m_nPage;
    m_nTotal = oSource.m_nTotal;
    m_nKnobLength = oSource.m_nKnobLength;
    m_nMinKnobLength = oSource.m_nMinKnobLength;
    m_nFreeLength = oSource.m_nFreeLength;
    m_nKnobOffset = oSource.m_nKnobOffset;
    m_nPosition = oSource.m_nPosition;
    m_bHorizontal = oSource.m_bHorizontal;
    m_rectKnob = oSource.m_rectKnob;
    m_vecDragStart = oSource.m_vecDragStart;
    m_nDragStartOffset = oSource.m_nDragStartOffset;
    m_bDragging = oSource.m_bDragging;
}

void YScrollBar::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    if (oAttributes.hasAttribute(QLatin1String("background")))
    {
        const QString strName = oAttributes.value(QLatin1String("background")).toString();
        m_poBackground = poImageSet(strName, false);
        if (!m_poBackground)
            m_poBackgroundColor = poColorSet(strName);
    }
    if (oAttributes.hasAttribute(QLatin1String("knobBackground")))
    {
        const QString strName = oAttributes.value(QLatin1String("knobBackground")).toString();
        m_poKnobBackground = poImageSet(strName, false);
        if (!m_poKnobBackground)
            m_poKnobColor = poColorSet(strName);
    }
    if (oAttributes.hasAttribute(QLatin1String("knobForeground")))
    {
        const QString strName = oAttributes.value(QLatin1String("knobForeground")).toString();
        m_poKnobForeground = poImageSet(strName, false);
        // Shares the knob colour with knobBackground. When both names fail to give an image, this
        // one is read later and replaces the colour.
        if (!m_poKnobForeground)
            m_poKnobColor = poColorSet(strName);
    }
    if (oAttributes.hasAttribute(QLatin1String("horizontal")))
        m_bHorizontal = bTrue(oAttributes, "horizontal");
}

int YScrollBar::nMaxPosition() const
{
    // Never negative, which keeps the bounds of the clamps that use it in order when the content
    // fits the page.
    return std::max(0, m_nTotal - m_nPage);
}

void YScrollBar::SetRange(int nTotal, int nPage)
{
    m_nTotal = nTotal;
    m_nPage = nPage;
    // Both sizes must be stored first, as nMaxPosition reads them.
    m_nPosition = std::clamp(m_nPosition, 0, nMaxPosition());
    RequestRepaint();
}

void YScrollBar::ScrollBy(int iDelta)
{
    // From position 50, a delta of 120 stops at 0; with a maximum of 100, a delta of -120 stops at
    // 100.
    const int nPosition = std::min(std::max(m_nPosition - iDelta, 0), nMaxPosition());
    if (nPosition == m_nPosition)
        return;
    m_nPosition = nPosition;
    RequestLayout();
}

bool YScrollBar::bMeasureKnob(int iTrack)
{
    // Past this test total - page is at least 1, which the clamp and the division below need.
    // Content that fits also loses any old scroll position.
    if (m_nPage >= m_nTotal)
    {
        m_nPosition = 0;
        return false;
    }
    const double dRatio = std::min(1.0, double(std::max(1, m_nPage)) / double(std::max(1, m_nTotal)));
    m_nPosition = std::clamp(m_nPosition, 0, m_nTotal - m_nPage);
    // A track of 200, page 100 and total 400 give a knob of 50 and a free length of 150. Position
    // 150 of at most 300 then puts the knob at offset 75.
    int nKnob = static_cast<int>(std::floor(double(iTrack) * dRatio + 0.5));
    nKnob = std::max(nKnob, m_nMinKnobLength);
    // The knob grows to the natural size of its images along the axis, so they are not squeezed.
    for (const std::shared_ptr<YImageSet>& poSet : {m_poKnobBackground, m_poKnobForeground})
        if (poSet)
            nKnob = std::max(nKnob, m_bHorizontal ? poSet->m_iNaturalWidth : poSet->m_iNaturalHeight);
    m_nKnobLength = nKnob;
    // Also catches a track of length 0: the knob is at least as long.
    if (nKnob >= iTrack)
        return false;
    m_nFreeLength = iTrack - nKnob;
    // Multiplies in 64 bits, as position times free length can exceed an int for long content.
    m_nKnobOffset = static_cast<int>(static_cast<long long>(m_nPosition) * m_nFreeLength / (m_nTotal - m_nPage));
    return true;
}

void YScrollBar::Paint(const TYElementRect& rectAbsolute)
{
    PaintBar(rectAbsolute);
}

void YScrollBar::PaintBar(const TYElementRect& R)
{
    // A knob that is not drawn cannot be grabbed.
    m_rectKnob = oYRect(0, 0, -1, -1);
    if (!m_poKnobBackground && !m_poKnobForeground && !m_poKnobColor)
        return;
    // Nothing to scroll, or no room for the knob, leaves the whole bar undrawn, background
    // included.
    if (!bMeasureKnob(m_bHorizontal ? iYRectWidth(R) : iYRectHeight(R)))
        return;
    const int iState = eState();
    if (m_poBackground)
        DrawImageSet(*m_poBackground, R, iState);
    else if (m_poBackgroundColor)
    {
        TYColor<float> clr = m_poBackgroundColor->clrGet(iState);
        clr.a *= fOpacity();
        FillRect(this, R, clr);
    }
    const TYElementRect K =
        m_bHorizontal
            ? oYRect(R.vecMin.x + m_nKnobOffset, R.vecMin.y, R.vecMin.x + m_nKnobOffset + m_nKnobLength, R.vecMax.y)
            : oYRect(R.vecMin.x, R.vecMin.y + m_nKnobOffset, R.vecMax.x, R.vecMin.y + m_nKnobOffset + m_nKnobLength);
    // While the bar is pressed the knob uses its hover look; only the background gets the pressed
    // state.
    const int iKnobState = iState == eStatePressed ? int(eStateHover) : iState;
    if (m_poKnobBackground)
        DrawImageSet(*m_poKnobBackground, K, iKnobState);
    else if (m_poKnobColor)
    {
        TYColor<float> clr = m_poKnobColor->clrGet(iKnobState);
        clr.a *= fOpacity();
        FillRect(this, K, clr);
    }
    if (m_poKnobForeground)
        DrawImageSet(*m_poKnobForeground, K, iKnobState);
    // Kept relative to the bar, because bOnPointer compares it with points in the bar's own
    // coordinates.
    m_rectKnob = oYRectMoved(K, -R.vecMin.x, -R.vecMin.y);
}

bool YScrollBar::bOnPointer(const SYPointerEvent& oEvent)
{
    // The base class's answer is dropped; the cases below decide whether the event was used.
    YElement::bOnPointer(oEvent);
    const int iAxis = m_bHorizontal ? oEvent.vecPoint.x : oEvent.vecPoint.y;
    switch (oEvent.eKind)
    {
    case ePointerLeftPress:
        if (bYRectValid(m_rectKnob) && bYRectContains(m_rectKnob, oEvent.vecPoint))
        {
            m_bDragging = true;
            m_vecDragStart = oEvent.vecPoint;
            // Moves are measured from this starting point rather than from the previous move, so
            // rounding does not add up during a drag.
            m_nDragStartOffset = m_nKnobOffset;
            CapturePointer(this);
            RequestRepaint();
            return true;
        }
        {
            // A press off the knob scrolls by one page towards the press. With page 100 and
            // maximum 300, position 250 goes to 300. Without a drawn knob the start counts as 0,
            // so a press at 0 or beyond pages forwards.
            const int iKnobStart = bYRectValid(m_rectKnob) ? (m_bHorizontal ? m_rectKnob.vecMin.x : m_rectKnob.vecMin.y)
                                                            : 0;
            if (iAxis >= iKnobStart)
                m_nPosition = std::min(m_nPosition + m_nPage, nMaxPosition());
            else
                m_nPosition = std::max(m_nPosition - m_nPage, 0);
        }
        RequestLayout();
        RequestRepaint();
        return true;
    case ePointerMove:
    {
        if (!m_bDragging)
            return false;
        const int iStart = m_bHorizontal ? m_vecDragStart.x : m_vecDragStart.y;
        // Clamped from the drag start, so a pointer that overshoots the end and returns meets the
        // knob at the same spot.
        const int nOffset = std::clamp(m_nDragStartOffset + iAxis - iStart, 0, std::max(0, m_nFreeLength));
        if (nOffset != m_nKnobOffset)
        {
            // Reverses the mapping in bMeasureKnob: free length 150 and maximum 300 turn offset 75
            // into position 150. The rect moves along at once, without waiting for the next paint.
            const int iMove = nOffset - m_nKnobOffset;
            m_nKnobOffset = nOffset;
            m_rectKnob = m_bHorizontal ? oYRectMoved(m_rectKnob, iMove, 0) : oYRectMoved(m_rectKnob, 0, iMove);
            // No free length leaves nothing to drag (the knob fills the track).
            m_nPosition = m_nFreeLength > 0 ? static_cast<int>(static_cast<long long>(nOffset) * nMaxPosition() /
                                                               m_nFreeLength)
                                            : 0;
            RequestLayout();
        }
        return true;
    }
    case ePointerLeftRelease:
        if (!m_bDragging)
            return false;
        m_bDragging = false;
        ReleasePointer();
        RequestRepaint();
        return true;
    case ePointerWheel:
        // The wheel is left unused during a drag, which would otherwise compete for the position.
        if (m_bDragging)
            return false;
        ScrollBy(oEvent.iDelta);
        return true;
    default:
        return false;
    }
}

YFloatingScrollBar::YFloatingScrollBar(YElement* poParent, const YScrollBar& oSource) : YScrollBar(poParent, oSource)
{
}

EYElementState YFloatingScrollBar::eState()
{
    const EYElementState eBase = YScrollBar::eState();
    // States other than normal from the base class win; hover is worked out only for a normal bar.
    if (eBase != eStateNormal)
        return eBase;
    // A drag counts as being over the bar even when the pointer has left it.
    bool bOver = m_bDragging;
    // The rect is in the parent's coordinates, so the parent converts the pointer.
    if (!bOver && m_poParent && bYRectValid(m_rect))
        bOver = bYRectContains(m_rect, m_poParent->AbsoluteToLocal(oInput().vecPointer));
    if (!bOver)
        return eStateNormal;
    return oInput().poPressed == this ? eStatePressed : eStateHover;
}

bool YFloatingScrollBar::bOnPointer(const SYPointerEvent& oEvent)
{
    // Noted before the base call, which gives up the capture when a drag ends; comparing both
    // moments detects that.
    const bool bHeld = oInput().poCaptured == this;
    const bool bResult = YScrollBar::bOnPointer(oEvent);
    // The owner (a combo box with its dropdown open) keeps the pointer.
    if (bHeld && oInput().poCaptured != this && m_poParent)
        CapturePointer(m_poParent);
    return bResult;
}
