/*
 * Sizes, places and paints a text popup next to an anchor. ApplyAttributes resolves the look
 * through the owner; after that each drawing call derives the rect afresh from its anchor with
 * oPopupRect, and the rect stored by Layout is not read here. The height follows from the text:
 * WrapText gives the line count and iLineHeight the step. Paint uses the same two again, so box
 * and text must keep sharing them.
 */
#include "TooltipPanel.h"

#include "ColorSet.h"
#include "Element.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"

#include <algorithm>
#include <climits>

void YTooltipPanel::ApplyAttributes(const QXmlStreamAttributes& oAttributes)
{
    if (!m_poOwner)
        return;
    auto fnValue = [&](const char* szName) { return oAttributes.value(QLatin1String(szName)).toString(); };
    auto fnHas = [&](const char* szName) { return oAttributes.hasAttribute(QLatin1String(szName)); };
    if (fnHas("popupBackground"))
        m_poBackground = m_poOwner->poImageSet(fnValue("popupBackground"), true);
    if (fnHas("popupShadow"))
        m_poShadow = m_poOwner->poImageSet(fnValue("popupShadow"), true);
    if (fnHas("popupFont"))
        m_poFont = m_poOwner->poFontSet(fnValue("popupFont"));
    if (fnHas("popupTextColor"))
        m_poTextColor = m_poOwner->poColorSet(fnValue("popupTextColor"));
    if (fnHas("popupBorder"))
        m_poBorder = m_poOwner->poColorSet(fnValue("popupBorder"));
    // A number that does not parse leaves its field as it was, so a bad "popupWidth" on a fresh
    // panel keeps 240.
    for (const auto& [szName, piValue] : {std::pair{"popupWidth", &m_iWidth}, std::pair{"popupSpacing", &m_iSpacing}})
        if (fnHas(szName))
        {
            bool bOk = false;
            const int i = fnValue(szName).trimmed().toInt(&bOk);
            if (bOk)
                *piValue = i;
        }
    if (fnHas("popupPadding"))
        YElement::ParseIntList(m_aiPadding, fnValue("popupPadding"), true);
    if (fnHas("popupBorderWidth"))
        YElement::ParseIntList(m_aiBorderWidths, fnValue("popupBorderWidth"), true);
}

float YTooltipPanel::fScale() const
{
    return m_poOwner ? m_poOwner->fUIScale() : 1.0f;
}

// Wraps greedily: words join the line while the measured candidate fits, and the one that
// overflows starts the next line. With words 50 wide, a space of 5 and a limit of 110, two words
// measure 105 and stay together, while a third would make 160 and moves down.
QStringList YTooltipPanel::WrapText(const QString& strText, int iMaxWidth)
{
    QStringList astrLines;
    if (strText.isEmpty())
        return astrLines;
    if (!m_poFont || iMaxWidth <= 0)
        return QStringList{strText};
    const float fUIScale = fScale();
    for (const QString& strLine : strText.split(QLatin1Char('\n')))
    {
        // Runs of spaces collapse to one and outer spaces vanish, because lines are rebuilt from
        // their words.
        const QStringList astrWords = strLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (astrWords.isEmpty())
        {
            // A blank line stays as an empty entry and so still takes up a line's height.
            astrLines.append(QString());
            continue;
        }
        QString strCurrent;
        for (const QString& strWord : astrWords)
        {
            const QString strCandidate = strCurrent.isEmpty() ? strWord : strCurrent + QLatin1Char(' ') + strWord;
            // An empty strCurrent accepts a word of any width; without that check an overlong
            // first word would append an empty line before itself.
            if (!strCurrent.isEmpty() && m_poFont->oTextSize(strCandidate, fUIScale).width() > iMaxWidth)
            {
                astrLines.append(strCurrent);
                strCurrent = strWord;
            }
            else
                strCurrent = strCandidate;
        }
        if (!strCurrent.isEmpty())
            astrLines.append(strCurrent);
    }
    return astrLines;
}

// One height serves all lines, measured from a fixed sample instead of the text; 16 is used
// without a font or when the measure is below 1.
int YTooltipPanel::iLineHeight()
{
    if (!m_poFont)
        return 16;
    const int iHeight = m_poFont->oTextSize(QStringLiteral("Aj"), fScale()).height();
    return iHeight < 1 ? 16 : iHeight;
}

