/*
 * Draws a label's text inside a box with optional shadow, background and border. Painting is split
 * into three methods, for the shadow, for background and text, and for the border; each picks its
 * images or colours by the element's current state. The text is placed within the padding by
 * alignment and may be shortened to the width left there. Shortening affects only what is drawn,
 * while the stored text stays whole.
 */
#include "ColorSet.h"
#include "ElementPosition.h"
#include "Label.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "Text/Font.h"

YTextBox::YTextBox(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YLabel(poParent, oAttributes, 1)
{
    m_strClassName = QStringLiteral("TextBox");
}

void YTextBox::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    YLabel::ParseClassAttributes(oAttributes);
    auto fnHas = [&oAttributes](const char* szName) { return oAttributes.hasAttribute(QLatin1String(szName)); };
    auto fnValue = [&oAttributes](const char* szName) { return oAttributes.value(QLatin1String(szName)).toString(); };
    if (fnHas("shadow"))
        m_poShadow = poImageSet(fnValue("shadow"), true);
    if (fnHas("background"))
    {
        // The name is tried as an image set first and as a colour only if that yields nothing, so
        // at most one of the two is set and Paint can test them in turn.
        m_poBackground = poImageSet(fnValue("background"), false);
        m_poBackgroundColor = m_poBackground ? nullptr : poColorSet(fnValue("background"));
    }
    if (fnHas("borderColor"))
        m_poBorderColor = poColorSet(fnValue("borderColor"));
    if (fnHas("borderWidth"))
        ParseIntList(m_aiBorderWidths, fnValue("borderWidth"), true);
    // Unlike every other attribute, a list without it switches shortening off.
    if (!fnHas("shortenToFit"))
        m_iShorten = eShortenOff;
    else
    {
        // A mode that matches none of these names leaves the earlier setting in place.
        const QString strMode = fnValue("shortenToFit");
        if (strMode.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            strMode.compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0)
            m_iShorten = eShortenNormal;
        else if (strMode.compare(QLatin1String("filename"), Qt::CaseInsensitive) == 0)
            m_iShorten = eShortenFileName;
    }
}

void YTextBox::PaintShadow(const TYElementRect& rectAbsolute)
{
    if (m_poShadow)
        DrawImageSet(*m_poShadow, rectAbsolute, eState());
}

QString YTextBox::strShownText(int iContentWidth)
{
    if (m_iShorten == eShortenOff || !m_poFont)
        return m_strText;
    return m_poFont->strElide(m_strText, iContentWidth, fUIScale(), m_iShorten == eShortenFileName, true);
}

void YTextBox::Paint(const TYElementRect& rectAbsolute)
{
    if (m_poBackground)
        DrawImageSet(*m_poBackground, rectAbsolute, eState());
    else if (m_poBackgroundColor)
    {
        TYColor<float> clr = m_poBackgroundColor->clrGet(eState());
        // Fill and border colours need the opacity multiplied in by hand, unlike the text colour
        // further down.
        clr.a *= m_fOpacity;
        FillRect(this, rectAbsolute, clr);
    }
    if (!m_poFont || !m_poTextColor || m_strText.isEmpty())
        return;
    // The padding runs left, top, right, bottom. A box from 0 to 100 with 8 on the left and 12 on
    // the right leaves 8 to 88, so the text is shortened to 80 pixels.
    const TYElementRect c =
        oYRect(rectAbsolute.vecMin.x + m_aiPadding[0], rectAbsolute.vecMin.y + m_aiPadding[1],
               rectAbsolute.vecMax.x - m_aiPadding[2], rectAbsolute.vecMax.y - m_aiPadding[3]);
    // x and y are only an anchor point; the alignment passed to DrawText decides on which side of
    // it the text lies. For the box from 8 to 88, centred text is anchored at 48.
    int x = c.vecMin.x;
    if (m_iAlignH == 2)
        x = (c.vecMin.x + c.vecMax.x) >> 1;
    else if (m_iAlignH == 3)
        x = c.vecMax.x;
    int y = c.vecMin.y;
    if (m_iAlignV == 2)
    {
        // The last line's baseline on the bottom edge.
        const std::shared_ptr<YFont> poFont = m_poFont->poFont(1.0f);
        // Each line break lifts the first baseline by one line height: three lines of 20 above a
        // bottom edge at 100 start at 60, which puts the last one at 100.
        y = c.vecMax.y - (poFont ? poFont->m_nLineHeight : 0) * int(m_strText.count(QLatin1Char('\n')));
    }
    else if (m_iAlignV == 3)
        y = (c.vecMin.y + c.vecMax.y) >> 1;
    else if (m_iAlignV == 4)
        y = c.vecMax.y;
    // The element's text drawing multiplies the alpha by the opacity.
    DrawText(*m_poFont, strShownText(iYRectWidth(c)), TYElementPoint(x, y), m_poTextColor->clrGet(eState()),
             iFontAlignH(m_iAlignH), iFontAlignV(m_iAlignV));
}

void YTextBox::PaintForeground(const TYElementRect& rectAbsolute)
{
    const int* ai = m_aiBorderWidths;
    if (!m_poBorderColor || (ai[0] == 0 && ai[1] == 0 && ai[2] == 0 && ai[3] == 0))
        return;
    TYColor<float> clr = m_poBorderColor->clrGet(eState());
    clr.a *= m_fOpacity;
    FrameRect(rectAbsolute, clr, ai[0], ai[1], ai[2], ai[3]);
}

void YTextBox::SetText(const QString& strText)
{
    if (strText == m_strText)
        return;
    m_strText = strText;
    // The cached measurement belongs to the old text. A new layout is requested unless the current
    // position has a fixed size, because the text cannot change the box then; the repaint is
    // needed either way.
    m_bMeasured = false;
    if (!m_poCurrentPosition || !m_poCurrentPosition->bFixedSize())
        RequestLayout();
    RequestRepaint();
}
