/*
 * Turns the attributes of a font element into a font set and draws, measures and shortens text
 * with it. Callers work in logical pixels and the fonts in device pixels, so each operation
 * resolves the font for the scale, transforms the text and converts the numbers on the way in and
 * out. Fonts come from a cache shared by the sets, and each set also keeps the last one it
 * resolved.
 */
#include "Style/FontSet.h"

#include "Text/Font.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace
{

// By file, then pixel size; a file that did not load is kept as null too.
std::map<std::pair<QString, float>, std::shared_ptr<YFont>>& mapFontCache()
{
    static std::map<std::pair<QString, float>, std::shared_ptr<YFont>> s_map;
    return s_map;
}

} // namespace

std::shared_ptr<YFontSet> YFontSet::poFromXml(const QXmlStreamAttributes& oAttributes)
{
    if (!oAttributes.hasAttribute(QLatin1String("file")) || !oAttributes.hasAttribute(QLatin1String("size")))
        return nullptr;
    auto po = std::make_shared<YFontSet>();
    QString strSize = oAttributes.value(QLatin1String("size")).toString().trimmed();
    // "12px" and "12 px" both give 12 device pixels. The suffix is matched in lower case only;
    // "12PX" fails as a number below.
    if (strSize.endsWith(QLatin1String("px")))
    {
        po->m_bPixelSize = true;
        strSize = strSize.chopped(2).trimmed();
    }
    bool bOk = false;
    po->m_fSize = strSize.toFloat(&bOk);
    // The finite test is needed because toFloat also accepts "inf" and "nan". A size of 0 passes.
    if (!bOk || !std::isfinite(po->m_fSize) || po->m_fSize < 0)
        return nullptr;
    po->m_strName = oAttributes.value(QLatin1String("name")).toString();
    po->m_strFile = oAttributes.value(QLatin1String("file")).toString();
    // Makes "/fonts/a.ttf" and "fonts/a.ttf" the same name and so the same cache entry.
    while (po->m_strFile.startsWith(QLatin1Char('/')))
        po->m_strFile.remove(0, 1);
    const QString strTransform = oAttributes.value(QLatin1String("transform")).toString();
    if (strTransform.compare(QLatin1String("uppercase"), Qt::CaseInsensitive) == 0)
        po->m_iTransform = eTransformUpper;
    else if (strTransform.compare(QLatin1String("lowercase"), Qt::CaseInsensitive) == 0)
        po->m_iTransform = eTransformLower;
    else if (strTransform.compare(QLatin1String("obscure"), Qt::CaseInsensitive) == 0)
    {
        po->m_iTransform = eTransformObscure;
        const QString strChar = oAttributes.value(QLatin1String("obscureChar")).toString();
        if (!strChar.isEmpty())
            po->m_chObscure = strChar.at(0);
    }
    return po;
}

std::shared_ptr<YFont> YFontSet::poFont(float fUIScale)
{
    // Size 12 at scale 1.5 asks for 18 pixels, while "12px" stays 12 at any scale.
    const float fPixels = m_bPixelSize ? m_fSize : m_fSize * fUIScale;
    auto& mapCache = mapFontCache();
    const auto it = mapCache.find({m_strFile, fPixels});
    // A null entry is returned as well, so a file that failed is not tried again until the cache
    // is cleared.
    if (it != mapCache.end())
        return it->second;
    std::shared_ptr<YFont> px = YFont::poFromName(m_strFile, fPixels);
    mapCache[{m_strFile, fPixels}] = px;
    return px;
}

void YFontSet::ClearFontCache()
{
    // Sets that have resolved a font share its ownership and go on using it.
    mapFontCache().clear();
}

QString YFontSet::strTransform(const QString& strText) const
{
    switch (m_iTransform)
    {
    case eTransformUpper:
        return strText.toUpper();
    case eTransformLower:
        return strText.toLower();
    case eTransformObscure:
        // Counts UTF-16 units, so a character outside the basic plane shows as two.
        return QString(strText.size(), m_chObscure);
    default:
        return strText;
    }
}

