// States, visibility hooks, styles, and how pointer and key events travel through the tree.

#include "Element.h"

#include "Runtime/Script.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace
{

// The hit area of a child in its parent's coordinates: its active area, or its rect when
// that is not valid or the child is "full".
bool bHits(const YElement& oChild, const TYElementPoint& p)
{
    // A child that fails here drops out of hit testing together with everything below it, since
    // the callers descend only into children that were hit.
    if (!bYRectValid(oChild.oRect()) || oChild.fOpacity() <= 0.001f)
        return false;
    const TYElementRect& rectActive = oChild.oActiveArea();
    const bool bUseRect = oChild.bFullActiveArea() || !bYRectValid(rectActive);
    return bYRectContains(bUseRect ? oChild.oRect() : rectActive, p);
}

// The element's owning pointer, which keeps it alive while handlers run (they may remove
// it from the tree); none for the root, which the tree does not own.
std::shared_ptr<YElement> poKeepAlive(YElement* po)
{
    return po ? po->poSelf() : nullptr;
}

} // namespace

// The first condition that applies decides: disabled, then feedback, then focus, then pointer. A
// focused element thus reports focus even while it is pressed.
EYElementState YElement::eState()
{
    if (!bInputEnabled())
        return eStateDisabled;
    // Feedback values 1 to 3 map to the states 6 to 8; "warning", stored as 2, gives state 7.
    if (m_iFeedback != eFeedbackNone)
        return static_cast<EYElementState>(m_iFeedback + 5);
    if (oInput().poFocused == this)
        return eStateFocused;
    // While an element holds the capture, the hovered one is ignored, so only the capturing
    // element can show hover or pressed.
    const YElement* poHolder = oInput().poCaptured ? oInput().poCaptured : oInput().poHovered;
    if (poHolder == this)
        return oInput().poPressed == this ? eStatePressed : eStateHover;
    return eStateNormal;
}

// Stores the opacity and, when bAbsVisible() changes with it, runs the show or hide hook followed
// by its script. UpdateAnimations calls this for each fade step, but the hooks run only at the
// step that crosses the threshold.
void YElement::SetOpacity(float fOpacity)
{
    if (std::fabs(m_fOpacity - fOpacity) < 0.000001f)
        return;
    // Must be read before m_fOpacity is overwritten, as it is compared with the state after the
    // change.
    const bool bWas = m_fOpacity > 0.001f && bAbsVisible();
    const float fOld = m_fOpacity;
    m_fOpacity = fOpacity;
    // Crossing the threshold asks for a layout even if bAbsVisible() is false before and after;
    // the repaint and the hooks are skipped in that case.
    if ((fOld > 0.001f) != (fOpacity > 0.001f))
        RequestLayout();
    const bool bNow = bAbsVisible();
    if (!bWas && !bNow)
        return;
    RequestRepaint();
    if (bNow == bWas)
        return;
    if (bNow)
    {
        OnShown();
        // The local copy keeps the script alive while it runs, even if it replaces the element's
        // own pointer.
        if (std::shared_ptr<YScript> poScript = m_poOnShow)
            RunScript(*poScript, this, nullptr);
    }
    else
    {
        RequestLayout();
        OnHidden();
        if (std::shared_ptr<YScript> poScript = m_poOnHide)
            RunScript(*poScript, this, nullptr);
    }
}

// Works on a copy, so the style given here is not written to m_oStoredAttributes by this method;
// an empty strStyle applies the stored attributes unchanged.
void YElement::SetStyle(const QString& strStyle)
{
    QXmlStreamAttributes oAttributes = m_oStoredAttributes;
    if (!strStyle.isEmpty())
    {
        // The old style goes before the new one is appended, or a lookup that takes the first
        // match would still find the old one.
        for (int i = 0; i < oAttributes.size(); ++i)
            if (oAttributes[i].qualifiedName().compare(QLatin1String("style"), Qt::CaseInsensitive) == 0)
            {
                oAttributes.remove(i);
                break;
            }
        oAttributes.append(QStringLiteral("style"), strStyle);
    }
    ApplyStyle(oAttributes);
    ParseCommonAttributes(oAttributes);
    RequestLayout();
}

