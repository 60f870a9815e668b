// Qt's pointer and key input entering the element tree: positions in UI units, the choice of
// the receiving element (capture, hover, press), the keyboard focus with its Tab cycling,
// hotkeys, and the hover tooltip.

#include "RootElement.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace
{

// Pointer codes of a button's press, release and double click; none for other buttons.
bool bButtonCodes(Qt::MouseButton eButton, int& iPress, int& iRelease, int& iDouble)
{
    switch (eButton)
    {
    case Qt::LeftButton:
        iPress = ePointerLeftPress, iRelease = ePointerLeftRelease, iDouble = ePointerLeftDoubleClick;
        return true;
    case Qt::RightButton:
        iPress = ePointerRightPress, iRelease = ePointerRightRelease, iDouble = ePointerRightDoubleClick;
        return true;
    case Qt::MiddleButton:
        iPress = ePointerMiddlePress, iRelease = ePointerMiddleRelease, iDouble = ePointerMiddleDoubleClick;
        return true;
    // The three codes stay untouched, and the mouse handlers drop the event.
    default:
        return false;
    }
}

} // namespace

// Uses the same factor as the projection in resizeGL, so a position hits what is drawn there: at
// ratio 2 and scale 1.5, logical 300 becomes 400 units.
TYElementPoint YRootElement::vecToUI(double dX, double dY) const
{
    const double dFactor = double(m_fDevicePixelRatio) / double(m_fUIScale);
    return TYElementPoint(static_cast<int>(std::floor(dX * dFactor + 0.5)),
                          static_cast<int>(std::floor(dY * dFactor + 0.5)));
}

void YRootElement::HideTooltip()
{
    m_oTooltipTimer.stop();
    // With no candidate, the next move over the same element counts as a change and starts the
    // waiting time again.
    m_poTooltipCandidate = nullptr;
    if (m_oTooltip.m_bShown)
    {
        m_oTooltip.m_bShown = false;
        RequestRepaint();
    }
}

void YRootElement::DeliverPointerEvent(int iCode, const TYElementPoint& vecRoot, int iDelta,
                                       Qt::KeyboardModifiers eModifiers)
{
    if (YElement* poCaptured = oInput().poCaptured)
    {
        // Held while it handles the event: its handler may take it out of the tree.
        const std::shared_ptr<YElement> poHeld = poCaptured->poSelf();
        // An element takes positions in its parent's frame; one without a parent gets root
        // coordinates unchanged.
        YElement* poParent = poCaptured->poParent();
        const TYElementPoint vecLocal = poParent ? poParent->AbsoluteToLocal(vecRoot) : vecRoot;
        poCaptured->bDispatchPointerEvent(iCode, vecLocal, iDelta, eModifiers);
        return;
    }
    bDispatchPointerEvent(iCode, vecRoot, iDelta, eModifiers);
}

void YRootElement::mousePressEvent(QMouseEvent* poEvent)
{
    HideTooltip();
    int iPress = 0, iRelease = 0, iDouble = 0;
    if (!bButtonCodes(poEvent->button(), iPress, iRelease, iDouble))
        return;
    // A press elsewhere takes the focus from the focused element, when it lets go.
    YElement* poHolder = oInput().poCaptured ? oInput().poCaptured : oInput().poHovered;
    // Done before the press is delivered, so that a focus set by the press handler is not cleared
    // again. An element whose bOnFocusLost returns false keeps the focus.
    if (oInput().poFocused && oInput().poFocused != poHolder && oInput().poFocused->bOnFocusLost())
    {
        oInput().poFocused = nullptr;
        RequestRepaint();
    }
    DeliverPointerEvent(iPress, vecToUI(poEvent->localPos().x(), poEvent->localPos().y()), 0, poEvent->modifiers());
    // Read after delivery, so it records the element hovered once the handlers have run.
    if (iPress == ePointerLeftPress)
        oInput().poPressed = oInput().poHovered;
}

