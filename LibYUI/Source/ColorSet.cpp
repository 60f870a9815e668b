/*
 * Evaluates colour expressions against a palette and keeps the results as one colour per element
 * state. bParse walks the parts from left to right, handing those with a colon to bOperation and
 * the others to bEvaluatePart; a palette name met on the way leads through clrOfEntry back into
 * clrParse, so evaluation recurses along the names. Palette entries are evaluated lazily: setting
 * one marks its dependents stale, and the next lookup computes and stores the colour. A colour set
 * read from XML holds finished colours, so a palette change made afterwards does not reach it.
 */
#include "ColorSet.h"

#include "ElementState.h"
#include "Math/ColorParser.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{

// Material colours of the project's printer profiles are read as colour expressions
// against the global palette.
const bool s_bColorParser = []
{
    // Installed while the program's statics are built. The palette is fetched inside the lambda,
    // at each call, so nothing here depends on the order in which other statics are constructed.
    YSetColorParser([](const QString& strText, const TYColor<float>& clrStart, TYColor<float>* pclrOut)
                    { return YColorSet::bParse(YColorSet::oGlobalPalette(), strText, clrStart, *pclrOut); });
    // The value itself carries no meaning; it gives the static an initialiser, which is what makes
    // the lambda run.
    return true;
}();

using TColor = TYColor<float>;

// All four channels move together, alpha included. t is not clamped: a value outside 0 to 1
// extrapolates beyond the two colours.
TColor clrLerp(const TColor& clrFrom, const TColor& clrTo, float t)
{
    return {clrFrom.r + (clrTo.r - clrFrom.r) * t, clrFrom.g + (clrTo.g - clrFrom.g) * t,
            clrFrom.b + (clrTo.b - clrFrom.b) * t, clrFrom.a + (clrTo.a - clrFrom.a) * t};
}

bool bParseFloat(const QString& strText, float& f)
{
    bool bOk = false;
    f = strText.trimmed().toFloat(&bOk); // QString parses in the C locale
    return bOk;
}

// BT.601 luma and chroma.
void ToYUV(const TColor& clr, float& fY, float& fU, float& fV)
{
    // The luma weights add up to 1, so a grey keeps its own value as fY, and its fU and fV come
    // out at practically zero.
    fY = 0.299f * clr.r + 0.587f * clr.g + 0.114f * clr.b;
    fU = -0.14713f * clr.r - 0.28886f * clr.g + 0.436f * clr.b;
    fV = 0.615f * clr.r - 0.51499f * clr.g - 0.10001f * clr.b;
}

// The squared distance is enough because bOperation just compares two of them, which saves the
// root. Alpha plays no part.
float fDistanceYUV(const TColor& clrA, const TColor& clrB)
{
    float fYA, fUA, fVA, fYB, fUB, fVB;
    ToYUV(clrA, fYA, fUA, fVA);
    ToYUV(clrB, fYB, fUB, fVB);
    return (fYA - fYB) * (fYA - fYB) + (fUA - fUB) * (fUA - fUB) + (fVA - fVB) * (fVA - fVB);
}

// Goes through HSL and back: lightness and saturation are kept, the hue is turned by fDegrees, and
// alpha is not touched. Pure red (1, 0, 0) has fL 0.5, fS 1 and hue 0; turned by 120 it gives fQ 1
// and fO 0, so green reads the channel curve at 120 (1), red at 240 (0) and blue at 0 (0): pure
// green.
void RotateHue(TColor& clr, float fDegrees)
{
    const float fMax = std::max({clr.r, clr.g, clr.b});
    const float fMin = std::min({clr.r, clr.g, clr.b});
    const float fL = (fMax + fMin) / 2;
    const float fD = fMax - fMin;
    float fS = 0;
    float fH = 0;
    // A grey has no hue, and the divisions by fD below would blow up; such a colour keeps fS at 0
    // and leaves through the grey branch further down.
    if (fD > 1e-6f)
    {
        fS = fMax + fMin <= 1 ? fD / (fMax + fMin) : fD / (2 - fMax - fMin);
        if (fMax - clr.r < 1e-6f)
            fH = 60 * (clr.g - clr.b) / fD;
        else if (fMax - clr.g < 1e-6f)
            fH = 60 * (clr.b - clr.r) / fD + 120;
        else
            fH = 60 * (clr.r - clr.g) / fD + 240;
        if (fH >= 360)
            fH -= 360;
        // With red as the largest channel and blue above green, the first formula gives a negative
        // angle; this brings it back into 0 to 360.
        if (fH < 0)
            fH += 360;
    }
    fH = std::fmod(fH + fDegrees, 360.0f);
    if (fS == 0)
    {
        clr.r = clr.g = clr.b = fL;
        return;
    }
    // fQ and fO are the highest and lowest value a channel can take at this lightness and
    // saturation; the hue then decides where each channel lies between them.
    const float fQ = fL <= 0.5f ? fL * (1 + fS) : fL + fS - fL * fS;
    const float fO = 2 * fL - fQ;
    clr.g = YColorSet::fHueChannel(fO, fQ, fH);
    clr.r = YColorSet::fHueChannel(fO, fQ, fH + 120);
    clr.b = YColorSet::fHueChannel(fO, fQ, fH - 120);
}