TYElementRect YTooltipPanel::oPopupRect(const TYElementRect& A)
{
    // In 64 bits: widths, spacings and paddings come from UI XML.
    using TWide = long long;
    const TWide nWidth = m_iWidth;
    // Padding runs left, top, right, bottom: the defaults leave 240 - 12 - 12 = 216 for text.
    // Padding wider than the panel gives 0, which WrapText takes as no wrapping.
    const TWide nTextWidth = std::max<TWide>(0, nWidth - m_aiPadding[0] - m_aiPadding[2]);
    // At least one line is counted, so an empty text still yields a box of one line plus padding.
    const TWide nLines =
        std::max<TWide>(1, WrapText(m_strText, int(std::min<TWide>(nTextWidth, INT_MAX))).size());
    const TWide H = TWide(iLineHeight()) * nLines + m_aiPadding[1] + m_aiPadding[3];
    TWide x = TWide(A.vecMax.x) + m_iSpacing;
    TWide y = A.vecMin.y;
    YElement* poRoot = m_poOwner ? (m_poOwner->poRoot() ? m_poOwner->poRoot() : m_poOwner) : nullptr;
    if (poRoot && bYRectValid(poRoot->oRect()))
    {
        const TYElementRect& B = poRoot->oRect();
        // Example with a root from 0 to 300, an anchor from 100 to 140 and the default sizes: the
        // right side would end at 148 + 240 = 388, the left would start at 100 - 8 - 240 = -148,
        // so x becomes max(0, 300 - 240) = 60.
        if (B.vecMax.x < x + nWidth)
        {
            x = TWide(A.vecMin.x) - m_iSpacing - nWidth;
            if (x < B.vecMin.x)
                x = std::max<TWide>(B.vecMin.x, B.vecMax.x - nWidth);
        }
        else if (x < B.vecMin.x)
            x = B.vecMin.x;
        if (B.vecMax.y < y + H)
            y = B.vecMax.y - H;
        // Comes after the bottom check so that a popup taller than the root keeps its top inside
        // and overruns the bottom.
        if (y < B.vecMin.y)
            y = B.vecMin.y;
    }
    auto fnInt = [](TWide n) { return int(std::clamp<TWide>(n, INT_MIN, INT_MAX)); };
    return oYRect(fnInt(x), fnInt(y), fnInt(x + nWidth), fnInt(y + H));
}

void YTooltipPanel::Layout(const TYElementRect& rectAnchor, float /*fOpacity*/)
{
    m_rectPanel = oPopupRect(rectAnchor);
}

void YTooltipPanel::PaintShadow(const TYElementRect& rectAnchor, float fOpacity)
{
    if (!m_bShown || !m_poShadow || !m_poOwner)
        return;
    m_poOwner->PrepareClipForAnyExtent();
    m_poShadow->Draw(oPopupRect(rectAnchor), eStateFocused, fScale(), fOpacity);
}

void YTooltipPanel::Paint(const TYElementRect& rectAnchor, float fOpacity)
{
    if (!m_bShown || !m_poOwner)
        return;
    const TYElementRect P = oPopupRect(rectAnchor);
    if (m_poBackground)
    {
        m_poOwner->PrepareClipForAnyExtent();
        m_poBackground->Draw(P, eStateFocused, fScale(), fOpacity);
    }
    const int* b = m_aiBorderWidths;
    if (m_poBorder && (b[0] || b[1] || b[2] || b[3]))
    {
        // FrameRect applies the owner's opacity, which is the opacity every owner paints its
        // popup with: borders take it once, like images.
        m_poOwner->FrameRect(P, m_poBorder->clrGet(eStateFocused), b[0], b[1], b[2], b[3]);
    }
    if (!m_poFont || !m_poTextColor || m_strText.isEmpty())
        return;
    const TYElementRect T =
        oYRect(P.vecMin.x + m_aiPadding[0], P.vecMin.y + m_aiPadding[1], P.vecMax.x - m_aiPadding[2],
               P.vecMax.y - m_aiPadding[3]);
    const QStringList astrLines = WrapText(m_strText, iYRectWidth(T));
    const int iLine = iLineHeight();
    TYColor<float> clr = m_poTextColor->clrGet(eStateFocused);
    // The font is drawn directly, not through the owner, so the opacity has to be multiplied in
    // here.
    clr.a *= fOpacity;
    // A refused push returns before PopClip; only a successful one may be popped.
    if (!m_poOwner->bPushClip(T, true))
        return;
    if (iYRectWidth(m_poOwner->oCurrentClip()) > 0 && iYRectHeight(m_poOwner->oCurrentClip()) > 0)
    {
        m_poOwner->PrepareClipForAnyExtent();
        int y = T.vecMin.y;
        for (const QString& strLine : astrLines)
        {
            m_poFont->DrawText(strLine, TYElementPoint(T.vecMin.x, y), fScale(), clr, 0, 1);
            y += iLine;
        }
    }
    m_poOwner->PopClip();
}
