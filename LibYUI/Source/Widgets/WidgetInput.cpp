// How the interactive widgets react to the pointer events the root delivers: buttons and
// toggles (press, release inside or outside, hover), containers (move drags, reported
// right-button drags) and panels (their scroll bars, the wheel, pass-through).

#include "Button.h"
#include "Container.h"
#include "Panel.h"
#include "Runtime/Variable.h"
#include "ScrollBar.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

namespace
{

bool bInside(const YElement& o, const TYElementPoint& p)
{
    const TYElementRect& r = o.oRect();
    return p.x >= 0 && p.y >= 0 && p.x < iYRectWidth(r) && p.y < iYRectHeight(r);
}

// The observers in list order; one that an earlier one took out is skipped.
template <typename F>
void NotifyObservers(YElement& o, F fn)
{
    for (IYElementObserver* po : o.apoObservers())
    {
        const std::vector<IYElementObserver*> apoNow = o.apoObservers();
        if (std::find(apoNow.begin(), apoNow.end(), po) != apoNow.end())
            fn(*po);
    }
}

} // namespace

// ---- Buttons and toggles ----

bool YButton::bOnPointer(const SYPointerEvent& oEvent)
{
    YElement::bOnPointer(oEvent);
    switch (oEvent.eKind)
    {
    case ePointerLeftPress:
        CapturePointer(this);
        m_bPressed = true;
        RequestRepaint();
        return true;
    case ePointerLeftRelease:
    {
        if (!m_bPressed)
            return false;
        // Held: the script may take the button out of the tree.
        const std::shared_ptr<YElement> poHeld = poSelf();
        m_bPressed = false;
        ReleasePointer();
        RequestRepaint();
        if (bInside(*this, oEvent.vecPoint))
            Raise(m_pfnOnClick, m_poOnClick);
        // Observers hear of every release, also one outside the button.
        NotifyObservers(*this, [this](IYElementObserver& o) { o.OnActivated(this); });
        return false;
    }
    case ePointerHoverEnter:
        SetCursor();
        RequestRepaint();
        return false;
    case ePointerHoverExit:
        ResetCursor();
        RequestRepaint();
        return false;
    default:
        return false;
    }
}

bool YToggle::bOnPointer(const SYPointerEvent& oEvent)
{
    if (oEvent.eKind == ePointerLeftPress)
        return YButton::bOnPointer(oEvent);
    YElement::bOnPointer(oEvent);
    if (oEvent.eKind == ePointerHoverEnter || oEvent.eKind == ePointerHoverExit)
    {
        RequestRepaint();
        return false;
    }
    if (oEvent.eKind != ePointerLeftRelease || !m_bPressed)
        return false;
    const std::shared_ptr<YElement> poHeld = poSelf();
    m_bPressed = false;
    ReleasePointer();
    RequestRepaint();
    // A release outside changes nothing and tells nobody.
    if (!bInside(*this, oEvent.vecPoint))
        return false;
    m_bOn = !m_bOn;
    const bool bNowOn = m_bOn;
    Raise(m_pfnOnClick, m_poOnClick);
    if (bNowOn)
        Raise(m_pfnOnTurnOn, m_poOnTurnOn);
    else
        Raise(m_pfnOnTurnOff, m_poOnTurnOff);
    Raise(m_pfnOnToggle, m_poOnToggle);
    if (m_poVariable)
        m_poVariable->SetValue(bNowOn ? QStringLiteral("true") : QStringLiteral("false"), true, 0);
    NotifyObservers(*this, [this](IYElementObserver& o) { o.OnActivated(this); });
    return false;
}

// ---- Containers ----