// Unlike SetStyle, this writes the changed list back, so a later SetStyle starts from it. The name
// must match in exact case; a name not yet present is simply added.
void YElement::SetLayoutAttribute(const QString& strName, const QString& strValue)
{
    QXmlStreamAttributes oAttributes = m_oStoredAttributes;
    for (int i = 0; i < oAttributes.size(); ++i)
        if (oAttributes[i].qualifiedName() == strName)
        {
            oAttributes.remove(i);
            break;
        }
    oAttributes.append(strName, strValue);
    m_oStoredAttributes = oAttributes;
    ParseCommonAttributes(oAttributes);
    RequestLayout();
}

bool YElement::bHasObserver(const IYElementObserver* poObserver) const
{
    return std::find(m_apoObservers.begin(), m_apoObservers.end(), poObserver) != m_apoObservers.end();
}

// Passes hover enter, hover exit and wheel events to the observers and returns false for all
// kinds, so observers cannot consume an event here.
bool YElement::bOnPointer(const SYPointerEvent& oEvent)
{
    if (oEvent.eKind != ePointerHoverEnter && oEvent.eKind != ePointerHoverExit &&
        oEvent.eKind != ePointerWheel)
        return false;
    // The loop walks a copy of the list: an observer added by a handler is first called at the
    // next event.
    for (IYElementObserver* poObserver : apoObservers())
    {
        // An observer that an earlier one removed (a hover script that re-parses the
        // attributes) is not called.
        if (!bHasObserver(poObserver))
            continue;
        if (oEvent.eKind == ePointerHoverEnter)
            poObserver->OnHoverEnter(this);
        else if (oEvent.eKind == ePointerHoverExit)
            poObserver->OnHoverExit(this);
        else
            poObserver->OnWheel(this, oEvent.iDelta);
    }
    if (oEvent.eKind != ePointerWheel)
        RequestRepaint();
    return false;
}

// Takes the point in the parent's coordinates and returns true once an element has consumed the
// event. Children under the point are asked before the element itself; a disabled element is
// passed over with its whole subtree.
bool YElement::bDispatchPointerEvent(int iCode, const TYElementPoint& vecPoint, int iDelta,
                                     Qt::KeyboardModifiers eModifiers)
{
    if (!m_bEnabled)
        return false;
    // With the rect's corner at (10, 20), the parent's point (15, 50) becomes (5, 30), which is
    // what children and handlers receive.
    const TYElementPoint p = bYRectValid(m_rect) ? vecPoint - m_rect.vecMin : vecPoint;
    // Only codes ordered before ePointerHoverEnter descend to children; the others go to this
    // element alone. The order of the enumerators matters here.
    if (iCode < ePointerHoverEnter)
    {
        // The copy owns the children, so handlers may change the list during the loop.
        const std::vector<std::shared_ptr<YElement>> apoChildren = m_apoChildren;
        // PaintTree paints the children first to last, so the last lies on top and is asked first.
        for (auto it = apoChildren.rbegin(); it != apoChildren.rend(); ++it)
            if (bHits(**it, p) && (*it)->bDispatchPointerEvent(iCode, p, iDelta, eModifiers))
                return true;
        // Recursion gets here first for the deepest, topmost enabled element, and its ancestors
        // then find the entry taken. A new target is recorded only if poHovered was cleared before
        // the dispatch.
        if (!oInput().poHovered)
            oInput().poHovered = this;
        if (iCode == ePointerLocate)
            return false;
    }
    return bOnPointerEvent(iCode, p, iDelta, eModifiers);
}

// Only the topmost child under the point is followed; siblings beneath it are not asked. If its
// branch has no tooltip, the nearest ancestor with one answers. Enabled or not plays no part, so
// disabled elements show tooltips too.
YElement* YElement::poTooltipElementAt(const TYElementPoint& vecPoint)
{
    const TYElementPoint p = bYRectValid(m_rect) ? vecPoint - m_rect.vecMin : vecPoint;
    YElement* poSelfIfTip = m_strTooltip.isEmpty() ? nullptr : this;
    for (auto it = m_apoChildren.rbegin(); it != m_apoChildren.rend(); ++it)
        if (bHits(**it, p))
        {
            YElement* po = (*it)->poTooltipElementAt(p);
            return po ? po : poSelfIfTip;
        }
    return poSelfIfTip;
}

