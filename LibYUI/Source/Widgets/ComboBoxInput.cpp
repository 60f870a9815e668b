// What the combo box does with the pointer and the keys: opening and closing the dropdown,
// choosing a row, the highlight under the pointer or moved by the keys, and the wheel.

#include "ComboBox.h"

#include "Runtime/Variable.h"
#include "ScrollBar.h"

#include <algorithm>

// The index must already name an item; the callers here check it. Where there are fewer values
// than items, the index itself is written: with two values, item 2 writes "2".
void YComboBox::SelectItem(int iIndex)
{
    m_strText = m_astrItems[iIndex];
    if (m_poVariable)
        m_poVariable->SetValue(iIndex < m_lstValues.size() ? m_lstValues[iIndex] : QString::number(iIndex),
                               true, 0);
    Raise();
}

void YComboBox::CloseDropdown()
{
    if (m_poScrollBar)
        m_poScrollBar->SetOpacity(0);
    m_bOpen = false;
    m_nHighlighted = -1;
    ReleasePointer();
    // The focus is cleared only if this box holds it, so closing never takes the keys from another
    // element.
    if (oInput().poFocused == this)
        oInput().poFocused = nullptr;
}

bool YComboBox::bOnPointer(const SYPointerEvent& oEvent)
{
    YElement::bOnPointer(oEvent);
    // Keeps the box alive to the end of the call, since code run by the variable or the observers
    // may drop it.
    const std::shared_ptr<YElement> poHeld = poSelf();
    switch (oEvent.eKind)
    {
    case ePointerLeftPress:
        if (!m_bOpen)
        {
            m_bOpen = true;
            // The opening press chooses nothing. It takes the pointer so that a later press
            // outside the dropdown also arrives here and can close the list.
            CapturePointer(this);
            oInput().poFocused = this;
        }
        else
        {
            const int i = iItemAt(oEvent.vecPoint);
            if (i >= 0 && i < m_astrItems.size())
            {
                SelectItem(i);
                // Loops over a copy, so an observer may change the observer list during the call.
                const std::vector<IYElementObserver*> apo = apoObservers();
                for (IYElementObserver* po : apo)
                    po->OnActivated(this);
            }
            const bool bInDropdown =
                bYRectValid(m_rectDropdown) && oEvent.vecPoint.x >= m_rectDropdown.vecMin.x &&
                oEvent.vecPoint.y >= m_rectDropdown.vecMin.y && oEvent.vecPoint.x < m_rectDropdown.vecMax.x &&
                oEvent.vecPoint.y < m_rectDropdown.vecMax.y;
            // A press between rows or on the scroll bar leaves the list open.
            if (i >= 0 || !bInDropdown)
                CloseDropdown();
        }
        RequestRepaint();
        return true;
    case ePointerMove:
    {
        if (!m_bOpen)
            return false;
        const int i = iItemAt(oEvent.vecPoint);
        if (i != m_nHighlighted)
        {
            m_nHighlighted = i;
            RequestRepaint();
        }
        // Off the rows the highlight stays at -1 and asks for no repaint, so a visible scroll bar
        // gets its own.
        if (m_poScrollBar && i < 0 && m_poScrollBar->fOpacity() > 0.001f)
            RequestRepaint();
        return true;
    }
    case ePointerWheel:
        if (m_bOpen)
        {
            ScrollBy(oEvent.iDelta);
            // The rows have moved under a resting pointer, so the row below it is looked up again.
            m_nHighlighted = iItemAt(oEvent.vecPoint);
        }
        return false;
    case ePointerLeftRelease:
    case ePointerHoverEnter:
    case ePointerHoverExit:
        RequestRepaint();
        return true;
    default:
        return false;
    }
}

bool YComboBox::bOnKeyEvent(bool bPressed, int iKey, Qt::KeyboardModifiers /*eModifiers*/,
                            const QString& /*strText*/)
{
    if (oInput().poFocused != this)
        return false;
    if (!bPressed)
        return true;
    const std::shared_ptr<YElement> poHeld = poSelf();
    const int n = int(m_astrItems.size());
    switch (iKey)
    {
    case Qt::Key_Up:
        // From no highlight (-1) both arrows start at the first row. With five items, Down at row
        // 4 gives min(4, 5) = 4.
        m_nHighlighted = m_nHighlighted == -1 ? 0 : std::max(0, m_nHighlighted - 1);
        EnsureItemVisible(m_nHighlighted);
        break;
    case Qt::Key_Down:
        // Never past the last item.
        m_nHighlighted = m_nHighlighted == -1 ? 0 : std::min(std::max(0, n - 1), m_nHighlighted + 1);
        EnsureItemVisible(m_nHighlighted);
        break;
    case Qt::Key_Return:
        // The arrows can highlight row 0 of an empty list, hence the check against n. Without a
        // valid row, Return just closes the list.
        if (m_nHighlighted >= 0 && m_nHighlighted < n)
            SelectItem(m_nHighlighted);
        CloseDropdown();
        break;
    case Qt::Key_Escape:
        CloseDropdown();
        break;
    default:
        return true;
    }
    RequestRepaint();
    return true;
}
