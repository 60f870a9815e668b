// UV maps from image and SVG files.

#include "UVMap/UVMap.h"

#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

// The brands of the image format that the image loader would misread: refused by name.
bool bIsAvif(const QByteArray& ab)
{
    return ab.size() >= 12 && ab.mid(4, 4) == "ftyp" && (ab.mid(8, 4) == "avif" || ab.mid(8, 4) == "avis");
}

} // namespace

std::shared_ptr<CUVMap> CUVMap::poFromFile(const QString& strPath, const QString& strChannel, bool bInvertIn,
                                           float fBackground)
{
    auto poMap = std::make_shared<CUVMap>();
    const QByteArray ab = oYLoadAsset(strPath);
    if (strPath.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
    {
        QSvgRenderer oRenderer;
        if (ab.isEmpty() || !oRenderer.load(ab) || !oRenderer.isValid())
        {
            YSetError(YTr("OpenImageFile: Error reading or parsing SVG file: ") + strPath);
            return {};
        }
        poMap->baSvgData = ab;
    }
    else
    {
        if (bIsAvif(ab))
        {
            YSetError(YTr("OpenImageFile: AVIF format is not supported. Please convert the image to PNG or "
                          "JPEG: ") +
                      strPath);
            return {};
        }
        if (ab.isEmpty() || !poMap->oImage.loadFromData(ab) || poMap->oImage.isNull())
        {
            YSetError(YTr("OpenImageFile: Error reading or decoding image file: ") + strPath);
            return {};
        }
    }
    if (!bChannelFromString(strChannel, poMap->eSourceChannel))
    {
        YSetError(YTr("OpenImageFile: Unknown source channel: ") + strChannel);
        return {};
    }
    poMap->bInvert = bInvertIn;
    poMap->usBackground =
        static_cast<unsigned short>(std::rint(std::clamp(fBackground, 0.0f, 1.0f) * 65535.0f));
    return poMap;
}

} // namespace Kv