// One item of an adjustment list ("+L20%"); false when it is malformed.
bool bAdjust(const QString& strItem, TColor& clr)
{
    if (!strItem.startsWith(QLatin1Char('+')) && !strItem.startsWith(QLatin1Char('-')))
        return false;
    const bool bNegative = strItem.startsWith(QLatin1Char('-'));
    const QString strRest = strItem.mid(1).trimmed();
    if (strRest.isEmpty())
        return false;
    const QChar chLetter = strRest.at(0).toUpper();
    QString strNumber = strRest.mid(1).trimmed();
    float fValue = 0;
    if (strNumber.endsWith(QLatin1Char('%')))
    {
        // The number is divided by 100 whatever the letter, so "+L20%" and "+L0.2" are the same
        // adjustment. A hue is meant in degrees, as in "+H15".
        if (!bParseFloat(strNumber.chopped(1), fValue))
            return false;
        fValue /= 100;
    }
    else if (!bParseFloat(strNumber, fValue))
        return false;
    const float p = bNegative ? -fValue : fValue;
    if (chLetter == QLatin1Char('H'))
        RotateHue(clr, p);
    else if (chLetter == QLatin1Char('L'))
    {
        // Towards white by inverting, scaling towards black and inverting back.
        const auto Invert = [&clr]
        {
            clr.r = 1 - clr.r;
            clr.g = 1 - clr.g;
            clr.b = 1 - clr.b;
        };
        if (p > 0)
            Invert();
        // For a colour channel of 0.5, "+L20%" inverts to 0.5, scales to 0.4 and inverts back to
        // 0.6, while "-L20%" scales straight to 0.4.
        const float f = 1 - std::fabs(p);
        clr.r *= f;
        clr.g *= f;
        clr.b *= f;
        clr.a *= f;
        if (p > 0)
            Invert();
    }
    else if (chLetter == QLatin1Char('S'))
    {
        // Stretches each channel's distance from the luma. As the luma weights add up to 1, fY
        // itself stays the same; "-S100%" makes the factor 0 and leaves a grey of that luma.
        const float fY = 0.299f * clr.r + 0.587f * clr.g + 0.114f * clr.b;
        clr.r = (clr.r - fY) * (1 + p) + fY;
        clr.g = (clr.g - fY) * (1 + p) + fY;
        clr.b = (clr.b - fY) * (1 + p) + fY;
    }
    else if (chLetter == QLatin1Char('T'))
    {
        // Red and blue are scaled in opposite directions, by k and 1/k. m is chosen so that white
        // keeps a luma of 1: the weighted sum of k, 1 and 1/k times m is 1. At p = 0 both factors
        // are 1 and the colour stays as it is.
        const float k = std::pow(2.0f, p);
        const float m = 1 / (0.299f * k + 0.587f + 0.114f / k);
        clr.r *= k * m;
        clr.g *= m;
        clr.b *= m / k;
        clr.a *= m;
    }
    else if (chLetter == QLatin1Char('M'))
    {
        // Red and blue move together by k and green the other way by j, with k * k * j equal to 1.
        // As in the branch above, m holds the luma of white at 1.
        const float k = std::pow(2.0f, p / 2);
        const float j = std::pow(2.0f, -p);
        const float m = 1 / (0.299f * k + 0.587f * j + 0.114f * k);
        clr.r *= m * k;
        clr.g *= m * j;
        clr.b *= m * k;
        clr.a *= m;
    }
    return true;
}

// The colour of a palette entry, evaluating its expression when that is out of date. The
// flag is set before the evaluation, so an entry that mentions itself meets its own last
// colour instead of recursing.
const TColor& clrOfEntry(YColorSet::TPalette& oPalette, YColorSet::SPaletteEntry& oEntry, const TColor& clrBuilt)
{
    if (!oEntry.strExpression.isEmpty() && !oEntry.bEvaluated)
    {
        const QString strExpression = oEntry.strExpression;
        // The result is stored, so clrBuilt matters just for the lookup that evaluates; later
        // lookups return the stored colour whatever they pass.
        const TColor clr = YColorSet::clrParse(oPalette, strExpression, clrBuilt, &oEntry.bEvaluated);
        oEntry.clrColor = clr;
    }
    return oEntry.clrColor;
}

