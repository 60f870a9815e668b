// UV maps from images and from image and SVG files.

#include "UVMap/UVMap.h"

#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QSvgRenderer>

namespace Kv
{

namespace
{

// The brands of the image format that the image loader would misread: refused by name.
bool bIsAvif(const QByteArray& ab)
{
    // The file starts with a box whose type is in bytes 4 to 7 and whose main brand is in bytes 8
    // to 11, so fewer than 12 bytes cannot match. Brands listed after the main one are not
    // examined.
    return ab.size() >= 12 && ab.mid(4, 4) == "ftyp" && (ab.mid(8, 4) == "avif" || ab.mid(8, 4) == "avis");
}

} // namespace

// Builds a map from pixels in memory. On failure it sets the error and returns null, so no
// half-built map leaves the function.
std::shared_ptr<CUVMap> CUVMap::poFromImage(const QImage& oImage, const QString& strChannel, bool bInvert,
                                            float fBackground)
{
    if (oImage.isNull())
    {
        YSetError(YTr("poFromImage: Source image is invalid"));
        return {};
    }
    auto poMap = std::make_shared<CUVMap>();
    if (!bChannelFromString(strChannel, poMap->m_eSourceChannel))
    {
        YSetError(YTr("poFromImage: Unknown source channel: ") + strChannel);
        return {};
    }
    // copy() gives the map its own pixels, since a QImage can wrap a buffer that belongs to the
    // caller.
    poMap->m_oImage = oImage.copy();
    poMap->m_bInvert = bInvert;
    poMap->m_usBackground = usFromFraction(fBackground);
    return poMap;
}

std::shared_ptr<CUVMap> CUVMap::poFromFile(const QString& strPath, const QString& strChannel, bool bInvert,
                                           float fBackground)
{
    auto poMap = std::make_shared<CUVMap>();
    const QByteArray ab = oYLoadAsset(strPath);
    // Only SVG is recognized by the file name; other files are decoded by their content.
    if (strPath.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
    {
        poMap->m_baSvgData = ab;
        // Calling poSvg() parses the data now, so a broken file fails here instead of during a
        // later fit or Prepare.
        if (ab.isEmpty() || !poMap->poSvg())
        {
            YSetError(YTr("OpenImageFile: Error reading or parsing SVG file: ") + strPath);
            return {};
        }
    }
    else
    {
        // Has to run before loadFromData, so that the user gets the advice to convert the file.
        if (bIsAvif(ab))
        {
            YSetError(YTr("OpenImageFile: AVIF format is not supported. Please convert the image to PNG or "
                          "JPEG: ") +
                      strPath);
            return {};
        }
        if (ab.isEmpty() || !poMap->m_oImage.loadFromData(ab) || poMap->m_oImage.isNull())
        {
            YSetError(YTr("OpenImageFile: Error reading or decoding image file: ") + strPath);
            return {};
        }
    }
    if (!bChannelFromString(strChannel, poMap->m_eSourceChannel))
    {
        YSetError(YTr("OpenImageFile: Unknown source channel: ") + strChannel);
        return {};
    }
    poMap->m_bInvert = bInvert;
    // Background fractions outside 0 to 1 are clamped and NaN becomes 0, as in poFromImage.
    poMap->m_usBackground = usFromFraction(fBackground);
    return poMap;
}

} // namespace Kv
