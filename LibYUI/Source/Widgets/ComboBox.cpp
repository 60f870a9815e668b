/*
 * Draws a box with the current text and an arrow, and below it a list of items when open. Items
 * and values are parallel lists joined by index. PaintPopup works out the list's geometry and
 * records it relative to the box's corner; iItemAt, ScrollBy and EnsureItemVisible rely on these
 * records, so they need a paint first. The scroll offset is zero or negative and mirrors the
 * scroll bar's position with the sign reversed. SetText carries a choice to the variable and
 * raises the change event, while OnVariableChanged turns a variable's value back into text without
 * an event.
 */
#include "ComboBox.h"

#include "ColorSet.h"
#include "Runtime/Command.h"
#include "Runtime/Script.h"
#include "Runtime/Variable.h"
#include "ScrollBar.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "Text/Font.h"

#include <algorithm>

namespace
{

bool bComboCommand(const YCommand& oCommand, const char* szName)
{
    return oCommand.strCommand().compare(QLatin1String(szName), Qt::CaseInsensitive) == 0;
}

// The smallest rectangle around both, including a gap between them: a box from y 0 to 30 and a
// list from 32 to 90 give 0 to 90.
TYElementRect oUnion(const TYElementRect& a, const TYElementRect& b)
{
    return oYRect(std::min(a.vecMin.x, b.vecMin.x), std::min(a.vecMin.y, b.vecMin.y),
                  std::max(a.vecMax.x, b.vecMax.x), std::max(a.vecMax.y, b.vecMax.y));
}

} // namespace

YComboBox::YComboBox(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : IYLabelledElement(poParent, oAttributes), m_strText(oAttributes.value(QLatin1String("text")).toString())
{
    m_strClassName = QStringLiteral("ComboBox");
    // Empty parts are kept here, so "a,,b" gives three items and the positions still match those
    // in "values".
    if (oAttributes.hasAttribute(QLatin1String("items")))
        m_astrItems = oAttributes.value(QLatin1String("items")).toString().split(QLatin1Char(','));
    if (oAttributes.hasAttribute(QLatin1String("values")))
        m_lstValues = oAttributes.value(QLatin1String("values")).toString().split(QLatin1Char(','));
    // With values alone, the values are also the texts shown.
    if (m_astrItems.isEmpty())
        m_astrItems = m_lstValues;
    // A list too short to cover each item is dropped as a whole; SetText then writes the item's
    // index instead. Surplus values are kept.
    if (m_lstValues.size() < m_astrItems.size())
        m_lstValues.clear();
    if (m_poVariable)
    {
        m_poVariable->SetValue(m_strText, true, 0);
        m_poVariable->SetInitialValue(m_strText, 0);
    }
}

void YComboBox::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    IYLabelledElement::ParseClassAttributes(oAttributes);
    auto fnHas = [&oAttributes](const char* szName)
    { return oAttributes.hasAttribute(QLatin1String(szName)); };
    auto fnValue = [&oAttributes](const char* szName)
    { return oAttributes.value(QLatin1String(szName)).toString(); };
    // Each table pairs an attribute name with the member it fills, and an absent attribute leaves
    // its member alone. The first entry spells out the pair type, from which the type of the
    // others is deduced.
    for (auto [szName, ppo] : {std::pair{"font", &m_poFont}, {"itemFont", &m_poItemFont}})
        if (fnHas(szName))
            *ppo = poFontSet(fnValue(szName));
    for (auto [szName, ppo] : {std::pair{"textColor", &m_poTextColor}, {"itemColor", &m_poItemColor}})
        if (fnHas(szName))
            *ppo = poColorSet(fnValue(szName));
    for (auto [szName, ppo] : {std::pair{"shadow", &m_poShadow},
                               {"background", &m_poBackground},
                               {"foreground", &m_poForeground},
                               {"arrow", &m_poArrow},
                               {"dropdownShadow", &m_poDropdownShadow},
                               {"dropdownBackground", &m_poDropdownBackground},
                               {"dropdownForeground", &m_poDropdownForeground}})
        if (fnHas(szName))
            *ppo = poImageSet(fnValue(szName), true);
    // "itemSpacing" is the full height of a row, from one row's top to the next, not a gap between
    // rows.
    for (auto [szName, pi] : {std::pair{"marginLeft", &m_nMarginLeft},
                              {"marginRight", &m_nMarginRight},
                              {"dropdownSpacing", &m_nDropdownSpacing},
                              {"itemSpacing", &m_nRowHeight}})
        if (fnHas(szName))
            *pi = fnValue(szName).toInt();
    if (fnHas("dropdownMargins"))
        ParseIntList(m_aiDropdownMargins, fnValue("dropdownMargins"), true);
    if (fnHas("separateItems"))
        m_bSeparateItems = fnValue("separateItems").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (fnHas("onChange"))
        m_poOnChange = YScript::poFromText(fnValue("onChange"), QStringLiteral("$This"));
    // Just the name is kept here; OnCreated looks the element up.
    m_strScrollBarName = fnValue("scrollBarV");
}