YFont* YFontSet::poResolve(float fUIScale)
{
    // Only a changed scale or a null font leads to a new lookup; a file or size changed later goes
    // unnoticed until then.
    if (!m_pxFont || m_fFontScale != fUIScale)
    {
        m_pxFont = poFont(fUIScale);
        m_fFontScale = fUIScale;
    }
    return m_pxFont.get();
}

void YFontSet::DrawText(const QString& strText, const TYElementPoint& vecPosition, float fUIScale,
                        const TYColor<float>& clr, int iAlignH, int iAlignV, TYElementRect* prectContent)
{
    YFont* po = poResolve(fUIScale);
    if (!po)
        return;
    // Starts inverted, so that the validity test below can tell when the font reported no box.
    TYElementRect rectDevice = oYRect(0, 0, -1, -1);
    po->DrawText(strTransform(strText), int(float(vecPosition.x) * fUIScale), int(float(vecPosition.y) * fUIScale),
                 clr, iAlignH, iAlignV, prectContent ? &rectDevice : nullptr);
    if (!prectContent || !bYRectValid(rectDevice) || fUIScale <= 0)
        return;
    // The font reports device pixels; the content box is logical.
    const TYElementRect rectLogical =
        oYRect(int(std::floor(rectDevice.vecMin.x / fUIScale)), int(std::floor(rectDevice.vecMin.y / fUIScale)),
               int(std::ceil(rectDevice.vecMax.x / fUIScale)), int(std::ceil(rectDevice.vecMax.y / fUIScale)));
    // The logical box was rounded outwards so that it covers the text: device 4 to 10 at scale 1.5
    // becomes 2 to 7. An invalid content box counts as empty and is replaced, a valid one is
    // extended.
    if (!bYRectValid(*prectContent))
        *prectContent = rectLogical;
    else
        *prectContent = oYRect(std::min(prectContent->vecMin.x, rectLogical.vecMin.x),
                               std::min(prectContent->vecMin.y, rectLogical.vecMin.y),
                               std::max(prectContent->vecMax.x, rectLogical.vecMax.x),
                               std::max(prectContent->vecMax.y, rectLogical.vecMax.y));
}

QSize YFontSet::oTextSize(const QString& strText, float fUIScale, int* piLeftBearing, int* piRightBearing)
{
    YFont* po = poResolve(fUIScale);
    int iLeft = 0, iRight = 0;
    QSize o;
    if (po && fUIScale > 0)
    {
        const QSize oDevice = po->oTextSize(strTransform(strText), &iLeft, &iRight);
        // Rounds to the nearest, halves upwards, also for negative bearings: -3 at scale 2 gives
        // -1.
        const auto Logical = [fUIScale](int i) { return int(std::floor(float(i) / fUIScale + 0.5f)); };
        o = QSize(Logical(oDevice.width()), Logical(oDevice.height()));
        iLeft = Logical(iLeft);
        iRight = Logical(iRight);
    }
    else
        o = QSize(0, 0);
    if (piLeftBearing)
        *piLeftBearing = iLeft;
    if (piRightBearing)
        *piRightBearing = iRight;
    return o;
}

QString YFontSet::strElide(const QString& strText, int iWidth, float fUIScale, bool bKeepSuffix, bool bEllipsis)
{
    YFont* po = poResolve(fUIScale);
    const QString strShown = strTransform(strText);
    // Without a font nothing can be measured, so the transformed text comes back uncut.
    if (!po)
        return strShown;
    // A negative width counts as 0; 10 at scale 1.25 becomes 13 device pixels.
    const int iDevice = int(std::floor(std::max(0.0f, float(iWidth) * fUIScale) + 0.5f));
    return po->strElide(strShown, iDevice, bKeepSuffix, bEllipsis);
}