bool YContainer::bOnPointer(const SYPointerEvent& oEvent)
{
    const TYElementPoint vecPointer = oInput().vecPointer;
    if (m_bDragReporting)
    {
        if (oEvent.eKind == ePointerRightPress)
        {
            m_bRightDown = true;
            m_bRightDragging = false;
            m_ptRightPress = m_ptRightLast = vecPointer;
        }
        else if (oEvent.eKind == ePointerMove && m_bRightDown)
        {
            if (QGuiApplication::mouseButtons() & Qt::RightButton)
            {
                const TYElementPoint d = vecPointer - m_ptRightPress;
                // Within two pixels of the press on both axes it is no drag yet.
                if (m_bRightDragging || std::abs(d.x) >= 3 || std::abs(d.y) >= 3)
                {
                    if (!m_bRightDragging)
                    {
                        m_bRightDragging = true;
                        CapturePointer(this);
                    }
                    const TYElementPoint vecDelta = vecPointer - m_ptRightLast;
                    NotifyObservers(*this, [this, &vecDelta](IYElementObserver& o) { o.OnDragged(this, vecDelta); });
                    m_ptRightLast = vecPointer;
                    return true;
                }
            }
            else
            {
                m_bRightDown = false;
                m_bRightDragging = false;
            }
        }
        else if (oEvent.eKind == ePointerRightRelease && m_bRightDown)
        {
            const bool bWasDragging = m_bRightDragging;
            m_bRightDown = false;
            m_bRightDragging = false;
            if (bWasDragging)
            {
                ReleasePointer();
                return true;
            }
        }
    }

    // A press on an unmovable container drags the movable container it lies in.
    YContainer* poTarget = this;
    if (!m_bMovable && this != m_poRoot && m_poRoot)
        if (YContainer* po = poMovableAncestor())
            poTarget = po;
    if (oEvent.eKind == ePointerLeftPress && poTarget->m_bMovable)
    {
        poTarget->m_bMoving = true;
        CapturePointer(this);
        poTarget->m_ptOriginAtPress = poTarget->m_rect.vecMin;
        poTarget->m_ptPressPointer = vecPointer;
        return true;
    }
    if (oEvent.eKind == ePointerMove && poTarget->m_bMoving)
    {
        // The observers place the container (its own mover among them).
        const TYElementPoint vecTopLeft = poTarget->m_ptOriginAtPress + vecPointer - poTarget->m_ptPressPointer;
        NotifyObservers(*poTarget, [this, &vecTopLeft](IYElementObserver& o) { o.OnMoved(this, vecTopLeft); });
        return true;
    }
    if (oEvent.eKind == ePointerLeftRelease && poTarget->m_bMovable)
    {
        poTarget->m_bMoving = false;
        ReleasePointer();
        NotifyObservers(*poTarget, [this](IYElementObserver& o) { o.OnActivated(this); });
        return true;
    }
    if (oEvent.eKind == ePointerRightRelease && !m_apoObservers.empty())
    {
        NotifyObservers(*this, [this](IYElementObserver& o) { o.OnSecondaryActivated(this); });
        return true;
    }
    return false;
}

// ---- Panels ----

bool YPanel::bOnPointer(const SYPointerEvent& oEvent)
{
    YElement::bOnPointer(oEvent);
    YContainer::bOnPointer(oEvent);
    const std::shared_ptr<YScrollBar> poBarH = m_poScrollBarH.lock();
    const std::shared_ptr<YScrollBar> poBarV = m_poScrollBarV.lock();
    if (oEvent.eKind == ePointerHoverEnter || oEvent.eKind == ePointerHoverEnterChild)
    {
        auto fnShow = [this](YScrollBar& oBar, int nPage, int nContent)
        {
            UpdateScrollBar(oBar, nPage, nContent);
            if (nContent > nPage && oBar.fOpacity() <= 0.001f)
                oBar.StartFade(false, 0.3f);
        };
        if (poBarH)
            fnShow(*poBarH, iYRectWidth(m_rect), m_nContentWidth);
        if (poBarV)
            fnShow(*poBarV, iYRectHeight(m_rect), m_nContentHeight);
    }
    else if (oEvent.eKind == ePointerHoverExit || oEvent.eKind == ePointerHoverExitChild)
    {
        // The bars stay while the pointer is still over the panel or over one of its bars
        // (the panel hears its own exit when the pointer moves onto a bar inside it).
        const YElement* poNow = oInput().poCaptured ? oInput().poCaptured : oInput().poHovered;
        const bool bStillOver = bSubtreeHolds(this, poNow) || (poBarH && bSubtreeHolds(poBarH.get(), poNow)) ||
                                (poBarV && bSubtreeHolds(poBarV.get(), poNow));
        if (!bStillOver)
        {
            if (poBarH)
                poBarH->StartFade(true, 0.3f);
            if (poBarV)
                poBarV->StartFade(true, 0.3f);
        }
    }
    else if (oEvent.eKind == ePointerWheel)
    {
        // A turn the panel cannot scroll (no vertical bar, or the bar at its end) goes on to
        // what lies beneath: an enclosing panel scrolls instead.
        if (!poBarV)
            return false;
        const int nBefore = poBarV->m_nPosition;
        poBarV->ScrollBy(oEvent.iDelta);
        return poBarV->m_nPosition != nBefore;
    }
    return bOpaqueToPointer();
}