// Marks every entry that mentions the name, and those mentioning them, out of date.
void InvalidateDependents(YColorSet::TPalette& oPalette, const QString& strName)
{
    // Holds the names already queued. Without it, two entries that mention each other would keep
    // queueing one another and the loop would not end.
    std::set<QString> setChanged{strName};
    std::vector<QString> astrPending{strName};
    while (!astrPending.empty())
    {
        const QString strChanged = astrPending.back();
        astrPending.pop_back();
        // The match is a plain substring search, so a change to "red" also marks an entry that
        // mentions "darkred". Marking too many entries costs one more evaluation and nothing else.
        for (auto& [strEntry, oEntry] : oPalette)
            if (!oEntry.strExpression.isEmpty() && oEntry.strExpression.contains(strChanged, Qt::CaseInsensitive))
            {
                oEntry.bEvaluated = false;
                if (setChanged.insert(strEntry).second)
                    astrPending.push_back(strEntry);
            }
    }
}

// The value of "mix" and "contrast"; false when the part fails.
bool bOperation(YColorSet::TPalette& oPalette, const QString& strPart, TColor& clrCurrent)
{
    // bParse sends a part here once it has seen a colon in it, so iColon is a valid position.
    const int iColon = strPart.indexOf(QLatin1Char(':'));
    const QString strName = strPart.left(iColon).trimmed();
    QStringList astrArguments = strPart.mid(iColon + 1).split(QLatin1Char(';'));
    for (QString& str : astrArguments)
        str = str.trimmed();
    if (strName.compare(QLatin1String("mix"), Qt::CaseInsensitive) == 0)
    {
        if (astrArguments.size() != 2)
            return false;
        // The arguments start from the colour built so far, so they may be adjustments as well as
        // colours: "contrast:+L40%;-L40%" offers a lighter and a darker variant of it.
        TColor clrA = clrCurrent;
        float t = 0;
        if (!YColorSet::bEvaluatePart(oPalette, astrArguments[0], clrA) ||
            !YColorSet::bParseAmount(astrArguments[1], t))
            return false;
        clrCurrent = clrLerp(clrCurrent, clrA, t);
        return true;
    }
    if (strName.compare(QLatin1String("contrast"), Qt::CaseInsensitive) == 0)
    {
        if (astrArguments.size() < 2)
            return false;
        TColor clrA = clrCurrent;
        TColor clrB = clrCurrent;
        if (!YColorSet::bEvaluatePart(oPalette, astrArguments[0], clrA) ||
            !YColorSet::bEvaluatePart(oPalette, astrArguments[1], clrB))
            return false;
        // Takes the candidate further from the current colour, the second one on a tie. For
        // "contrast:#000000;#ffffff" on a grey of 0.2, the distances are about 0.04 to black and
        // 0.64 to white, so white wins.
        clrCurrent = fDistanceYUV(clrA, clrCurrent) > fDistanceYUV(clrB, clrCurrent) ? clrA : clrB;
        return true;
    }
    return false;
}

// The colour named by a text: a palette entry, hexadecimal pairs ("#rrggbbaa") or a list
// of numbers; channels not given keep clrBase's. False when it is none of these.
bool bColorOfText(YColorSet::TPalette& oPalette, const QString& strText, const TColor& clrBase, TColor& clrOut)
{
    const bool bHash = strText.startsWith(QLatin1Char('#'));
    const QString strName = (bHash ? strText.mid(1) : strText).toLower();
    // Names are tried before hexadecimal digits and numbers, with or without the '#', so a palette
    // entry called "ff0000" would hide that colour.
    const auto it = oPalette.find(strName);
    if (it != oPalette.end())
    {
        clrOut = clrOfEntry(oPalette, it->second, clrBase);
        return true;
    }
    // The default palette backs the global one and no other. Its entries are evaluated against
    // itself, so they do not see the names of the global palette.
    if (&oPalette == &YColorSet::oGlobalPalette())
    {
        YColorSet::TPalette& oDefaults = YColorSet::oDefaultPalette();
        const auto itDefault = oDefaults.find(strName);
        if (itDefault != oDefaults.end())
        {
            clrOut = clrOfEntry(oDefaults, itDefault->second, clrBase);
            return true;
        }
    }
    clrOut = clrBase;
    float* apfChannels[4] = {&clrOut.r, &clrOut.g, &clrOut.b, &clrOut.a};
    if (bHash)
    {
        // "#ff8000" has three pairs and leaves alpha as in clrBase. An odd last digit is ignored,
        // and digits after the fourth pair are too.
        const int nPairs = std::min(4, int(strText.size() - 1) / 2);
        for (int i = 0; i < nPairs; ++i)
        {
            bool bOk = false;
            const uint nValue = strText.mid(2 * i + 1, 2).toUInt(&bOk, 16);
            if (!bOk)
                return false;
            *apfChannels[i] = float(nValue) / 255.0f;
        }
        return true;
    }
    const QStringList astrNumbers = strText.split(QLatin1Char(','));
    // A fifth number is a mistake, not a channel.
    if (astrNumbers.size() > 4)
        return false;
    for (int i = 0; i < astrNumbers.size(); ++i)
        if (!bParseFloat(astrNumbers[i], *apfChannels[i]))
            return false;
    return true;
}

} // namespace

