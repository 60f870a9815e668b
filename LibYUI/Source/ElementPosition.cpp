/*
 * Turns the placement rules of UI XML into rectangles. poFromXml makes an anchor for each rule
 * attribute present, and poFromText cuts the attribute's text into entries sorted by threshold. At
 * layout, oResolve runs the same helper for the horizontal and the vertical axis: an anchor picks
 * the entry that suits the offered extent and yields a coordinate or a size, and the helper
 * combines these by a fixed precedence. A rule that is absent or has no suiting entry drops out,
 * which leaves the natural size or the offered span.
 */
#include "ElementPosition.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

std::shared_ptr<YElement::CAnchor> YElement::CAnchor::poFromText(EKind eKind, const QString& strText)
{
    auto poAnchor = std::make_shared<CAnchor>();
    // Relies on the order of EKind: the four edges come first, with eBottom (3) as the last.
    poAnchor->m_bEdge = eKind <= eBottom;
    poAnchor->m_bFarEdge = eKind == eRight || eKind == eBottom;
    for (const QString& strPart : strText.split(QLatin1Char(',')))
    {
        QString strEntry = strPart.trimmed();
        SEntry oEntry;
        const int iColon = strEntry.indexOf(QLatin1Char(':'));
        if (iColon >= 0)
        {
            bool bOk = false;
            const int iThreshold = strEntry.left(iColon).trimmed().toInt(&bOk);
            oEntry.iThreshold = bOk ? iThreshold : 0;
            strEntry = strEntry.mid(iColon + 1).trimmed();
        }
        if (poAnchor->m_bEdge && strEntry.startsWith(QLatin1Char('!')))
        {
            // The flip is kept for the anchor as a whole, so one marked entry changes the
            // measuring side of the others too.
            poAnchor->m_bFlipped = true;
            strEntry = strEntry.mid(1).trimmed();
        }
        if (strEntry.endsWith(QLatin1Char('%')))
        {
            oEntry.bPercent = true;
            strEntry.chop(1);
        }
        bool bOk = false;
        const float fValue = strEntry.trimmed().toFloat(&bOk);
        // NaN and infinities become 0 here; a NaN would pass through the clamp in bResolve and
        // reach the cast to int.
        oEntry.fValue = bOk && std::isfinite(fValue) ? fValue : 0.0f;
        // An entry for every extent counts only as the first entry: later ones would shadow
        // nothing but could never apply.
        if (oEntry.iThreshold <= 0 && !poAnchor->m_aEntries.empty())
            continue;
        poAnchor->m_aEntries.push_back(oEntry);
    }
    // bResolve takes the first entry that fits, so the largest threshold must lead. "10,500:20"
    // becomes 500:20, 0:10: an extent of 600 picks 20, one of 400 picks 10. Being stable, the sort
    // lets the earlier of two equal thresholds win.
    std::stable_sort(poAnchor->m_aEntries.begin(), poAnchor->m_aEntries.end(),
                     [](const SEntry& a, const SEntry& b) { return a.iThreshold > b.iThreshold; });
    return poAnchor;
}

bool YElement::CAnchor::bResolve(int iOrigin, int iExtent, int& iCoordinate) const
{
    const SEntry* poEntry = nullptr;
    for (const SEntry& oEntry : m_aEntries)
        if (oEntry.iThreshold <= iExtent)
        {
            poEntry = &oEntry;
            break;
        }
    if (!poEntry)
        return false;
    const double dValue = poEntry->bPercent ? double(iExtent) * poEntry->fValue * 0.01 : double(poEntry->fValue);
    // Values from UI XML stay within 2^24 px either way: far beyond any screen, and sums of a
    // few of them still fit an int (a value such as "1e30" would not).
    constexpr double dLimit = double(1 << 24);
    // Halves round upwards, also below zero: 2.5 gives 3, -2.5 gives -2. The clamp must precede
    // the cast, since converting an out-of-range double to int is undefined.
    const int c = static_cast<int>(std::clamp(std::floor(dValue + 0.5), -dLimit, dLimit));
    if (m_bEdge)
    {
        // True for a plain left or top and for a flipped right or bottom. With origin 100 and
        // extent 400, right "10" gives 490 and right "!10" gives 110.
        const bool bFromNear = m_bFarEdge == m_bFlipped;
        iCoordinate = bFromNear ? iOrigin + c : iOrigin + iExtent - c;
        return true;
    }
    // For centres and sizes a negative value counts back from the far end: a width of -20 in an
    // extent of 400 gives 380.
    iCoordinate = c >= 0 ? iOrigin + c : iOrigin + iExtent + c;
    return true;
}

std::shared_ptr<YElement::CPosition> YElement::CPosition::poFromXml(const QXmlStreamAttributes& oAttributes)
{
    struct SRule
    {
        const char* szName;
        CAnchor::EKind eKind;
    };
    static const SRule s_aRules[] = {{"left", CAnchor::eLeft},       {"right", CAnchor::eRight},
                                     {"top", CAnchor::eTop},         {"bottom", CAnchor::eBottom},
                                     {"centerh", CAnchor::eCenterH}, {"centerv", CAnchor::eCenterV},
                                     {"width", CAnchor::eWidth},     {"height", CAnchor::eHeight}};
    auto poPosition = std::make_shared<CPosition>();
    poPosition->m_strName = oAttributes.value(QStringLiteral("name")).toString();
    bool bHorizontal = false;
    bool bVertical = false;
    for (const SRule& oRule : s_aRules)
    {
        const QString strName = QString::fromLatin1(oRule.szName);
        if (!oAttributes.hasAttribute(strName))
            continue;
        poPosition->m_mapRules[oRule.eKind] =
            CAnchor::poFromText(oRule.eKind, oAttributes.value(strName).toString());
        const bool bIsHorizontal = oRule.eKind == CAnchor::eLeft || oRule.eKind == CAnchor::eRight ||
                                   oRule.eKind == CAnchor::eCenterH || oRule.eKind == CAnchor::eWidth;
        (bIsHorizontal ? bHorizontal : bVertical) = true;
    }
    // Without a rule on each axis there is no position; presence of the attribute is enough,
    // whatever its text.
    if (!bHorizontal || !bVertical)
        return nullptr;
    return poPosition;
}

