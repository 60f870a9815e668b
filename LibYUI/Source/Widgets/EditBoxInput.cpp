// What the edit box does with the keys, the pointer and the focus: caret and selection, the
// clipboard keys, step buttons and the value drag, and when the bound variable is written.

#include "EditBox.h"

#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"

#include <QRegularExpression>

#include <algorithm>

namespace
{

// Drops modifier flags such as the keypad's. bKeyHandled compares the result for equality with a
// single modifier, so an extra flag would make Ctrl+Insert from the numeric keypad miss the copy.
Qt::KeyboardModifiers eEditModifiers(Qt::KeyboardModifiers e)
{
    return e & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

// Runs on the whole text as it would be after the keystroke, not on the typed character alone.
// Each part of the pattern is optional, so unfinished input like "-", "1." or "2e-" passes, while
// "1.2.3" and "12-" do not.
bool YEditBox::bNumericInputAllowed(const QString& strText) const
{
    // Digits, one sign, one decimal point and an exponent: a number still being typed.
    static const QRegularExpression s_oPartial(QStringLiteral("^[+-]?[0-9]*\\.?[0-9]*([eE][+-]?[0-9]*)?$"));
    return s_oPartial.match(strText).hasMatch();
}

double YEditBox::dClampedToRange(double dValue) const
{
    // std::clamp needs its low bound not above its high one, so the two limits are sorted first.
    // With a minimum of 10 and a maximum of 0, a value of 12 still becomes 10.
    return std::clamp(dValue, std::min(m_dMin, m_dMax), std::max(m_dMin, m_dMax));
}

// Takes one step from the committed number in the direction that the caller has left in
// m_nStepDirection, 1 or -1. With a step of 1 and a base of 4.5, direction -1 gives 3.5. The
// direction goes back to 0 at the end, which marks the step as done for EndDrag and the pointer
// moves.
void YEditBox::ApplyStep()
{
    // Steps stay within the range like typed numbers do.
    const double v = dClampedToRange(m_nStepDirection * m_dStep + dBaseNumber());
    const QString str = strFormat(v);
    if (str != m_strText)
    {
        m_strText = str;
        RequestRepaint();
    }
    // The variable receives the unrounded number, while the text holds the one formatted to the
    // precision. Without a variable the text is the only store, and the next step starts from it.
    if (m_poVariable)
        m_poVariable->SetValue(v, true, 0);
    RaiseWidgetEvent(*this, m_pfnOnEndChanging, m_poOnEndChanging);
    m_nStepDirection = 0;
}

bool YEditBox::bOnFocusGained()
{
    m_bCursorVisible = true;
    m_fBlinkTime = 0;
    SelectAll();
    // This copy is what Escape restores and what bOnFocusLost compares with to decide whether
    // anything was edited.
    m_strTextAtStart = m_strText;
    RaiseWidgetEvent(*this, m_pfnOnStartChanging, m_poOnStartChanging);
    return true;
}

bool YEditBox::bOnFocusLost()
{
    m_bCursorVisible = false;
    m_fBlinkTime = 0;
    m_nSelectionStart = m_nSelectionEnd = 0;
    // An unchanged text writes nothing and raises no end event, so merely passing through the box
    // with the focus leaves the variable alone.
    if (m_strText != m_strTextAtStart)
    {
        if (m_poVariable)
        {
            m_poVariable->SetTempValue(m_strText, true, 0);
            if (m_bNumeric)
                CommitNumericText(m_strText);
            else
                m_poVariable->SetValue(m_strText, true, 0);
        }
        RaiseWidgetEvent(*this, m_pfnOnEndChanging, m_poOnEndChanging);
    }
    RequestRepaint();
    return true;
}

bool YEditBox::bOnKeyEvent(bool bPressed, int iKey, Qt::KeyboardModifiers eModifiers, const QString& strText)
{
    if (oInput().poFocused != this)
        return false;
    // Releases are consumed as well while the box has the focus, so they are not reported as
    // unhandled.
    if (!bPressed)
        return true;
    // Event handlers run inside bKeyHandled and may drop the last other reference to this box; the
    // caret fields are still written afterwards, so the box is held until the return.
    const std::shared_ptr<YElement> poHeld = poSelf();
    if (!bKeyHandled(iKey, eEditModifiers(eModifiers), strText))
        return true;
    m_bCursorVisible = true;
    m_fBlinkTime = 0;
    return true;
}

// False when the key ended the edit (the caret stays hidden).
bool YEditBox::bKeyHandled(int iKey, Qt::KeyboardModifiers eMods, const QString& strText)
{
    // These are equality tests: Ctrl+Shift or Ctrl+Alt counts as neither, so such a combination
    // with C, V or X goes on to the text insertion below.
    const bool bControl = eMods == Qt::ControlModifier, bShift = eMods == Qt::ShiftModifier;
    const bool bSelection = m_nSelectionStart != m_nSelectionEnd;
    const int n = int(m_strText.size());
    auto fnDeleteSelection = [this]()
    {
        m_nCursor = m_nSelectionStart;
        // The new text is built while m_nSelectionEnd still has its old value, and caret and
        // selection are settled before TextEditStep announces the change. Selecting 2 to 4 in
        // "abcdef" leaves "abef" with the caret at 2.
        const QString str = m_strText.left(m_nSelectionStart) + m_strText.mid(m_nSelectionEnd);
        m_nSelectionEnd = m_nSelectionStart;
        TextEditStep(str);
    };
    switch (iKey)
    {
    case Qt::Key_Escape:
        // Escape restores the text and ends the edit without an end event.
        bSetText(m_strTextAtStart, 1);
        oInput().poFocused = nullptr;
        m_bCursorVisible = false;
        RequestRepaint();
        return false;
    // Enter commits even when the text is unchanged, unlike the loss of focus. Its event is raised
    // before the focus is cleared, so a handler still finds the box focused.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_bCursorVisible = false;
        m_fBlinkTime = 0;
        m_nSelectionStart = m_nSelectionEnd = 0;
        if (m_bNumeric)
            CommitNumericText(m_strText);
        else if (m_poVariable)
            m_poVariable->SetValue(m_strText, true, 0);
        RaiseWidgetEvent(*this, m_pfnOnEndChangingEnter, m_poOnEndChangingEnter);
        RequestRepaint();
        oInput().poFocused = nullptr;
        return false;
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
        if (bControl)
        {
            if (iKey == Qt::Key_V)
                Paste();
            else
            {
                CopySelection();
                // The copy has to come first, since the deletion collapses the selection it reads.
                if (iKey == Qt::Key_X && bSelection)
                    fnDeleteSelection();
            }
            return true;
        }
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (bSelection)
        {
            // Shift+Delete cuts: it copies the selection before removing it. With nothing
            // selected, Shift makes no difference here.
            if (iKey == Qt::Key_Delete && bShift)
                CopySelection();
            fnDeleteSelection();
        }
        else if (iKey == Qt::Key_Delete && m_nCursor < n)
            bSetText(m_strText.left(m_nCursor) + m_strText.mid(m_nCursor + 1), 1);
        else if (iKey == Qt::Key_Backspace && m_nCursor > 0)
        {
            // The text is cut at the old caret before the caret moves. In "abcd" with the caret at
            // 2, this gives "acd" and a caret at 1.
            const QString str = m_strText.left(m_nCursor - 1) + m_strText.mid(m_nCursor);
            m_nCursor = m_nSelectionStart = m_nSelectionEnd = m_nCursor - 1;
            TextEditStep(str);
        }
        return true;
    case Qt::Key_Insert:
        if (bControl)
            CopySelection();
        else if (bShift)
            Paste();
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        MoveCaret(iKey, bShift);
        RequestRepaint();
        return true;
    default:
        break;
    }
    // Keys that carry no text, such as function keys, are consumed without an edit.
    if (strText.isEmpty())
        return true;
    // The insertion point comes from the selection bounds and not from m_nCursor, so with nothing
    // selected both bounds must sit at the caret.
    const QString strNew = m_strText.left(m_nSelectionStart) + strText + m_strText.mid(m_nSelectionEnd);
    if (m_bNumeric && !bNumericInputAllowed(strNew))
        return true;
    // The caret goes behind everything typed, also a composed text of several characters.
    m_nCursor = m_nSelectionEnd = m_nSelectionStart = m_nSelectionStart + int(strText.size());
    TextEditStep(strNew);
    return true;
}

// Home, End, Left and Right: the caret moves, with Shift the selection grows or shrinks with it.
void YEditBox::MoveCaret(int iKey, bool bShift)
{
    // Without Shift the selection collapses; with Shift the edge at the caret moves and the other
    // edge stays put. m_nSelectionStart must end up no greater than m_nSelectionEnd.
    const bool bSelection = m_nSelectionStart != m_nSelectionEnd;
    const int n = int(m_strText.size());
    switch (iKey)
    {
    case Qt::Key_Home:
        if (bShift)
        {
            // With the caret at the right edge the selection flips over its fixed left edge: 2 to
            // 5 becomes 0 to 2. With the caret at the left edge, the right one stays and the
            // result is 0 to 5.
            if (m_nCursor == m_nSelectionEnd && bSelection)
                m_nSelectionEnd = m_nSelectionStart;
            else if (m_nCursor != m_nSelectionStart)
                m_nSelectionEnd = m_nCursor;
            m_nSelectionStart = 0;
        }
        else
            m_nSelectionStart = m_nSelectionEnd = 0;
        m_nCursor = 0;
        break;
    case Qt::Key_End:
        if (bShift)
        {
            // The mirror of Home: in a text of 8 characters, 2 to 5 with the caret at 2 becomes 5
            // to 8.
            if (m_nCursor == m_nSelectionStart && bSelection)
                m_nSelectionStart = m_nSelectionEnd;
            else if (m_nCursor != m_nSelectionEnd)
                m_nSelectionStart = m_nCursor;
            m_nSelectionEnd = n;
        }
        else
            m_nSelectionStart = m_nSelectionEnd = n;
        m_nCursor = n;
        break;
    case Qt::Key_Left:
        if (!bShift)
        {
            // A plain arrow with a selection only collapses it to the edge on that side, without a
            // further step: 2 to 5 becomes 2.
            if (bSelection)
                m_nCursor = m_nSelectionEnd = m_nSelectionStart;
            else if (m_nCursor > 0)
                m_nCursor = m_nSelectionStart = m_nSelectionEnd = m_nCursor - 1;
        }
        else if (m_nCursor > 0)
        {
            // The start is tested first because both edges equal the caret when nothing is
            // selected, and moving left has to lower the start. A caret at 3 then selects 2 to 3.
            if (m_nCursor == m_nSelectionStart)
                m_nSelectionStart = --m_nCursor;
            else if (m_nCursor == m_nSelectionEnd)
                m_nSelectionEnd = --m_nCursor;
            else
            {
                // The caret is at neither edge, so a new selection covers just the character
                // crossed: a caret at 4 gives 3 to 4 and moves to 3.
                m_nSelectionStart = m_nCursor - 1;
                m_nSelectionEnd = m_nCursor--;
            }
        }
        break;
    case Qt::Key_Right:
        if (!bShift)
        {
            if (bSelection)
                m_nCursor = m_nSelectionStart = m_nSelectionEnd;
            else if (m_nCursor < n)
                m_nCursor = m_nSelectionStart = m_nSelectionEnd = m_nCursor + 1;
        }
        else if (m_nCursor < n)
        {
            // Here the end is tested first. On an empty selection, raising the start instead would
            // put it behind the end.
            if (m_nCursor == m_nSelectionEnd)
                m_nSelectionEnd = ++m_nCursor;
            else if (m_nCursor == m_nSelectionStart)
                m_nSelectionStart = ++m_nCursor;
            else
            {
                m_nSelectionStart = m_nCursor;
                m_nSelectionEnd = ++m_nCursor;
            }
        }
        break;
    default:
        break;
    }
}

// A press: on a step button it starts a step or a drag of the number, elsewhere it places the
// caret and starts a selection; the box takes the pointer and the focus.
void YEditBox::PressAt(const TYElementPoint& ptRoot, int xLocal, bool bOnStepUp, bool bOnStepDown)
{
    m_bCursorVisible = true;
    m_fBlinkTime = 0;
    m_ptPointer = ptRoot;
    if (bOnStepUp || bOnStepDown)
    {
        m_nStepDirection = bOnStepUp ? 1 : -1;
        // m_nAnchor has two meanings: the root y of the press while stepping, and a character
        // index while selecting. m_bSelecting and m_nStepDirection tell which one applies.
        m_nAnchor = ptRoot.y;
        m_bDragged = false;
        if (m_poVariable)
            m_poVariable->SetTempValue(m_poVariable->oValue(0).dNumber, false, 0);
    }
    else
    {
        const int i = iCharacterAt(xLocal);
        m_nCursor = m_nSelectionStart = m_nSelectionEnd = m_nAnchor = i;
        m_bSelecting = true;
        // While selecting, m_bDragged also stands for "was already focused", which stops EndDrag
        // from selecting everything. It must be read before the focus is taken below.
        m_bDragged = oInput().poFocused == this;
    }
    m_strTextAtStart = m_strText;
    RaiseWidgetEvent(*this, m_pfnOnStartChanging, m_poOnStartChanging);
    CapturePointer(this);
    oInput().poFocused = this;
    RequestRepaint();
}

void YEditBox::EndDrag()
{
    ReleasePointer();
    if (m_bSelecting)
    {
        m_bSelecting = false;
        // A first click into the box selects everything; a click into the focused box
        // places the caret.
        if (!m_bDragged)
        {
            SelectAll();
            RequestRepaint();
        }
    }
    else if (m_nStepDirection != 0)
    {
        if (m_bDragged)
        {
            if (m_poVariable)
            {
                // During a drag the number is only the variable's temporary value; the release
                // makes the first temporary number the committed one, or writes nothing when there
                // is none.
                const std::vector<YVariable::SValue> aTemp = m_poVariable->vecTempValues();
                if (!aTemp.empty())
                    m_poVariable->SetValue(aTemp[0].dNumber, true, 0);
            }
            m_nStepDirection = 0;
        }
        else
            ApplyStep();
    }
}

bool YEditBox::bOnPointer(const SYPointerEvent& oEvent)
{
    YElement::bOnPointer(oEvent);
    // The event's point is relative to the box; the step rects are in root coordinates.
    const TYElementPoint ptRoot = LocalToAbsolutePoint(oEvent.vecPoint);
    const int xLocal = oEvent.vecPoint.x;
    // The low edges belong to the rect and the high edges do not, so two step buttons that touch
    // cannot both claim the same point.
    auto fnIn = [&ptRoot](const TYElementRect& r)
    {
        return bYRectValid(r) && ptRoot.x >= r.vecMin.x && ptRoot.y >= r.vecMin.y && ptRoot.x < r.vecMax.x &&
               ptRoot.y < r.vecMax.y;
    };
    // Steps, drags and presses raise events whose handlers may release the box, so it is held
    // until the event is finished.
    const std::shared_ptr<YElement> poHeld = poSelf();
    switch (oEvent.eKind)
    {
    case ePointerMove:
        m_ptPointer = ptRoot;
        if (m_bSelecting)
        {
            const int i = iCharacterAt(xLocal);
            // Once the pointer has reached another character the flag stays set, even if it
            // returns, and the release keeps the dragged selection.
            if (i != m_nAnchor)
                m_bDragged = true;
            if (i != m_nCursor)
            {
                SetSelection(m_nAnchor, i);
                m_nCursor = i;
                RequestRepaint();
            }
        }
        else if (m_nStepDirection != 0)
        {
            // Root y grows downwards, so moving up raises the number. The distance is counted from
            // the press and added to the committed number, so moves do not add up in a bound box:
            // from 5 with a drag step of 0.1, 20 pixels up gives 7, and back to 10 pixels gives 6.
            const int d = m_nAnchor - ptRoot.y;
            // Until the pointer leaves the pressed row the gesture remains a click, and the
            // release makes one step.
            if (d != 0)
            {
                m_bDragged = true;
                // Drags stay within the range like typed numbers do.
                SetNumber(dClampedToRange(dBaseNumber() + d * m_dDragStep), 1);
            }
        }
        else if (m_pxStepUpImage && m_pxStepDownImage)
            RequestRepaint();
        return true;
    case ePointerLeftPress:
        PressAt(ptRoot, xLocal, fnIn(m_rectStepUp), fnIn(m_rectStepDown));
        return true;
    case ePointerLeftRelease:
        EndDrag();
        return true;
    case ePointerLeftDoubleClick:
        m_ptPointer = ptRoot;
        if (fnIn(m_rectStepUp) || fnIn(m_rectStepDown))
        {
            // The step is made at once, and ApplyStep clears the direction, so the release that
            // follows a double click does not step again.
            m_nStepDirection = fnIn(m_rectStepUp) ? 1 : -1;
            ApplyStep();
        }
        else if (m_nSelectionStart != 0 || m_nSelectionEnd != int(m_strText.size()) ||
                 m_nCursor != int(m_strText.size()))
        {
            SelectAll();
            RequestRepaint();
        }
        return true;
    case ePointerHoverEnter:
        m_ptPointer = ptRoot;
        RequestRepaint();
        return true;
    case ePointerHoverExit:
        RequestRepaint();
        return true;
    default:
        return false;
    }
}
