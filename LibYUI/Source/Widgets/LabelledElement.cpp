/*
 * Parses a caption's text, font, colour, side and offset, and draws it next to the element's rect.
 * Paint measures the caption first, since vecCaptionAnchor needs its size to centre it or to place
 * it left of or above the rect.
 */
#include "LabelledElement.h"

#include "ColorSet.h"
#include "Style/FontSet.h"
#include "Text/Font.h"

IYLabelledElement::IYLabelledElement(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : YElement(poParent, oAttributes)
{
}

void IYLabelledElement::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    auto fnHas = [&oAttributes](const char* szName) { return oAttributes.hasAttribute(QLatin1String(szName)); };
    auto fnValue = [&oAttributes](const char* szName) { return oAttributes.value(QLatin1String(szName)).toString(); };
    if (fnHas("label"))
        m_strLabel = fnValue("label");
    if (fnHas("labelFont"))
        m_poLabelFont = poFontSet(fnValue("labelFont"));
    if (fnHas("labelColor"))
        m_poLabelColor = poColorSet(fnValue("labelColor"));
    if (fnHas("labelPosition"))
    {
        // The index found here is stored as the ELabelPosition value, so the names must stay in
        // the enum's order and number five. An unknown name keeps the previous position.
        static const char* const s_aszPositions[] = {"left", "top", "right", "bottom", "topLeft"};
        const QString strPosition = fnValue("labelPosition");
        for (int i = 0; i < 5; ++i)
            if (strPosition.compare(QLatin1String(s_aszPositions[i]), Qt::CaseInsensitive) == 0)
                m_iLabelPosition = i;
    }
    if (fnHas("labelOffset"))
    {
        bool bOk = false;
        const int iOffset = fnValue("labelOffset").toInt(&bOk);
        // Text that is not a whole number, such as "5px", keeps the old offset. A negative offset
        // is accepted and moves the caption towards the rect.
        if (bOk)
            m_iLabelOffset = iOffset;
    }
}

TYElementPoint IYLabelledElement::vecCaptionAnchor(const TYElementRect& rect, int w, int h) const
{
    // For a rect from (10, 20) to (110, 50), a 40 x 12 caption and offset 5, left gives (-35, 29),
    // top (40, 3), right (115, 29), bottom (40, 55) and top left (10, 3).
    const int l = rect.vecMin.x, t = rect.vecMin.y, r = rect.vecMax.x, b = rect.vecMax.y, o = m_iLabelOffset;
    switch (m_iLabelPosition)
    {
    case eLabelTop:
        return TYElementPoint(((l + r) >> 1) - (w >> 1), t - h - o);
    case eLabelRight:
        return TYElementPoint(r + o, ((t + b) >> 1) - (h >> 1));
    case eLabelBottom:
        return TYElementPoint(((l + r) >> 1) - (w >> 1), b + o);
    case eLabelTopLeft:
        return TYElementPoint(l, t - o - h);
    default:
        return TYElementPoint(l - o - w, ((t + b) >> 1) - (h >> 1));
    }
}

void IYLabelledElement::Paint(const TYElementRect& rectAbsolute)
{
    if (!m_poLabelFont || !m_poLabelColor || m_strLabel.isEmpty())
        return;
    const QSize oSize = m_poLabelFont->oTextSize(m_strLabel, fUIScale());
    const int w = oSize.width(), h = oSize.height();
    // The element's text drawing multiplies the alpha by the opacity.
    DrawText(*m_poLabelFont, m_strLabel, vecCaptionAnchor(rectAbsolute, w, h), m_poLabelColor->clrGet(eState()),
             YFont::eHLeft, YFont::eVTop);
}
