// The layout pass: outer rectangles from margins, the current position, natural sizes and the
// move animation; named positions and the moves between them.

#include "Element.h"

#include "ElementPosition.h"
#include "UIWarning.h"

#include <cmath>

namespace
{

// The four values are left, top, right and bottom. Margins of 5, 0, 5, 0 turn the x edges 0 and
// 100 into 5 and 95.
TYElementRect oShrunk(const TYElementRect& r, const int ai[4])
{
    return oYRect(r.vecMin.x + ai[0], r.vecMin.y + ai[1], r.vecMax.x - ai[2], r.vecMax.y - ai[3]);
}

// The exact inverse of oShrunk for the same values; Layout relies on this to get the inner rect
// back.
TYElementRect oGrown(const TYElementRect& r, const int ai[4])
{
    return oYRect(r.vecMin.x - ai[0], r.vecMin.y - ai[1], r.vecMax.x + ai[2], r.vecMax.y + ai[3]);
}

// Rounds to the nearest integer with halves going up, also below zero: 10 to 15 at 0.5 gives 13,
// and 0 to -5 gives -2.
int iBlend(int iStart, int iTarget, float fProgress)
{
    return static_cast<int>(std::floor(double(iStart) + double(iTarget - iStart) * double(fProgress) + 0.5));
}

} // namespace

// Returns the outer rect, margins included: the available space is shrunk by the margins, the
// position is resolved inside it, a running move is blended in, and the margins are added again.
TYElementRect YElement::oComputeRect(const TYElementRect& rectAvailable)
{
    const TYElementRect r = oShrunk(rectAvailable, m_aiMargins);
    const int iNaturalH = iNaturalHeight(r);
    const int iNaturalW = iNaturalWidth();
    TYElementRect t = m_poCurrentPosition ? m_poCurrentPosition->oResolve(r, iNaturalW, iNaturalH)
                                          : CPosition().oResolve(r, iNaturalW, iNaturalH);
    // The target is resolved anew in each pass and only the start is fixed, so a move ends at the
    // right place even if the parent changes size meanwhile. An element without a valid start rect
    // goes straight to its target.
    if (m_fMoveProgress < 1.0f && bYRectValid(m_rectMoveStart))
    {
        const float p = m_fnEasing ? m_fnEasing(m_fMoveProgress) : m_fMoveProgress;
        t = oYRect(iBlend(m_rectMoveStart.vecMin.x, t.vecMin.x, p), iBlend(m_rectMoveStart.vecMin.y, t.vecMin.y, p),
                   iBlend(m_rectMoveStart.vecMax.x, t.vecMax.x, p), iBlend(m_rectMoveStart.vecMax.y, t.vecMax.y, p));
    }
    return oGrown(t, m_aiMargins);
}

void YElement::Layout(const TYElementRect& rectAvailable)
{
    m_rectLayout = rectAvailable;
    const TYElementRect rectNew = oShrunk(oComputeRect(rectAvailable), m_aiMargins);
    const bool bChanged = rectNew != m_rect;
    m_rect = rectNew;
    if (bYRectValid(m_rect))
    {
        // Children are laid out relative to this element's corner, so the content starts at the
        // padding and not at m_rect.vecMin. A width of 200 with 10 left and right gives the edges
        // 10 and 190.
        const TYElementRect rectContent = oYRect(m_aiPadding[0], m_aiPadding[1], iYRectWidth(m_rect) - m_aiPadding[2],
                                                 iYRectHeight(m_rect) - m_aiPadding[3]);
        const std::vector<std::shared_ptr<YElement>> apoChildren = m_apoChildren;
        for (const std::shared_ptr<YElement>& poChild : apoChildren)
            poChild->Layout(rectContent);
    }
    // Called in each pass, changed or not, and after the children have their new rects.
    OnRectChanged(bChanged);
}

// Makes a named position current, at once or over fSeconds. An unknown name gives a warning and
// leaves the position and any running move untouched.
void YElement::MoveToPosition(const QString& strName, float fSeconds, int iEasing)
{
    const auto it = m_mapPositions.find(strName);
    if (it == m_mapPositions.end())
    {
        YSetUIWarning(QStringLiteral("UI: Named position not found: ") + strName);
        return;
    }
    // The start is the rect shown now, so a move begun during another one continues from where the
    // element stands.
    m_rectMoveStart = m_rect;
    m_poCurrentPosition = it->second;
    // Also catches zero and negative times, which keeps the division below meaningful.
    if (fSeconds < 0.001f)
    {
        m_fMoveProgress = 1.0f;
        RequestLayout();
        return;
    }
    // UpdateAnimations drives the move from here and requests the layouts. The speed is the
    // fraction covered per second: 0.5 seconds give 2.0.
    m_fMoveProgress = 0.0f;
    m_fMoveSpeed = 1.0f / fSeconds;
    // A negative easing is raised to 0 first, since the cast to unsigned would turn it into a huge
    // number.
    m_fnEasing = fnYEasing(static_cast<unsigned>(std::max(0, iEasing)));
}