// The background's natural width decides, not the texts or the list; without a background it is 0.
int YComboBox::iNaturalWidth()
{
    return m_poBackground ? m_poBackground->m_iNaturalWidth : 0;
}

int YComboBox::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    return m_poBackground ? m_poBackground->m_iNaturalHeight : 0;
}

// Replaces the scroll bar named in "scrollBarV" by a floating one built from it. Without a name,
// or when the name leads to nothing or to another kind of element, the list has no scroll bar.
void YComboBox::OnCreated()
{
    YElement::OnCreated();
    if (m_strScrollBarName.isEmpty())
        return;
    auto* poTemplate = dynamic_cast<YScrollBar*>(poFindByPath(m_strScrollBarName));
    if (!poTemplate)
        return;
    // Removing the child may release the tree's reference, and the template is still used
    // afterwards.
    const std::shared_ptr<YElement> poHeld = poTemplate->poSelf();
    m_poScrollBar = std::make_shared<YFloatingScrollBar>(this, *poTemplate);
    m_poScrollBar->SetClassName(QStringLiteral("FloatingScrollBar"));
    RemoveChildByPath(m_strScrollBarName);
    poTemplate->SetOpacity(0);
    AddChild(m_poScrollBar);
    // Hidden at first. PaintPopup reads zero opacity as "not yet set up for this list" and shows
    // the bar when the list is open.
    m_poScrollBar->SetOpacity(0);
}

// Takes over a moved scroll bar: position 40 becomes the offset -40. The comparison spares a
// repaint when the position has not changed.
void YComboBox::OnRectChanged(bool /*bChanged*/)
{
    if (m_poScrollBar && m_poScrollBar->m_nPosition != -m_nDropdownScroll)
    {
        m_nDropdownScroll = -m_poScrollBar->m_nPosition;
        RequestRepaint();
    }
}

// Up to four items are shown in full, longer lists as three and a half rows without the bottom
// margin. With rows of 20 and margins of 4 above and below, four items need 4 + 80 + 4 = 88, and
// five or more get 4 + 70 = 74.
TYElementRect YComboBox::oDropdownRect(const TYElementRect& R) const
{
    TYElementRect D = R;
    D.vecMin.y = R.vecMax.y + m_nDropdownSpacing;
    const int n = int(m_astrItems.size());
    if (n <= 4)
        D.vecMax.y = D.vecMin.y + m_aiDropdownMargins[1] + n * m_nRowHeight + m_aiDropdownMargins[3];
    else
        D.vecMax.y = D.vecMin.y + m_aiDropdownMargins[1] + int(3.5 * m_nRowHeight);
    return D;
}

void YComboBox::PaintText(const TYElementRect& R, int iState)
{
    if (!m_poFont || !m_poTextColor)
        return;
    const TYElementRect T =
        oYRect(R.vecMin.x + m_nMarginLeft, R.vecMin.y, R.vecMax.x - m_nMarginRight, R.vecMax.y);
    // A refused clip returns before PopClip, so pushes and pops stay balanced.
    if (!bPushClip(T, true))
        return;
    // The glyphs may reach past the area: the scissor must cut them.
    PrepareClip(R);
    DrawText(*m_poFont, m_strText, TYElementPoint(T.vecMin.x, (R.vecMin.y + R.vecMax.y) >> 1),
             m_poTextColor->clrGet(iState), YFont::eHLeft, YFont::eVCentre);
    PopClip();
}

// Sits at the right edge, centred vertically. An arrow 9 high around y 20 spans 16 to 25, keeping
// its full height.
void YComboBox::PaintArrow(const TYElementRect& R, int iState)
{
    if (!m_poArrow)
        return;
    const int aw = m_poArrow->m_iNaturalWidth, ah = m_poArrow->m_iNaturalHeight;
    const int cy = (R.vecMin.y + R.vecMax.y) >> 1;
    DrawImageSet(*m_poArrow, oYRect(R.vecMax.x - aw, cy - ah / 2, R.vecMax.x, cy - ah / 2 + ah), iState);
}