// A function-local static is built at the first call, so the palette can be used safely even while
// other statics are still being initialised.
YColorSet::TPalette& YColorSet::oGlobalPalette()
{
    static TPalette s_oPalette;
    return s_oPalette;
}

YColorSet::TPalette& YColorSet::oDefaultPalette()
{
    static TPalette s_oPalette;
    return s_oPalette;
}

void YColorSet::SetPaletteExpression(const QString& strName, const QString& strExpression, TPalette& oPalette)
{
    SPaletteEntry& oEntry = oPalette[strName.toLower()];
    oEntry.strExpression = strExpression;
    oEntry.bEvaluated = false;
    // Comes after the entry's own flag is cleared, and looks at the expressions of the other
    // entries, not at the new value, so nothing is evaluated here.
    InvalidateDependents(oPalette, strName);
}

void YColorSet::SetPaletteColor(const QString& strName, const TYColor<float>& clr, TPalette& oPalette)
{
    SPaletteEntry& oEntry = oPalette[strName.toLower()];
    oEntry.clrColor = clr;
    // With the expression empty, clrOfEntry returns clrColor directly and does not look at
    // bEvaluated.
    oEntry.strExpression.clear();
    InvalidateDependents(oPalette, strName);
}

TYColor<float> YColorSet::clrParse(TPalette& oPalette, const QString& strExpression,
                                   const TYColor<float>& clrDefault, bool* pbEvaluated)
{
    // Set before parsing starts. This is what ends the recursion when entries refer to each other
    // in a circle.
    if (pbEvaluated)
        *pbEvaluated = true;
    TColor clr;
    bParse(oPalette, strExpression, clrDefault, clr);
    return clr;
}

bool YColorSet::bParse(TPalette& oPalette, const QString& strExpression, const TYColor<float>& clrDefault,
                       TYColor<float>& clrOut)
{
    TColor clrCurrent = clrDefault;
    const QStringList astrParts = strExpression.split(QLatin1Char('|'));
    for (int i = 0; i < astrParts.size(); ++i)
    {
        const QString strPart = astrParts[i].trimmed();
        if (strPart.contains(QLatin1Char(':')))
        {
            if (!bOperation(oPalette, strPart, clrCurrent))
            {
                // One failed part discards the parts that had already succeeded, so the caller
                // gets clrDefault and not a half-built colour.
                clrOut = clrDefault;
                return false;
            }
            continue;
        }
        // Starts as a copy of the current colour: adjustments need it as their input, and a colour
        // with channels missing takes them from it. A failing part may have changed the copy, not
        // clrCurrent.
        TColor clrPart = clrCurrent;
        if (!bEvaluatePart(oPalette, strPart, clrPart))
        {
            clrOut = clrDefault;
            return false;
        }
        // The first part has nothing beneath it and keeps its own alpha. A '*' part was already
        // mixed with the current colour in bEvaluatePart; blending it here would apply it twice.
        if (i == 0 || clrPart.a >= 1 || strPart.startsWith(QLatin1Char('*')))
            clrCurrent = clrPart;
        else
        {
            // A translucent part is laid over what was built so far.
            const float w = clrPart.a;
            clrCurrent.r += (clrPart.r - clrCurrent.r) * w;
            clrCurrent.g += (clrPart.g - clrCurrent.g) * w;
            clrCurrent.b += (clrPart.b - clrCurrent.b) * w;
            // The remaining transparency shrinks by the part's weight: 0.5 under a part of 0.5
            // gives 0.75, and an opaque base stays at 1.
            clrCurrent.a += (1 - clrCurrent.a) * w;
        }
    }
    clrOut = clrCurrent;
    return true;
}