std::shared_ptr<YElement::CAnchor> YElement::CPosition::poRule(int iKind) const
{
    const auto it = m_mapRules.find(iKind);
    return it == m_mapRules.end() ? nullptr : it->second;
}

namespace
{

// One axis of a position: near edge, far edge, centre and size rules resolved in the
// available span, applied to the span [iLow, iHigh) that starts as the available one (or the
// natural size).
void ResolvePositionAxis(const std::shared_ptr<YElement::CAnchor>& poNear,
                         const std::shared_ptr<YElement::CAnchor>& poFar,
                         const std::shared_ptr<YElement::CAnchor>& poCenter,
                         const std::shared_ptr<YElement::CAnchor>& poSize, int iOrigin, int iExtent, int iNatural,
                         int& iLow, int& iHigh)
{
    int L = 0, R = 0, C = 0, W = 0;
    const bool bL = poNear && poNear->bResolve(iOrigin, iExtent, L);
    const bool bR = poFar && poFar->bResolve(iOrigin, iExtent, R);
    const bool bC = poCenter && poCenter->bResolve(iOrigin, iExtent, C);
    // A size is a length, not a place, so it is resolved from origin 0.
    const bool bW = poSize && poSize->bResolve(0, iExtent, W);
    // Two edges settle the axis; centre and size rules are then ignored.
    if (bL && bR)
    {
        iLow = L;
        iHigh = R;
        return;
    }
    if (bL || bR)
    {
        if (bC)
        {
            // The edge is mirrored about the centre: L = 100 and C = 300 give 100 to 500. An edge
            // on or beyond the centre leaves the span as it came in.
            if (bL && L < C)
            {
                iLow = L;
                iHigh = 2 * C - L;
            }
            else if (bR && C < R)
            {
                iHigh = R;
                iLow = 2 * C - R;
            }
            return;
        }
        // An explicit size takes precedence over the natural one. If neither is above 0, just the
        // anchored edge moves and the other stays.
        const int w = bW ? W : iNatural;
        if (w > 0)
        {
            iLow = bL ? L : R - w;
            iHigh = bL ? L + w : R;
        }
        else if (bL)
            iLow = L;
        else
            iHigh = R;
        return;
    }
    if (bC)
    {
        const int w = bW ? W : iNatural;
        if (w > 0)
        {
            // The odd pixel goes to the far side, so the width is kept: w = 5 gives C - 2 to C +
            // 3.
            iLow = C - w / 2;
            iHigh = C + w - w / 2;
        }
        return;
    }
    if (bW)
        iHigh = iLow + W;
}

} // namespace

TYElementRect YElement::CPosition::oResolve(const TYElementRect& rectAvailable, int iNaturalWidth,
                                            int iNaturalHeight) const
{
    TYElementRect r = rectAvailable;
    if (iNaturalWidth > 0)
        r.vecMax.x = rectAvailable.vecMin.x + iNaturalWidth;
    if (iNaturalHeight > 0)
        r.vecMax.y = rectAvailable.vecMin.y + iNaturalHeight;
    // Rules are measured against the offered rectangle, not against r, which may already be cut to
    // the natural size; r is merely the span to adjust.
    ResolvePositionAxis(poRule(CAnchor::eLeft), poRule(CAnchor::eRight), poRule(CAnchor::eCenterH),
                        poRule(CAnchor::eWidth), rectAvailable.vecMin.x, iYRectWidth(rectAvailable), iNaturalWidth,
                        r.vecMin.x, r.vecMax.x);
    ResolvePositionAxis(poRule(CAnchor::eTop), poRule(CAnchor::eBottom), poRule(CAnchor::eCenterV),
                        poRule(CAnchor::eHeight), rectAvailable.vecMin.y, iYRectHeight(rectAvailable), iNaturalHeight,
                        r.vecMin.y, r.vecMax.y);
    return r;
}

bool YElement::CPosition::bFixedSize() const
{
    auto fnCount = [this](int a, int b, int c)
    { return int(m_mapRules.count(a)) + int(m_mapRules.count(b)) + int(m_mapRules.count(c)); };
    // Two of near edge, far edge and centre determine a size as well as a size rule does. Only the
    // presence of rules counts here, not whether an entry applies at some extent.
    const bool bWidth =
        m_mapRules.count(CAnchor::eWidth) || fnCount(CAnchor::eLeft, CAnchor::eRight, CAnchor::eCenterH) >= 2;
    const bool bHeight =
        m_mapRules.count(CAnchor::eHeight) || fnCount(CAnchor::eTop, CAnchor::eBottom, CAnchor::eCenterV) >= 2;
    return bWidth && bHeight;
}