// When the open list and the box form one panel, PaintPopupShadow draws a shadow around both
// instead.
void YComboBox::PaintShadow(const TYElementRect& R)
{
    if (m_poShadow && !(m_bOpen && !m_bSeparateItems))
        DrawImageSet(*m_poShadow, R, eState());
}

void YComboBox::Paint(const TYElementRect& R)
{
    IYLabelledElement::Paint(R);
    // PaintPopup draws the joined panel with background, text and arrow, so drawing them here as
    // well would double them. The label part above is painted in either case.
    if (m_bOpen && !m_bSeparateItems)
        return;
    const int iState = eState();
    if (m_poBackground)
        DrawImageSet(*m_poBackground, R, iState);
    PaintText(R, iState);
}

void YComboBox::PaintForeground(const TYElementRect& R)
{
    if (m_bOpen && !m_bSeparateItems)
        return;
    const int iState = eState();
    PaintArrow(R, iState);
    if (m_poForeground)
        DrawImageSet(*m_poForeground, R, iState);
}

// The lock covers the item count, from which the list's height follows.
void YComboBox::PaintPopupShadow(const TYElementRect& R)
{
    if (!m_poDropdownShadow)
        return;
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    const TYElementRect D = oDropdownRect(R);
    DrawImageSet(*m_poDropdownShadow, m_bSeparateItems ? D : oUnion(D, R), eStateFocused);
}

// Draws the hover picture at the size of the whole list but clipped to the highlighted row, so the
// row shows its own slice of that picture. A missing hover texture or an index outside the items
// draws nothing.
void YComboBox::PaintHighlight(YImageSet* poSet, const TYElementRect& D, const TYElementRect& H)
{
    if (!poSet || m_nHighlighted < 0 || m_nHighlighted >= m_astrItems.size() ||
        !poSet->m_mapTextures.count(eStateHover))
        return;
    if (bPushClip(H, true))
    {
        PrepareClip(D);
        DrawImageSet(*poSet, D, eStateHover);
        PopClip();
    }
}