void YRootElement::mouseReleaseEvent(QMouseEvent* poEvent)
{
    int iPress = 0, iRelease = 0, iDouble = 0;
    if (!bButtonCodes(poEvent->button(), iPress, iRelease, iDouble))
        return;
    // Cleared before delivery: handlers of the release already find no pressed element.
    if (iRelease == ePointerLeftRelease)
        oInput().poPressed = nullptr;
    DeliverPointerEvent(iRelease, vecToUI(poEvent->localPos().x(), poEvent->localPos().y()), 0,
                        poEvent->modifiers());
}

// Qt sends this event in place of the second press of a double click. Unlike a press, it neither
// takes the focus away nor sets poPressed here.
void YRootElement::mouseDoubleClickEvent(QMouseEvent* poEvent)
{
    HideTooltip();
    int iPress = 0, iRelease = 0, iDouble = 0;
    if (!bButtonCodes(poEvent->button(), iPress, iRelease, iDouble))
        return;
    DeliverPointerEvent(iDouble, vecToUI(poEvent->localPos().x(), poEvent->localPos().y()), 0, poEvent->modifiers());
}

void YRootElement::wheelEvent(QWheelEvent* poEvent)
{
    HideTooltip();
    const QPointF oPosition = poEvent->position();
    // The position is cut to whole logical pixels before scaling: with a factor of 4/3, 10.7
    // becomes 10 and then 13, not 14. The delta is Qt's vertical angle in eighths of a degree,
    // usually 120 per wheel notch.
    DeliverPointerEvent(ePointerWheel, vecToUI(std::trunc(oPosition.x()), std::trunc(oPosition.y())),
                        poEvent->angleDelta().y(), poEvent->modifiers());
}

void YRootElement::mouseMoveEvent(QMouseEvent* poEvent)
{
    const TYElementPoint vecPosition = vecToUI(poEvent->localPos().x(), poEvent->localPos().y());
    // Stored before any dispatch, and kept for OnTooltipTimer, which has no event to take a
    // position from.
    oInput().vecPointer = vecPosition;
    if (oInput().poCaptured)
    {
        DeliverPointerEvent(ePointerMove, vecPosition, 0, poEvent->modifiers());
        oInput().poHovered = nullptr;
        // The captured element alone received the move, so a separate pass from the root looks for
        // what lies under the pointer.
        bDispatchPointerEvent(ePointerLocate, vecPosition, 0, Qt::NoModifier);
        HideTooltip();
        return;
    }
    // Also when nothing is hovered (the hovered element was removed): the move finds the new
    // one, and the hover transition starts from none.
    YElement* poOld = oInput().poHovered;
    oInput().poHovered = nullptr;
    bDispatchPointerEvent(ePointerMove, vecPosition, 0, poEvent->modifiers());
    if (oInput().poHovered != poOld)
        NotifyHoverTransition(poOld);

    YElement* poTip = poTooltipElementAt(vecPosition);
    // A new candidate hides the old tooltip and starts the wait; no candidate stops it. For the
    // same candidate, each move restarts the timer while the tooltip is hidden, so it appears only
    // once the pointer rests. One already shown stays.
    if (poTip != m_poTooltipCandidate)
    {
        m_poTooltipCandidate = poTip;
        if (m_oTooltip.m_bShown)
        {
            m_oTooltip.m_bShown = false;
            RequestRepaint();
        }
        if (poTip)
            m_oTooltipTimer.start();
        else
            m_oTooltipTimer.stop();
    }
    else if (poTip && !m_oTooltip.m_bShown)
        m_oTooltipTimer.start();
}

void YRootElement::leaveEvent(QEvent* /*poEvent*/)
{
    // Otherwise a running timer could still show a tooltip, since vecPointer keeps the last
    // position inside the widget.
    HideTooltip();
}

void YRootElement::OnTooltipTimer()
{
    // Looked up again because the tree may have changed during the wait. The candidate is only
    // compared, not dereferenced; on a mismatch nothing is shown.
    YElement* poTip = poTooltipElementAt(oInput().vecPointer);
    if (!poTip || poTip != m_poTooltipCandidate)
        return;
    m_oTooltip.m_strText = poTip->strTooltip();
    const TYElementRect& rect = poTip->oRect();
    // The element's own box, starting at its origin, in root coordinates. paintGL places the panel
    // by this copy and does not ask the element again.
    m_rectTooltipAnchor = poTip->LocalToAbsoluteRect(oYRect(0, 0, iYRectWidth(rect), iYRectHeight(rect)));
    m_oTooltip.m_bShown = true;
    RequestRepaint();
}

