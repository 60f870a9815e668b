/*
 * Reads a connector's points, colours and end shapes and paints it as one straight line or three
 * segments. The elbow is kept as a ready pixel offset, m_iDivideOffset, which depends on both
 * points and the divide text. Parsing and the two setters therefore end in UpdateDivide, and code
 * that writes those fields directly has to call it too. Painting only reads the result.
 */
#include "Widgets/Arrow.h"

#include "ColorSet.h"
#include "Widgets/ParsePoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

const TYColor<float> s_clrArrowBlack(0.0f, 0.0f, 0.0f, 1.0f);

bool bReadPoint(const QXmlStreamAttributes& oAttributes, const char* szName, TYElementPoint& vec)
{
    if (!oAttributes.hasAttribute(QLatin1String(szName)))
        return false;
    // The present coordinates go in as starting values. The returned true tells only that the
    // attribute exists, not that its text was a proper point.
    unsigned nX = unsigned(vec.x), nY = unsigned(vec.y);
    bYParsePoint(oAttributes.value(QLatin1String(szName)).toString(), nX, nY);
    // Coordinates beyond the integer range of the tree are kept at its end.
    vec = TYElementPoint(int(std::min<unsigned>(nX, 0x7fffffffu)), int(std::min<unsigned>(nY, 0x7fffffffu)));
    return true;
}

void ReadUnsigned(const QXmlStreamAttributes& oAttributes, const char* szName, unsigned& n)
{
    if (!oAttributes.hasAttribute(QLatin1String(szName)))
        return;
    bool bOk = false;
    const unsigned v = oAttributes.value(QLatin1String(szName)).toString().trimmed().toUInt(&bOk, 10);
    // Text that is not a plain unsigned number, "-3" for instance, leaves the earlier value.
    if (bOk)
        n = v;
}

} // namespace

YArrow::YArrow(YElement* poParent, const QXmlStreamAttributes& oAttributes) : YElement(poParent, oAttributes)
{
    m_strClassName = QStringLiteral("Arrow");
}

void YArrow::ParseClassAttributes(const QXmlStreamAttributes& oAttributes)
{
    bReadPoint(oAttributes, "start", m_vecStart);
    bReadPoint(oAttributes, "end", m_vecEnd);
    if (oAttributes.hasAttribute(QLatin1String("color")))
        m_poColor = poColorSet(oAttributes.value(QLatin1String("color")).toString());
    ReadUnsigned(oAttributes, "thickness", m_nThickness);
    if (oAttributes.hasAttribute(QLatin1String("divideAt")))
        m_strDivide = oAttributes.value(QLatin1String("divideAt")).toString();
    if (oAttributes.hasAttribute(QLatin1String("startShape")))
        m_strStartShape = oAttributes.value(QLatin1String("startShape")).toString();
    ReadUnsigned(oAttributes, "startShapeThickness", m_nStartShapeThickness);
    if (oAttributes.hasAttribute(QLatin1String("startShapeColor")))
        m_poStartShapeColor = poColorSet(oAttributes.value(QLatin1String("startShapeColor")).toString());
    if (oAttributes.hasAttribute(QLatin1String("endShape")))
        m_strEndShape = oAttributes.value(QLatin1String("endShape")).toString();
    ReadUnsigned(oAttributes, "endShapeThickness", m_nEndShapeThickness);
    if (oAttributes.hasAttribute(QLatin1String("endShapeColor")))
        m_poEndShapeColor = poColorSet(oAttributes.value(QLatin1String("endShapeColor")).toString());
    // Has to come last, as it uses the start, end and divide text read above.
    UpdateDivide();
}

void YArrow::SetStart(const TYElementPoint& vecPoint)
{
    m_vecStart = vecPoint;
    UpdateDivide();
}

void YArrow::SetEnd(const TYElementPoint& vecPoint)
{
    m_vecEnd = vecPoint;
    UpdateDivide();
}

void YArrow::UpdateDivide()
{
    QString strText = m_strDivide.trimmed();
    bool bOk = false;
    if (strText.endsWith(QLatin1Char('%')))
    {
        strText.chop(1);
        const unsigned p = strText.trimmed().toUInt(&bOk, 10);
        // Subtracted as doubles, since the difference of two far-apart int coordinates could
        // overflow an int.
        const float fDistance = float(std::abs(double(m_vecEnd.x) - double(m_vecStart.x)));
        // With x going from 10 to 110 and "25%", the distance is 100 and the offset 25. An
        // unreadable percentage counts as 0.
        const float fOffset = std::max(0.0f, float(bOk ? p : 0u) / 100.0f * fDistance);
        // Rounds to the nearest pixel and caps at the largest float below 2^31, so that the cast
        // stays in the range of int.
        m_iDivideOffset = static_cast<int>(std::min(std::floor(fOffset + 0.5f), 2147483520.0f));
        return;
    }
    const unsigned n = strText.toUInt(&bOk, 10);
    // Missing or unreadable text gives 0, which PaintForeground takes as "no elbow".
    m_iDivideOffset = bOk ? int(std::min<unsigned>(n, 0x7fffffffu)) : 0;
}

void YArrow::PaintForeground(const TYElementRect& R)
{
    const int iState = eState();
    const TYColor<float> clr = m_poColor ? m_poColor->clrGet(iState) : s_clrArrowBlack;
    // Both points are relative to the element's top left corner, so moving the element moves the
    // arrow with no change to them.
    const TYElementPoint S(m_vecStart.x + R.vecMin.x, m_vecStart.y + R.vecMin.y);
    const TYElementPoint E(m_vecEnd.x + R.vecMin.x, m_vecEnd.y + R.vecMin.y);
    const float fWidth = float(m_nThickness);
    if (m_iDivideOffset != 0)
    {
        // The elbow lies from the start towards the end, so that an arrow drawn right to
        // left bends between its ends as one drawn left to right does.
        const int X = E.x < S.x ? S.x - m_iDivideOffset : S.x + m_iDivideOffset;
        // From (10, 20) to (110, 60) with an offset of 25 the line runs through (35, 20) and (35,
        // 60).
        DrawLine(this, S, TYElementPoint(X, S.y), clr, fWidth);
        DrawLine(this, TYElementPoint(X, S.y), TYElementPoint(X, E.y), clr, fWidth);
        DrawLine(this, TYElementPoint(X, E.y), E, clr, fWidth);
    }
    else
        DrawLine(this, S, E, clr, fWidth);
    // The shapes come after the line and so lie on top of its ends.
    PaintShape(m_strStartShape, m_nStartShapeThickness, m_poStartShapeColor.get(), S);
    PaintShape(m_strEndShape, m_nEndShapeThickness, m_poEndShapeColor.get(), E);
}

void YArrow::PaintShape(const QString& strShape, unsigned nThickness, YColorSet* poColor, const TYElementPoint& p)
{
    // Only "circle", in any case, draws something; other names, and an unset one, leave the end
    // bare.
    if (strShape.compare(QLatin1String("circle"), Qt::CaseInsensitive) != 0)
        return;
    const TYColor<float> clr = poColor ? poColor->clrGet(eState()) : s_clrArrowBlack;
    // Half the thickness, rounded down, is the reach to each side of the point: 7 gives 3, a box
    // from p - 3 to p + 3.
    const int c = static_cast<int>(std::min(nThickness, 0x7fffffffu) * 0.5);
    DrawProgressArc(oYRect(p.x - c, p.y - c, p.x + c, p.y + c), clr, clr, int(std::min(nThickness, 0x7fffffffu)), 0.0);
}