void YComboBox::PaintPopup(const TYElementRect& R)
{
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    const int n = int(m_astrItems.size());
    // The row rectangles are rebuilt when the number of items has changed. They are stored without
    // the scroll offset, so scrolling leaves them valid.
    const bool bRebuild = size_t(n) != m_arectRows.size();
    if (bRebuild)
        m_arectRows.clear();
    const TYElementRect D = oDropdownRect(R);
    m_rectDropdown = oYRectMoved(D, -R.vecMin.x, -R.vecMin.y);
    const int h = m_nRowHeight;
    const int* m = m_aiDropdownMargins;
    int w = 0;
    // The rows give up the scroll bar's width and its side margins, but just for lists long enough
    // to scroll.
    if (n > 4 && m_poScrollBar)
    {
        const int* pm = m_poScrollBar->aiMargins();
        w = iYRectWidth(m_poScrollBar->oRect()) + pm[0] + pm[2];
        // Runs on the first paint of an open list while the bar is still hidden; once it is
        // visible, later paints skip this.
        if (m_poScrollBar->fOpacity() <= 0.001f && m_bOpen)
        {
            m_poScrollBar->SetRange(n * h + m[1] + m[3], iYRectHeight(D));
            // The distance from the top of the box to the top of the list. A new layout is
            // requested just when it differs.
            const int nShift = D.vecMin.y - R.vecMin.y;
            if (nShift != m_poScrollBar->m_nShift)
            {
                m_poScrollBar->m_nShift = nShift;
                m_poScrollBar->RequestLayout();
            }
            m_poScrollBar->SetOpacity(1.0f);
        }
    }
    // A negative offset moves the rows up. With the list at y 100, a top margin of 4, an offset of
    // -30 and rows of 20, the first row starts at 74 and row 2 at 114.
    const int yRows = D.vecMin.y + m[1] + m_nDropdownScroll;
    const TYElementRect H =
        oYRect(D.vecMin.x, yRows + m_nHighlighted * h, D.vecMax.x - w, yRows + m_nHighlighted * h + h);
    if (m_bSeparateItems)
    {
        if (m_poDropdownBackground)
            DrawImageSet(*m_poDropdownBackground, D, eStateFocused);
        PaintHighlight(m_poDropdownBackground.get(), D, H);
    }
    else
    {
        // The box's background is stretched over box and list together, so the text and arrow must
        // be painted again on top of it.
        const TYElementRect U = oUnion(D, R);
        if (m_poBackground)
            DrawImageSet(*m_poBackground, U, eStateFocused);
        PaintHighlight(m_poDropdownBackground.get(), D, H);
        PaintText(R, eStateFocused);
        PaintArrow(R, eStateFocused);
        if (m_poForeground)
            DrawImageSet(*m_poForeground, U, eStateFocused);
    }
    // If the clip is refused, no text is drawn, but the other branch still computes the row
    // rectangles, so the records match the item count.
    if (bPushClip(D, true))
    {
        TYElementRect Q = oYRect(D.vecMin.x, yRows, D.vecMax.x - w, yRows + h);
        for (int i = 0; i < n; ++i)
        {
            if (m_poItemColor && m_poItemFont && bPushClip(Q, true))
            {
                PrepareClip(R);
                DrawText(*m_poItemFont, m_astrItems[i],
                         TYElementPoint(Q.vecMin.x + m[0], (Q.vecMin.y + Q.vecMax.y) >> 1),
                         m_poItemColor->clrGet(i == m_nHighlighted ? eStateHover : eStateFocused),
                         YFont::eHLeft, YFont::eVCentre);
                PopClip();
            }
            // Takes the offset out again: row 2 painted at 114 with the offset -30, in a box whose
            // top is at 80, is stored at 114 - 80 + 30 = 64.
            if (bRebuild)
                m_arectRows.push_back(oYRectMoved(Q, -R.vecMin.x, -R.vecMin.y - m_nDropdownScroll));
            Q = oYRectMoved(Q, 0, h);
        }
        PopClip();
    }
    else if (bRebuild)
        for (int i = 0; i < n; ++i)
            m_arectRows.push_back(oYRect(D.vecMin.x - R.vecMin.x, D.vecMin.y - R.vecMin.y + m[1] + i * h,
                                         D.vecMax.x - w - R.vecMin.x,
                                         D.vecMin.y - R.vecMin.y + m[1] + (i + 1) * h));
    // Lies over the item texts and brings its own highlight slice for the row.
    if (m_poDropdownForeground)
    {
        DrawImageSet(*m_poDropdownForeground, D, eStateFocused);
        PaintHighlight(m_poDropdownForeground.get(), D, H);
    }
}

void YComboBox::ExecuteClassCommand(const YCommand& oCommand)
{
    const QStringList& astrArgs = oCommand.astrArguments();
    // Arguments may be single entries, comma lists or a mix: "a,b" and "c" give three. Empty parts
    // are dropped.
    auto fnParts = [&astrArgs]()
    {
        QStringList astr;
        for (const QString& str : astrArgs)
            astr += str.split(QLatin1Char(','), Qt::SkipEmptyParts);
        return astr;
    };
    if (bComboCommand(oCommand, "SetText"))
    {
        if (astrArgs.size() != 1)
            return;
        // Changes the shown text alone; unlike the method SetText, it writes no variable and
        // raises no event.
        m_strText = astrArgs[0];
        RequestRepaint();
    }
    else if (bComboCommand(oCommand, "SetItems"))
    {
        std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
        m_astrItems = fnParts();
        RequestRepaint();
    }
    else if (bComboCommand(oCommand, "SetValues"))
    {
        std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
        m_lstValues = fnParts();
    }
}

// The new count differs from the recorded rows, so the next PaintPopup rebuilds them.
void YComboBox::AddItem(const QString& strText, const QString& strValue)
{
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    m_astrItems.append(strText);
    m_lstValues.append(strValue);
}

void YComboBox::SetItems(const QStringList& astrItems)
{
    {
        std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
        m_astrItems = astrItems;
    }
    RequestRepaint();
}

void YComboBox::SetValues(const QStringList& astrValues)
{
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    m_lstValues = astrValues;
}

void YComboBox::Raise()
{
    RaiseWidgetEvent(*this, m_pfnOnChange, m_poOnChange);
}

