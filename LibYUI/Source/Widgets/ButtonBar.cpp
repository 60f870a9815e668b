/*
 * Lays out, paints and serves a bar of text or icon items. ComputeContentSize caches the size of
 * the content, and a cached width of zero means it must be measured again. Paint places the items
 * one after another and records their rectangles relative to the bar's corner; bOnPointer tests
 * pointer positions against those records, so it works with what was painted last. Presses and
 * selection commands go through Select, which writes the variable and runs the script, while
 * OnVariableChanged just takes over the new index. Measuring, painting and label changes hold one
 * recursive mutex.
 */
#include "ButtonBar.h"

#include "ColorSet.h"
#include "Runtime/Command.h"
#include "Runtime/Script.h"
#include "Runtime/Variable.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "Text/Font.h"

#include <QRegularExpression>

#include <algorithm>

namespace
{

// An unsigned decimal integer and nothing else.
bool bBarIndex(const QString& strText, int* piIndex)
{
    // Nine digits at most keep the number within an int: 999999999 fits, while ten digits could
    // overflow. A sign, a leading blank or an empty text fails, so "-1" is no index.
    static const QRegularExpression s_oDigits(QStringLiteral("^[0-9]{1,9}$"));
    if (!s_oDigits.match(strText).hasMatch())
        return false;
    *piIndex = strText.toInt();
    return true;
}

bool bBarCommand(const YCommand& oCommand, const char* szName)
{
    return oCommand.strCommand().compare(QLatin1String(szName), Qt::CaseInsensitive) == 0;
}

// The right and bottom edges are outside, so two items that touch cannot both claim a point. The
// marker 0, 0, -1, -1 holds no point, because no x is both at least 0 and below -1.
bool bInsideRect(const TYElementRect& r, const TYElementPoint& p)
{
    return bYRectValid(r) && p.x >= r.vecMin.x && p.y >= r.vecMin.y && p.x < r.vecMax.x && p.y < r.vecMax.y;
}

} // namespace