bool YColorSet::bEvaluatePart(TPalette& oPalette, const QString& strPart, TYColor<float>& clr)
{
    if (strPart.startsWith(QLatin1Char('+')) || strPart.startsWith(QLatin1Char('-')))
    {
        // The items run in the order written, each on the result of the one before. When a later
        // item fails, clr keeps the changes made up to then.
        for (const QString& strItem : strPart.split(QLatin1Char(',')))
            if (!bAdjust(strItem.trimmed(), clr))
                return false;
        return true;
    }
    const bool bMixing = strPart.startsWith(QLatin1Char('*'));
    QString strText = bMixing ? strPart.mid(1).trimmed() : strPart;
    float fAmount = 1;
    const int iAt = strText.indexOf(QLatin1Char('@'));
    if (iAt >= 0)
    {
        if (!bParseAmount(strText.mid(iAt + 1).trimmed(), fAmount))
            return false;
        strText = strText.left(iAt).trimmed();
    }
    TColor clrText;
    if (!bColorOfText(oPalette, strText, clr, clrText))
        return false;
    // An amount after '@' takes the place of the colour's own alpha and is not multiplied with it:
    // "#ffffff80@30%" has weight 0.3, and without the "@30%" it has 128/255, about 0.5.
    const float w = iAt >= 0 ? fAmount : clrText.a;
    if (bMixing)
        clr = clrLerp(clr, TColor(clrText.r, clrText.g, clrText.b, 1), w);
    else
        clr = TColor(clrText.r, clrText.g, clrText.b, w);
    return true;
}

bool YColorSet::bParseAmount(const QString& strText, float& fAmount, bool* pbPercent)
{
    const QString str = strText.trimmed();
    const bool bPercent = str.endsWith(QLatin1Char('%'));
    // Reported before the number is parsed, so it is set on failure too.
    if (pbPercent)
        *pbPercent = bPercent;
    if (!bParseFloat(bPercent ? str.chopped(1) : str, fAmount))
        return false;
    if (bPercent)
        fAmount /= 100;
    return true;
}

// The curve rises over the first 60 degrees, stays high up to 180, falls until 240 and is low for
// the rest. Between 0 and 1 that gives 0.5 at 30 and again at 210.
float YColorSet::fHueChannel(float fLow, float fHigh, float fHue)
{
    fHue = std::fmod(fHue, 360.0f);
    // std::fmod keeps the sign of its argument, and RotateHue passes hue - 120, which can be
    // negative: -90 becomes 270.
    if (fHue < 0)
        fHue += 360;
    if (fHue < 60)
        return fLow + (fHigh - fLow) * fHue / 60;
    if (fHue < 180)
        return fHigh;
    if (fHue < 240)
        return fLow + (fHigh - fLow) * (240 - fHue) / 60;
    return fLow;
}

// ---- Colour sets ----

YColorSet::YColorSet(const QString& strName, const TYColor<float>& clr) : m_strName(strName)
{
    m_mapColors[eStateDefault] = clr;
}

std::shared_ptr<YColorSet> YColorSet::poFromXml(QXmlStreamReader& oReader)
{
    // Copied before the reader moves on, since skipping the element replaces the reader's current
    // attributes. Skipping first also leaves the reader at the element's end when the name is
    // missing.
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    oReader.skipCurrentElement();
    if (!oAttributes.hasAttribute(QLatin1String("name")))
        return nullptr;
    auto po = std::make_shared<YColorSet>();
    po->m_strName = oAttributes.value(QLatin1String("name")).toString();
    const TColor clrBlack(0, 0, 0, 1);
    const auto Read = [&](const QString& strAttribute, int iState)
    {
        // An absent attribute leaves no entry, so clrGet falls back to the default colour. A
        // present one that fails to parse does leave an entry: opaque black.
        if (oAttributes.hasAttribute(strAttribute))
            po->m_mapColors[iState] =
                clrParse(oGlobalPalette(), oAttributes.value(strAttribute).toString(), clrBlack);
    };
    Read(QStringLiteral("default"), eStateDefault);
    // Relies on eStateDefault following all the named states in EYElementState.
    for (int i = 0; i < eStateDefault; ++i)
        Read(strElementStateName(EYElementState(i)), i);
    return po;
}

TYColor<float> YColorSet::clrGet(int iState) const
{
    auto it = m_mapColors.find(iState);
    if (it == m_mapColors.end())
        it = m_mapColors.find(eStateDefault);
    return it == m_mapColors.end() ? TColor::clrTransparent() : it->second;
}