// The first item equal to the text, ignoring case, decides what the variable gets. With items
// "Red,Green" and values "r,g", "green" writes "g"; without values it writes "1". A text that
// matches no item leaves the variable alone. The event comes last, so its handler finds the
// variable already written.
void YComboBox::SetText(const QString& strText)
{
    m_strText = strText;
    if (m_poVariable)
        for (int i = 0; i < m_astrItems.size(); ++i)
            if (m_astrItems[i].compare(strText, Qt::CaseInsensitive) == 0)
            {
                m_poVariable->SetValue(i < m_lstValues.size() ? m_lstValues[i] : QString::number(i), true, 0);
                break;
            }
    Raise();
    RequestRepaint();
}

// A match among the values comes before reading the text as an index. With items "On,Off" and
// values "1,0", "1" shows "On", although index 1 would be "Off". A text that is neither is shown
// as it stands.
void YComboBox::OnVariableChanged()
{
    if (!m_poVariable)
        return;
    const QString V = m_poVariable->strValue(0);
    int iValue = -1;
    // The loop ends at the first match, so of equal values the earlier one counts.
    for (int i = 0; i < m_lstValues.size() && iValue < 0; ++i)
        if (m_lstValues[i].compare(V, Qt::CaseInsensitive) == 0)
            iValue = i;
    bool bIndex = false;
    const int iIndex = V.toInt(&bIndex);
    if (iValue >= 0)
        m_strText = iValue < m_astrItems.size() ? m_astrItems[iValue] : V;
    else if (bIndex && iIndex >= 0 && iIndex < m_astrItems.size())
        m_strText = m_astrItems[iIndex];
    else
        m_strText = V;
    RequestRepaint();
}

// A positive delta moves the rows down, towards the start of the list, so the scroll bar's
// position falls by the same amount.
void YComboBox::ScrollBy(int iDelta)
{
    if (m_poScrollBar)
    {
        const int nPosition =
            std::clamp(m_poScrollBar->m_nPosition - iDelta, 0, m_poScrollBar->nMaxPosition());
        if (nPosition != m_poScrollBar->m_nPosition)
        {
            m_poScrollBar->m_nPosition = nPosition;
            m_poScrollBar->RequestLayout();
        }
    }
    // The lowest offset, at which the last row and the bottom margin are in view. Ten rows of 20,
    // margins of 4 and 4 and a list 74 high give 74 - 200 - 8 = -134.
    const int iLow = iYRectHeight(m_rectDropdown) - int(m_astrItems.size()) * m_nRowHeight -
                     m_aiDropdownMargins[1] - m_aiDropdownMargins[3];
    // The outer minimum with 0 wins when the content is shorter than the list, so such a list does
    // not move.
    m_nDropdownScroll = std::min(0, std::max(iLow, m_nDropdownScroll + iDelta));
    RequestRepaint();
}

// Scrolls just far enough to bring a row fully between the margins, and does nothing while the
// scroll bar is hidden. With the list from 20 to 94 and margins of 4, a row stored at 104 to 124
// and an offset of 0 call for 90 - 124 = -34, which puts its bottom at 90.
void YComboBox::EnsureItemVisible(int iIndex)
{
    if (!m_poScrollBar || m_poScrollBar->fOpacity() <= 0.001f || iIndex < 0 ||
        size_t(iIndex) >= m_arectRows.size())
        return;
    const TYElementRect& Q = m_arectRows[size_t(iIndex)];
    const int iTop = m_rectDropdown.vecMin.y + m_aiDropdownMargins[1];
    const int iBottom = m_rectDropdown.vecMax.y - m_aiDropdownMargins[3];
    if (Q.vecMin.y + m_nDropdownScroll < iTop)
        ScrollBy(iTop - m_nDropdownScroll - Q.vecMin.y);
    else if (Q.vecMax.y + m_nDropdownScroll > iBottom)
        ScrollBy(iBottom - m_nDropdownScroll - Q.vecMax.y);
}

int YComboBox::iItemAt(const TYElementPoint& p) const
{
    auto fnIn = [&p](const TYElementRect& r) {
        return bYRectValid(r) && p.x >= r.vecMin.x && p.y >= r.vecMin.y && p.x < r.vecMax.x &&
               p.y < r.vecMax.y;
    };
    // Tested first because scrolled rows reach beyond the list; a row out of view must not be hit.
    if (!fnIn(m_rectDropdown))
        return -1;
    // The stored rows are moved by the present offset: a row stored at 64 is tested at 34 when the
    // offset is -30.
    for (size_t i = 0; i < m_arectRows.size(); ++i)
        if (fnIn(oYRectMoved(m_arectRows[i], 0, m_nDropdownScroll)))
            return int(i);
    return -1;
}