YButtonBar::YButtonBar(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : YElement(poParent, oAttributes)
{
    m_strClassName = QStringLiteral("ButtonBar");
    // Empty parts are dropped: "a,,b" makes two items, not three.
    m_astrLabels =
        oAttributes.value(QLatin1String("labels")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A name that yields no image set takes no place in the list. If the second of three names
    // fails, "[1]" refers to the third.
    for (const QString& strName :
         oAttributes.value(QLatin1String("icons")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (std::shared_ptr<YImageSet> po = poImageSet(strName, true))
            m_apoIcons.push_back(std::move(po));
    if (oAttributes.hasAttribute(QLatin1String("selectedItem")))
        m_nSelected = oAttributes.value(QLatin1String("selectedItem")).toString().toInt();
    // A bound variable that holds a plain index wins over "selectedItem"; with other content the
    // attribute's value stays.
    int i = 0;
    if (m_poVariable && bBarIndex(m_poVariable->strValue(0), &i))
        m_nSelected = i;
}

// An absent attribute leaves its member untouched, so values from an earlier call or the defaults
// survive.
void YButtonBar::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    auto fnHas = [&oAttributes](const char* szName)
    { return oAttributes.hasAttribute(QLatin1String(szName)); };
    auto fnValue = [&oAttributes](const char* szName)
    { return oAttributes.value(QLatin1String(szName)).toString(); };
    if (fnHas("shadow"))
        m_poShadow = poImageSet(fnValue("shadow"), true);
    if (fnHas("background"))
        m_poBackground = poImageSet(fnValue("background"), true);
    if (fnHas("itemBackground"))
        m_poItemBackground = poImageSet(fnValue("itemBackground"), true);
    if (fnHas("closeIcon"))
        m_poCloseIcon = poImageSet(fnValue("closeIcon"), true);
    if (fnHas("closeIconSpacing"))
        m_iCloseIconSpacing = fnValue("closeIconSpacing").toInt();
    if (fnHas("font"))
        m_poFont = poFontSet(fnValue("font"));
    if (fnHas("textColor"))
        m_poTextColor = poColorSet(fnValue("textColor"));
    // The order is left, top, right, bottom, as the sums and offsets in ComputeContentSize and
    // Paint use them.
    if (fnHas("itemMargins"))
        ParseIntList(m_aiItemMargins, fnValue("itemMargins"), true);
    if (fnHas("itemSpacing"))
        m_iItemSpacing = fnValue("itemSpacing").toInt();
    if (fnHas("vertical"))
        m_bVertical = fnValue("vertical").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (fnHas("onChange"))
        m_poOnChange = YScript::poFromText(fnValue("onChange"), QStringLiteral("$This"));
    if (fnHas("onTabClose"))
        m_poOnTabClose = YScript::poFromText(fnValue("onTabClose"), QStringLiteral("$This"));
}

// With three icons "[ 2 ]" gives 2, while "[3]" and "[x]" give -1 and are then treated as plain
// text by Paint. The length test rejects "[]" before the inner part is cut out.
int YButtonBar::iIconOf(const QString& strLabel) const
{
    const QString str = strLabel.trimmed();
    if (str.size() < 3 || !str.startsWith(QLatin1Char('[')) || !str.endsWith(QLatin1Char(']')))
        return -1;
    int i = 0;
    if (!bBarIndex(str.mid(1, str.size() - 2).trimmed(), &i) || i >= int(m_apoIcons.size()))
        return -1;
    return i;
}

int YButtonBar::nItemCount() const
{
    return m_apoIcons.empty() ? int(m_astrLabels.size()) : int(m_apoIcons.size());
}

// Adds the items up along the bar's axis and takes the largest across it. Two texts of 30 and 40
// by 10 with margins 5, 2, 5, 2 and spacing 3 in a horizontal bar: 43 + 53 - 3 = 93 wide, 10 + 4 =
// 14 high.
void YButtonBar::ComputeContentSize()
{
    int w = 0, h = 0;
    const int iMarginsH = m_aiItemMargins[0] + m_aiItemMargins[2];
    const int iMarginsV = m_aiItemMargins[1] + m_aiItemMargins[3];
    auto fnAdd = [&](int iw, int ih)
    {
        if (m_bVertical)
        {
            w = std::max(w, iw);
            h += ih + iMarginsV + m_iItemSpacing;
        }
        else
        {
            h = std::max(h, ih);
            w += iw + iMarginsH + m_iItemSpacing;
        }
    };
    // With icons only the icons count, whatever the labels say.
    if (!m_apoIcons.empty())
        for (const std::shared_ptr<YImageSet>& po : m_apoIcons)
            fnAdd(po->m_iNaturalWidth, po->m_iNaturalHeight);
    else if (m_poFont)
        for (const QString& str : m_astrLabels)
        {
            const QSize o = m_poFont->oTextSize(str, fUIScale());
            fnAdd(o.width(), o.height());
        }
    // Each item added a spacing behind itself, and the last one has no neighbour, so one spacing
    // comes off. The margins across the axis count once, for the largest item.
    if (m_bVertical)
    {
        h -= m_iItemSpacing;
        w += iMarginsH;
    }
    else
    {
        w -= m_iItemSpacing;
        h += iMarginsV;
    }
    // With neither icons nor font there is nothing to measure yet.
    if (m_apoIcons.empty() && !m_poFont)
        w = h = 0;
    // A width left at zero makes the next caller measure again, so a bar without font and icons is
    // retried until it has something to measure.
    m_iContentWidth = w;
    m_iContentHeight = h;
}

int YButtonBar::iNaturalWidth()
{
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    if (m_iContentWidth == 0)
        ComputeContentSize();
    return m_iContentWidth;
}

// The width is tested here too: both sizes are set and reset together, so it tells whether the
// height is current.
int YButtonBar::iNaturalHeight(const TYElementRect& /*rectAvailable*/)
{
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    if (m_iContentWidth == 0)
        ComputeContentSize();
    return m_iContentHeight;
}

// Across the axis the given rectangle stays as it is. Along it, a horizontal bar at x 100 with a
// content width of 93 ends at 193, however wide its own rectangle is.
TYElementRect YButtonBar::oContentExtent(const TYElementRect& R)
{
    if (m_iContentWidth == 0)
        ComputeContentSize();
    TYElementRect E = R;
    if (m_bVertical)
        E.vecMax.y = R.vecMin.y + m_iContentHeight;
    else
        E.vecMax.x = R.vecMin.x + m_iContentWidth;
    return E;
}

void YButtonBar::PaintShadow(const TYElementRect& R)
{
    if (m_poShadow)
        DrawImageSet(*m_poShadow, oContentExtent(R), eState());
}

void YButtonBar::Paint(const TYElementRect& R)
{
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    const TYElementRect E = oContentExtent(R);
    const int iBarState = eState();
    if (m_poBackground)
        DrawImageSet(*m_poBackground, E, iBarState);
    // The running rectangle starts one spacing before the content, because fnAdvance adds the
    // spacing before every item. With the content at x 100 and spacing 3 it ends at 97, so the
    // first item begins at 100.
    TYElementRect P = E;
    if (m_bVertical)
        P.vecMax.y = E.vecMin.y - m_iItemSpacing;
    else
        P.vecMax.x = E.vecMin.x - m_iItemSpacing;
    m_arectItems.clear();
    // The icon shows only where it was drawn last: never a stale spot to click.
    m_rectCloseIcon = oYRect(0, 0, -1, -1);
    const bool bInputOn = bEnabled() && (!m_poParent || m_poParent->bInputEnabled());
    const int* m = m_aiItemMargins;
    auto fnAdvance = [&](int iw, int ih)
    {
        if (m_bVertical)
        {
            P.vecMin.y = P.vecMax.y + m_iItemSpacing;
            P.vecMax.y = P.vecMin.y + m[1] + m[3] + ih;
        }
        else
        {
            P.vecMin.x = P.vecMax.x + m_iItemSpacing;
            P.vecMax.x = P.vecMin.x + m[0] + m[2] + iw;
        }
        // Stored relative to the bar's corner, the form in which bOnPointer compares its points.
        m_arectItems.push_back(oYRectMoved(P, -R.vecMin.x, -R.vecMin.y));
    };
    for (int i = 0; i < m_astrLabels.size(); ++i)
    {
        // The first match decides: disabled hides the selection, and a selected item keeps its
        // selected look under the pointer.
        const int iState = !bInputOn          ? int(eStateDisabled)
                           : i == m_nSelected ? int(eStateSelected)
                           : i == m_nHovered  ? int(eStateHover)
                                              : int(eStateNormal);
        const int iIcon = iIconOf(m_astrLabels[i]);
        if (iIcon >= 0)
        {
            YImageSet& oIcon = *m_apoIcons[size_t(iIcon)];
            fnAdvance(oIcon.m_iNaturalWidth, oIcon.m_iNaturalHeight);
            if (m_poItemBackground)
                DrawImageSet(*m_poItemBackground, P, iState);
            DrawImageSet(oIcon,
                         oYRect(P.vecMin.x + m[0], P.vecMin.y + m[1], P.vecMax.x - m[2], P.vecMax.y - m[3]),
                         iState);
            continue;
        }
        if (!m_poFont)
            continue;
        // The room for the close icon is reserved on both sides so that the centred text stays
        // clear of it. A text of 40 with spacing 4 and an icon of 10 takes 40 + 8 + 20 = 68.
        QSize oSize = m_poFont->oTextSize(m_astrLabels[i], fUIScale());
        if (m_poCloseIcon && i == m_nSelected)
            oSize.rwidth() += 2 * m_iCloseIconSpacing + 2 * m_poCloseIcon->m_iNaturalWidth;
        fnAdvance(oSize.width(), oSize.height());
        if (m_poItemBackground)
            DrawImageSet(*m_poItemBackground, P, iState);
        const TYElementRect B =
            oYRect(P.vecMin.x + m[0], P.vecMin.y + m[1], P.vecMax.x - m[2], P.vecMax.y - m[3]);
        if (m_poTextColor)
            DrawText(*m_poFont, m_astrLabels[i],
                     TYElementPoint((B.vecMin.x + B.vecMax.x) >> 1, (B.vecMin.y + B.vecMax.y) >> 1),
                     m_poTextColor->clrGet(iState), YFont::eHCentre, YFont::eVCentre);
        // Recording the rectangle along with the drawing is what makes the icon clickable; for
        // other items it stays at the empty marker.
        if (m_poCloseIcon && i == m_nSelected && i == m_nHovered)
        {
            // The pressed look needs the pointer to be on the icon still; dragging off it returns
            // to normal while the button is held.
            const int iCloseState = !bInputEnabled()                     ? int(eStateDisabled)
                                    : m_bCloseHovered && m_bClosePressed ? int(eStatePressed)
                                    : m_bCloseHovered                    ? int(eStateHover)
                                                                         : int(eStateNormal);
            const int cw = m_poCloseIcon->m_iNaturalWidth, ch = m_poCloseIcon->m_iNaturalHeight;
            const int cy = (B.vecMin.y + B.vecMax.y) >> 1;
            // The bottom is derived from the top so that odd heights lose no pixel: with the
            // centre at 20 and a height of 11 it spans 15 to 26.
            const TYElementRect rectClose =
                oYRect(B.vecMax.x - cw, cy - ch / 2, B.vecMax.x, cy - ch / 2 + ch);
            DrawImageSet(*m_poCloseIcon, rectClose, iCloseState);
            m_rectCloseIcon = oYRectMoved(rectClose, -R.vecMin.x, -R.vecMin.y);
        }
    }
}

// The parameter may refer to a member that the running script replaces. The local copy keeps the
// script alive until it has finished; a null script does nothing.
void YButtonBar::RunBarScript(const std::shared_ptr<YScript>& poScript)
{
    if (const std::shared_ptr<YScript> poHeld = poScript)
        RunScript(*poHeld, this, nullptr);
}

// The script runs with the mutex held. The mutex must be recursive, since a script that sends this
// bar a command comes back on the same thread and locks again.
void YButtonBar::Select(int iIndex)
{
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    // Set before the variable is written, so that an OnVariableChanged caused by that write finds
    // nothing new and returns.
    m_nSelected = iIndex;
    if (m_poVariable)
        m_poVariable->SetValue(double(iIndex), true, 0);
    RunBarScript(m_poOnChange);
    RequestRepaint();
}

void YButtonBar::ExecuteClassCommand(const YCommand& oCommand)
{
    const QStringList& astrArgs = oCommand.astrArguments();
    if (bBarCommand(oCommand, "SelectItem"))
    {
        int i = 0;
        // A wrong argument count or a text that is no plain index leaves the selection alone.
        if (astrArgs.size() != 1 || !bBarIndex(astrArgs[0], &i))
            return;
        i = std::min(i, nItemCount());
        // Naming the item already selected does nothing here, unlike a press on it.
        if (i != m_nSelected)
            Select(i);
    }
    else if (bBarCommand(oCommand, "DeselectItem"))
    {
        // The variable receives -1 and "onChange" runs, but just when something was selected.
        if (m_nSelected >= 0)
            Select(-1);
    }
    else if (bBarCommand(oCommand, "SetItems"))
    {
        std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
        m_astrLabels = astrArgs;
        // The old rectangles go at once, so a press before the next paint cannot hit an item that
        // has been replaced. The selected index is kept.
        m_arectItems.clear();
        m_iContentWidth = m_iContentHeight = 0;
        RequestRepaint();
    }
}

void YButtonBar::AddItem(const QString& strLabel)
{
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    m_astrLabels.append(strLabel);
    m_iContentWidth = m_iContentHeight = 0;
    RequestRepaint();
}

// Takes over an index without writing the variable back or running "onChange", so a change cannot
// circle. A text such as "-1" or "abc" leaves the selection as it is.
void YButtonBar::OnVariableChanged()
{
    int i = 0;
    if (!m_poVariable || !bBarIndex(m_poVariable->strValue(0), &i) || i == m_nSelected)
        return;
    std::lock_guard<std::recursive_mutex> oLock(m_oGuard);
    m_nSelected = i;
    RequestRepaint();
}

// Gives -1 until a paint has recorded rectangles.
int YButtonBar::iItemAt(const TYElementPoint& vecPoint) const
{
    for (size_t i = 0; i < m_arectItems.size(); ++i)
        if (bInsideRect(m_arectItems[i], vecPoint))
            return int(i);
    return -1;
}

bool YButtonBar::bOnPointer(const SYPointerEvent& oEvent)
{
    switch (oEvent.eKind)
    {
    case ePointerMove:
    {
        const int i = iItemAt(oEvent.vecPoint);
        const bool bClose = bInsideRect(m_rectCloseIcon, oEvent.vecPoint);
        // Compared before the two fields are overwritten; moving within the same item asks for no
        // repaint.
        if (i != m_nHovered || bClose != m_bCloseHovered)
            RequestRepaint();
        m_nHovered = i;
        m_bCloseHovered = bClose;
        return true;
    }
    case ePointerLeftPress:
    {
        // The script behind Select may remove this element from its parent. The strong reference
        // keeps it alive for the member accesses that follow.
        const std::shared_ptr<YElement> poHeld = poSelf();
        // Pressing the selected item selects it again (variable and script included).
        const int i = iItemAt(oEvent.vecPoint);
        if (i >= 0)
            Select(i);
        const bool bClose = bInsideRect(m_rectCloseIcon, oEvent.vecPoint);
        if (bClose != m_bClosePressed)
            RequestRepaint();
        m_bClosePressed = bClose;
        return true;
    }
    case ePointerLeftRelease:
    {
        const std::shared_ptr<YElement> poHeld = poSelf();
        // Closing happens on release, with the pointer on the icon. The bar drops no item itself;
        // that is up to the script.
        if (bInsideRect(m_rectCloseIcon, oEvent.vecPoint))
        {
            RunBarScript(m_poOnTabClose);
            RequestRepaint();
        }
        m_bClosePressed = false;
        return false;
    }
    case ePointerHoverEnter:
        RequestRepaint();
        return true;
    case ePointerHoverExit:
        // Without a hovered item the next Paint draws no close icon and leaves its rectangle
        // empty.
        m_nHovered = -1;
        m_bCloseHovered = false;
        RequestRepaint();
        return true;
    default:
        return false;
    }
}