void YElement::SetPositionRect(const TYElementPoint& vecTopLeft, const QString& strWidth, const QString& strHeight)
{
    QXmlStreamAttributes oAttributes;
    oAttributes.append(QStringLiteral("left"), QString::number(vecTopLeft.x));
    oAttributes.append(QStringLiteral("top"), QString::number(vecTopLeft.y));
    oAttributes.append(QStringLiteral("width"), strWidth);
    oAttributes.append(QStringLiteral("height"), strHeight);
    // The position is built from attributes as if read from XML and becomes current without a
    // place in m_mapPositions.
    m_poCurrentPosition = CPosition::poFromXml(oAttributes);
    RequestLayout();
}

// Keeps the present size; an element without a valid rect gets width and height 0.
void YElement::MoveTo(const TYElementPoint& vecTopLeft)
{
    const bool bValid = bYRectValid(m_rect);
    SetPositionRect(vecTopLeft, QString::number(bValid ? iYRectWidth(m_rect) : 0),
                    QString::number(bValid ? iYRectHeight(m_rect) : 0));
}

void YElement::AddNamedPosition(const std::shared_ptr<CPosition>& poPosition)
{
    // A later position of the same name replaces the earlier one in the map; an element already
    // using the old one keeps it.
    if (poPosition)
        m_mapPositions[poPosition->strName()] = poPosition;
}

// Only switches the position: it neither animates nor requests a layout, and it ignores unknown
// names without a warning.
void YElement::UseNamedPosition(const QString& strName)
{
    const auto it = m_mapPositions.find(strName);
    if (it != m_mapPositions.end())
        m_poCurrentPosition = it->second;
}

namespace
{

bool bHasRule(const std::shared_ptr<YElement::CPosition>& poPosition, int iKind)
{
    if (!poPosition)
        return false;
    const auto it = poPosition->mapRules().find(iKind);
    // A kind counts as set only if its entry holds a rule; an empty pointer in the map is the same
    // as no entry.
    return it != poPosition->mapRules().end() && it->second;
}

} // namespace

bool YElement::bHasLeft() const
{
    return bHasRule(m_poCurrentPosition, CAnchor::eLeft);
}

bool YElement::bHasTop() const
{
    return bHasRule(m_poCurrentPosition, CAnchor::eTop);
}

bool YElement::bHasRight() const
{
    return bHasRule(m_poCurrentPosition, CAnchor::eRight);
}

bool YElement::bHasBottom() const
{
    return bHasRule(m_poCurrentPosition, CAnchor::eBottom);
}

bool YElement::bHasCenterH() const
{
    return bHasRule(m_poCurrentPosition, CAnchor::eCenterH);
}

bool YElement::bHasCenterV() const
{
    return bHasRule(m_poCurrentPosition, CAnchor::eCenterV);
}

// The width is fixed by a width rule or by two horizontal anchors: left and right, or the centre
// with either edge. The centre alone or one edge alone leaves it open.
bool YElement::bFixedWidth() const
{
    if (bHasRule(m_poCurrentPosition, CAnchor::eWidth))
        return true;
    return bHasCenterH() ? bHasLeft() || bHasRight() : bHasLeft() && bHasRight();
}

bool YElement::bFixedHeight() const
{
    if (bHasRule(m_poCurrentPosition, CAnchor::eHeight))
        return true;
    return bHasCenterV() ? bHasTop() || bHasBottom() : bHasTop() && bHasBottom();
}

void YElement::ShiftRect(int iDx, int iDy)
{
    // A rect never laid out stays so: its unset edges moved would overflow (and could pass
    // for a rect one pixel wide).
    if (bYRectValid(m_rect))
        m_rect = oYRectMoved(m_rect, iDx, iDy);
    // The active area moves along because hit testing compares it with the same parent coordinates
    // as the rect.
    if (bYRectValid(m_rectActiveArea))
        m_rectActiveArea = oYRectMoved(m_rectActiveArea, iDx, iDy);
}