void YElement::CapturePointer(YElement* poElement)
{
    SYInputState& o = poElement->oInput();
    if (poElement == o.poCaptured)
        return;
    YElement* poPrevious = o.poHovered;
    o.poCaptured = poElement;
    // When the pointer was already over the capturing element, nothing changes for the hover
    // handlers.
    if (poElement != poPrevious)
        poElement->NotifyHoverTransition(poPrevious);
}

void YElement::ReleasePointer()
{
    SYInputState& o = oInput();
    YElement* poPrevious = o.poCaptured;
    if (!poPrevious)
        return;
    // Cleared before the notification, because NotifyHoverTransition takes a captured element as
    // the new hover holder.
    o.poCaptured = nullptr;
    if (poPrevious != o.poHovered)
        NotifyHoverTransition(poPrevious);
}

// Tells the elements between the old and the new holder about the change, exits first. If A1 in A
// is left for B, and A and B share the root as common ancestor, A1 gets the exit, A the exit-child
// and B the enter; the root gets nothing.
void YElement::NotifyHoverTransition(YElement* poPrevious)
{
    // Hover scripts may remove elements, this one too: the tree's state is held.
    const std::shared_ptr<SYInputState> pxInput = m_pxInput;
    YElement* poNew = pxInput->poCaptured ? pxInput->poCaptured : pxInput->poHovered;
    YElement* poCommon = poCommonAncestor(poPrevious, poNew);
    // Both chains are taken before any handler runs, and held: a hover script may remove
    // elements of either.
    std::vector<std::pair<YElement*, int>> aSteps;
    if (poPrevious)
    {
        aSteps.emplace_back(poPrevious, ePointerHoverExit);
        for (YElement* po = poPrevious->m_poParent; po && po != poCommon; po = po->m_poParent)
            aSteps.emplace_back(po, ePointerHoverExitChild);
    }
    if (poNew)
    {
        aSteps.emplace_back(poNew, ePointerHoverEnter);
        for (YElement* po = poNew->m_poParent; po && po != poCommon; po = po->m_poParent)
            aSteps.emplace_back(po, ePointerHoverEnterChild);
    }
    std::vector<std::shared_ptr<YElement>> apoHeld;
    for (const auto& oStep : aSteps)
        apoHeld.push_back(poKeepAlive(oStep.first));
    for (size_t i = 0; i < aSteps.size(); ++i)
    {
        YElement* po = aSteps[i].first;
        const TYElementPoint& p = pxInput->vecPointer;
        // bDispatchPointerEvent expects the parent's coordinates, so the absolute pointer position
        // is converted by the parent; the root takes it as it is.
        const TYElementPoint vecLocal = po->m_poParent ? po->m_poParent->AbsoluteToLocal(p) : p;
        po->bDispatchPointerEvent(aSteps[i].second, vecLocal, 0, Qt::NoModifier);
    }
}

// A focused element receives the key alone, and its answer is final. Without focus the children
// are asked in list order before the element itself, and a disabled element blocks its subtree.
bool YElement::bDispatchKeyEvent(bool bPressed, int iKey, Qt::KeyboardModifiers eModifiers, const QString& strText)
{
    if (oInput().poFocused)
        return oInput().poFocused->bOnKeyEvent(bPressed, iKey, eModifiers, strText);
    if (!m_bEnabled)
        return false;
    const std::vector<std::shared_ptr<YElement>> apoChildren = m_apoChildren;
    for (const std::shared_ptr<YElement>& poChild : apoChildren)
        if (poChild->bDispatchKeyEvent(bPressed, iKey, eModifiers, strText))
            return true;
    return bOnKeyEvent(bPressed, iKey, eModifiers, strText);
}

void YElement::SetCursor()
{
    // The cast goes from the element to the widget that the same object may also be; if the root
    // is no widget, the cursor stays as it is.
    if (QWidget* poWidget = dynamic_cast<QWidget*>(m_poRoot ? m_poRoot : this))
        poWidget->setCursor(Qt::PointingHandCursor);
}

void YElement::ResetCursor()
{
    if (QWidget* poWidget = dynamic_cast<QWidget*>(m_poRoot ? m_poRoot : this))
        poWidget->setCursor(Qt::ArrowCursor);
}
