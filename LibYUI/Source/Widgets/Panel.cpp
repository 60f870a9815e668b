/*
 * Reads a box's shadow, background, foreground and border from its attributes, paints them as
 * separate layers, and scrolls its children. Parsing stores the scroll bar paths only as text;
 * OnCreated turns them into weak references, so later code has to lock them or test for expiry.
 * OnRectChanged then measures the children, hands the page and content sizes to the bars, and
 * shifts the children by the positions the bars hold after clamping. SetDimensions swaps the
 * current position for one of a fixed size and leaves the layout request to its caller.
 */
#include "Panel.h"

#include "ColorSet.h"
#include "ElementPosition.h"
#include "ScrollBar.h"
#include "Style/ImageSet.h"
#include "UIWarning.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{

bool bIsTrue(const QString& str)
{
    return str.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

TYColor<float> clrWithOpacity(const YColorSet& oSet, int iState, float fOpacity)
{
    // Works on a local copy, so scaling the alpha leaves the shared colour set as it was.
    TYColor<float> clr = oSet.clrGet(iState);
    clr.a *= fOpacity;
    return clr;
}

// The bar the path names from the panel, when it is a scroll bar.
std::weak_ptr<YScrollBar> poFindScrollBar(YElement& oPanel, const QString& strPath)
{
    if (strPath.isEmpty())
        return {};
    YElement* po = oPanel.poFindByPath(strPath);
    if (!dynamic_cast<YScrollBar*>(po))
        return {};
    // The dynamic_cast above makes this static cast valid. The result goes out as a weak
    // reference, so the panel does not keep a removed bar alive.
    return std::static_pointer_cast<YScrollBar>(po->poSelf());
}

} // namespace

YPanel::YPanel(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YContainer(poParent, oAttributes)
{
    m_strClassName = QStringLiteral("Panel");
}

void YPanel::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    // Each attribute below is applied only when present; one that is absent keeps its earlier
    // value, such as the border widths of 1.
    YContainer::ParseClassAttributes(oAttributes);
    auto fnHas = [&oAttributes](const char* szName) { return oAttributes.hasAttribute(QLatin1String(szName)); };
    auto fnValue = [&oAttributes](const char* szName) { return oAttributes.value(QLatin1String(szName)).toString(); };
    if (fnHas("shadow"))
        m_poShadow = poImageSet(fnValue("shadow"), true);
    if (fnHas("background"))
    {
        m_poBackground = poImageSet(fnValue("background"), false);
        // An image found under the name clears the colour, so a background parsed earlier as a
        // colour does not linger beside it.
        m_poBackgroundColor = m_poBackground ? nullptr : poColorSet(fnValue("background"));
    }
    if (fnHas("foreground"))
        m_poForeground = poImageSet(fnValue("foreground"), true);
    if (fnHas("borderColor"))
        m_poBorderColor = poColorSet(fnValue("borderColor"));
    if (fnHas("borderWidth"))
        ParseIntList(m_aiBorderWidths, fnValue("borderWidth"), true);
    if (fnHas("scrollBarH"))
        m_strScrollBarH = fnValue("scrollBarH");
    if (fnHas("scrollBarV"))
        m_strScrollBarV = fnValue("scrollBarV");
    // Only the panel's own attributes count: a style cannot make panels grow.
    if (m_oStoredAttributes.hasAttribute(QStringLiteral("autoExpand")))
        m_bAutoExpand = bIsTrue(m_oStoredAttributes.value(QStringLiteral("autoExpand")).toString());
}

void YPanel::PaintShadow(const TYElementRect& rectAbsolute)
{
    if (m_poShadow)
        DrawImageSet(*m_poShadow, rectAbsolute, eState());
}

void YPanel::Paint(const TYElementRect& rectAbsolute)
{
    if (m_poBackground)
        DrawImageSet(*m_poBackground, rectAbsolute, eState());
    else if (m_poBackgroundColor)
        // FillRect applies the opacity once more: the fill's alpha is the colour's times the
        // square of the opacity, as panels have always been drawn.
        FillRect(this, rectAbsolute, clrWithOpacity(*m_poBackgroundColor, eState(), m_fOpacity));
}

void YPanel::PaintForeground(const TYElementRect& rectAbsolute)
{
    if (m_poForeground)
        DrawImageSet(*m_poForeground, rectAbsolute, eState());
    const int* ai = m_aiBorderWidths;
    // A border needs a colour and at least one width other than 0. As the widths start at 1,
    // borderColor alone is enough to draw a frame.
    if (m_poBorderColor && (ai[0] != 0 || ai[1] != 0 || ai[2] != 0 || ai[3] != 0))
        FrameRect(rectAbsolute, clrWithOpacity(*m_poBorderColor, eState(), m_fOpacity), ai[0], ai[1], ai[2], ai[3]);
}

void YPanel::OnCreated()
{
    YContainer::OnCreated();
    m_poScrollBarH = poFindScrollBar(*this, m_strScrollBarH);
    m_poScrollBarV = poFindScrollBar(*this, m_strScrollBarV);
}