// Needs a focused element; keyPressEvent checks for one. Returns false only if that element has no
// parent or is not among its parent's children, and the key then takes the ordinary path.
bool YRootElement::bCycleFocus(bool bBackwards)
{
    YElement* poFocused = oInput().poFocused;
    YElement* poParent = poFocused->poParent();
    if (!poParent)
        return false;
    // A copy of the list, whose shared pointers keep the siblings alive while the focus handlers
    // run, even if those change the tree.
    const std::vector<std::shared_ptr<YElement>> apoSiblings = poParent->apoChildren();
    const auto it = std::find_if(apoSiblings.begin(), apoSiblings.end(),
                                 [poFocused](const std::shared_ptr<YElement>& po) { return po.get() == poFocused; });
    if (it == apoSiblings.end())
        return false;
    const int n = int(apoSiblings.size());
    const int iStart = int(it - apoSiblings.begin());
    YElement* poNext = poFocused;
    for (int i = 1; i < n; ++i)
    {
        // Wraps round at both ends. The added n is needed because C++ keeps the sign in a
        // remainder: with 4 siblings, one step back from index 0 gives -1, then 3.
        const int iIndex = ((iStart + (bBackwards ? -i : i)) % n + n) % n;
        if (apoSiblings[size_t(iIndex)]->bAcceptsFocus())
        {
            poNext = apoSiblings[size_t(iIndex)].get();
            break;
        }
    }
    // Tab is used up whether or not the focus moves.
    if (poNext == poFocused || !poFocused->bOnFocusLost())
        return true;
    oInput().poFocused = poNext;
    // An element that refuses the focus leaves nobody focused; the previous one has already let go
    // and does not get it back.
    if (!poNext->bOnFocusGained())
        oInput().poFocused = nullptr;
    RequestRepaint();
    return true;
}

// The key is offered in a fixed order: Tab cycling, the focused element, the hotkeys, and then the
// tree if nothing has the focus. A focused element can thus use up a key that is also a hotkey.
void YRootElement::keyPressEvent(QKeyEvent* poEvent)
{
    const int iKey = poEvent->key();
    const Qt::KeyboardModifiers eModifiers = poEvent->modifiers();
    if (oInput().poFocused)
    {
        // Shift+Tab arrives as the back-tab key on most keyboards.
        const bool bTab = iKey == Qt::Key_Tab && (eModifiers == Qt::NoModifier || eModifiers == Qt::ShiftModifier);
        const bool bBacktab = iKey == Qt::Key_Backtab && eModifiers == Qt::ShiftModifier;
        if ((bTab || bBacktab) && bCycleFocus(bBacktab || eModifiers == Qt::ShiftModifier))
            return;
        if (oInput().poFocused &&
            oInput().poFocused->bDispatchKeyEvent(true, iKey, eModifiers, poEvent->text()))
            return;
    }
    if (m_oHotkeys.bHandleKey(true, poEvent->isAutoRepeat(), iKey, eModifiers, *this))
        return;
    // A focused element was asked already; delivery from the root would only ask it again.
    if (!oInput().poFocused)
        bDispatchKeyEvent(true, iKey, eModifiers, poEvent->text());
}

// Same order as for a press, without Tab cycling. After a Tab that moved the focus, the release
// therefore goes to the newly focused element.
void YRootElement::keyReleaseEvent(QKeyEvent* poEvent)
{
    const int iKey = poEvent->key();
    const Qt::KeyboardModifiers eModifiers = poEvent->modifiers();
    if (oInput().poFocused && oInput().poFocused->bDispatchKeyEvent(false, iKey, eModifiers, poEvent->text()))
        return;
    if (m_oHotkeys.bHandleKey(false, poEvent->isAutoRepeat(), iKey, eModifiers, *this))
        return;
    if (!oInput().poFocused)
        bDispatchKeyEvent(false, iKey, eModifiers, poEvent->text());
}