void YPanel::UpdateScrollBar(YScrollBar& oBar, int nPage, int nContent)
{
    oBar.m_nPage = nPage;
    oBar.m_nTotal = nContent;
    // Page 200 and content 500 allow positions 0 to 300, so a stored 350 drops to 300. Content
    // shorter than the page leaves only 0.
    oBar.m_nPosition = std::clamp(oBar.m_nPosition, 0, std::max(0, nContent - nPage));
    oBar.RequestRepaint();
}

// Runs whatever the flag says, because a bar's position can change while this rect stays the same.
// Without a bar the content sizes are not measured.
void YPanel::OnRectChanged(bool /*bChanged*/)
{
    const std::shared_ptr<YScrollBar> poBarH = m_poScrollBarH.lock();
    const std::shared_ptr<YScrollBar> poBarV = m_poScrollBarV.lock();
    if (!poBarH && !poBarV)
        return;
    // Starts again from 0 so that shrunken content is noticed. Measuring has to come before the
    // shift below, which would take the scroll offset out of the extents.
    m_nContentWidth = 0;
    m_nContentHeight = 0;
    for (const std::shared_ptr<YElement>& poChild : m_apoChildren)
    {
        // A child with a right anchor counts neither towards the width here nor in the horizontal
        // shift below; bottom anchors do the same for the height, independently.
        if (!poChild->bHasRight())
            m_nContentWidth = std::max(m_nContentWidth, poChild->oRect().vecMax.x);
        if (!poChild->bHasBottom())
            m_nContentHeight = std::max(m_nContentHeight, poChild->oRect().vecMax.y);
    }
    auto fnBar = [this](YScrollBar& oBar, int nPage, int nContent)
    {
        UpdateScrollBar(oBar, nPage, nContent);
        // Content equal to the page starts no fade either way. The opacity test keeps a bar that
        // already shows from being faded in again on the next layout.
        if (nContent > nPage && oBar.fOpacity() <= 0.001f)
            oBar.StartFade(false, 0.3f);
        else if (nContent < nPage && oBar.fOpacity() > 0.001f)
            oBar.StartFade(true, 0.3f);
    };
    if (poBarH)
        fnBar(*poBarH, iYRectWidth(m_rect), m_nContentWidth);
    if (poBarV)
        fnBar(*poBarV, iYRectHeight(m_rect), m_nContentHeight);
    // Read only after UpdateScrollBar has clamped the positions. Position 120 moves the children
    // by -120; a bar that is absent gives no shift.
    const int iDx = poBarH ? -poBarH->m_nPosition : 0;
    const int iDy = poBarV ? -poBarV->m_nPosition : 0;
    for (const std::shared_ptr<YElement>& poChild : m_apoChildren)
    {
        const int iShiftX = poChild->bHasRight() ? 0 : iDx;
        const int iShiftY = poChild->bHasBottom() ? 0 : iDy;
        if (iShiftX == 0 && iShiftY == 0)
            continue;
        poChild->ShiftRect(iShiftX, iShiftY);
        poChild->RequestRepaint();
    }
}

// Note the order of the arguments: height comes first.
void YPanel::SetDimensions(int iHeight, int iWidth)
{
    if (iHeight < 0)
    {
        YSetUIWarning(QStringLiteral("SetDimensions - height cannot be negative"));
        return;
    }
    if (iWidth < 0)
    {
        YSetUIWarning(QStringLiteral("SetDimensions - width cannot be negative"));
        return;
    }
    struct SAnchorName
    {
        int iKind;
        const char* szName;
    };
    // Pairs each anchor kind with its attribute name, so the old rules can be written out as
    // attributes and parsed again by CPosition::poFromXml.
    static const SAnchorName s_aAnchors[] = {{CAnchor::eTop, "top"},         {CAnchor::eLeft, "left"},
                                             {CAnchor::eRight, "right"},     {CAnchor::eBottom, "bottom"},
                                             {CAnchor::eCenterH, "centerh"}, {CAnchor::eCenterV, "centerv"}};
    QXmlStreamAttributes oAttributes;
    if (m_poCurrentPosition)
        for (const SAnchorName& o : s_aAnchors)
        {
            const auto it = m_poCurrentPosition->mapRules().find(o.iKind);
            // Kinds without a usable rule are skipped; front() below needs at least one entry.
            if (it == m_poCurrentPosition->mapRules().end() || !it->second || it->second->aEntries().empty())
                continue;
            const CAnchor::SEntry& oEntry = it->second->aEntries().front();
            // The fraction is cut towards zero: 12.7 becomes "12" and -12.7 becomes "-12". A
            // percentage keeps its sign character, as in "50%".
            QString strValue = QString::number(static_cast<long long>(std::trunc(double(oEntry.fValue))));
            if (oEntry.bPercent)
                strValue += QLatin1Char('%');
            oAttributes.append(QString::fromLatin1(o.szName), strValue);
        }
    oAttributes.append(QStringLiteral("width"), QString::number(iWidth));
    oAttributes.append(QStringLiteral("height"), QString::number(iHeight));
    // The panel keeps its named positions; only the current one changes.
    m_poCurrentPosition = CPosition::poFromXml(oAttributes);
}

bool YPanel::bOpaqueToPointer() const
{
    // Expired bars do not count, so a panel without a background stops being opaque once its bars
    // are gone. A shadow, foreground or border alone is not enough.
    return m_poBackground || m_poBackgroundColor || !m_poScrollBarH.expired() || !m_poScrollBarV.expired();
}
