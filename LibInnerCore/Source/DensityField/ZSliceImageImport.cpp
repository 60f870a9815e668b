// Density slices built from images: a colour channel or the luminance, 8-bit levels to
// densities by 257 x level.
#include "DensityField/ZSlice.h"

#include "Archive/ZipReader.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <new>

namespace Kv
{

namespace
{

// One byte per pixel, at a byte offset and step within each scan line of the image.
struct SChannel
{
    // Held by value, so the pixels that the offset and step refer to live as long as the channel
    // does, even when they come from a temporary conversion.
    QImage oImage;
    int iOffset = 0;
    int iStep = 1;
};

SChannel oLuma(const QImage& oImage)
{
    return {oImage.convertToFormat(QImage::Format_Grayscale8), 0, 1};
}

// Both formats store their bytes in memory as red, green, blue, alpha, so the channel index is
// also the byte offset.
bool bIs32BitRGBA(QImage::Format e)
{
    return e == QImage::Format_RGBX8888 || e == QImage::Format_RGBA8888;
}

// Channels 1 to 4 (red, green, blue, alpha) of an image that has them.
SChannel oColourChannel(const QImage& oImage, int iChannel)
{
    // Expects iChannel in 1 to 4, and 4 only for an image with alpha: in a three-byte RGB888
    // pixel, index 3 would land on the next pixel's red. poFromQImage turns such a request into
    // luminance beforehand.
    const int iIndex = iChannel - 1;
    const QImage::Format e = oImage.format();
    // These formats are 32-bit words with alpha on top and blue lowest, so in little-endian memory
    // red is byte 2 and blue byte 0.
    if (e == QImage::Format_RGB32 || e == QImage::Format_ARGB32)
        return {oImage, std::array{2, 1, 0, 3}[iIndex], 4};
    if (e == QImage::Format_RGB888)
        return {oImage, iIndex, 3};
    if (bIs32BitRGBA(e))
        return {oImage, iIndex, 4};
    // Indexed, grey, premultiplied and other layouts are converted to 32-bit words first, with
    // alpha kept only if the source has it.
    const QImage oConverted =
        oImage.convertToFormat(oImage.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return {oConverted, std::array{2, 1, 0, 3}[iIndex], 4};
}

// Mean (integer quotient), minimum and maximum of one byte per pixel.
struct SLevels
{
    int iMean = 0, iMin = 255, iMax = 0;
    // True if a level lies more than iSlack from the mean. With mean 254 and slack 2, a minimum of
    // 251 counts as variation, while 252 does not.
    bool bVaries(int iSlack) const { return iMin < iMean - iSlack || iMax > iMean + iSlack; }
};

SLevels oMeasure(const SChannel& o)
{
    SLevels oLevels;
    // 64 bits, since a white image of 4200 x 4200 pixels already sums to more than 32 bits can
    // hold.
    uint64_t nSum = 0;
    const int w = o.oImage.width(), h = o.oImage.height();
    for (int r = 0; r < h; ++r)
    {
        const uchar* p = o.oImage.constScanLine(r) + o.iOffset;
        for (int c = 0; c < w; ++c, p += o.iStep)
        {
            nSum += *p;
            oLevels.iMin = std::min<int>(oLevels.iMin, *p);
            oLevels.iMax = std::max<int>(oLevels.iMax, *p);
        }
    }
    if (w > 0 && h > 0)
        oLevels.iMean = int(nSum / (uint64_t(w) * uint64_t(h)));
    return oLevels;
}

// Auto: the luminance, unless alpha carries the shape: alone when the luminance is flat,
// else as a weight on the luminance.
SChannel oAutoChannel(const QImage& oImage)
{
    if (!oImage.hasAlphaChannel())
        return oLuma(oImage);
    const QImage::Format e = oImage.format();
    const QImage oArgb = (e == QImage::Format_ARGB32 || bIs32BitRGBA(e))
                             ? oImage
                             : oImage.convertToFormat(QImage::Format_ARGB32);
    const SChannel oAlpha{oArgb, 3, 4}; // alpha is byte 3 of ARGB32 and of RGBA8888 alike
    const SChannel oLum = oLuma(oArgb);
    // Alpha is tested first: when it is nearly constant it carries no shape, and the luminance is
    // used even if that is flat too.
    if (!oMeasure(oAlpha).bVaries(2))
        return oLum;
    if (!oMeasure(oLum).bVaries(8))
        return oAlpha;
    QImage oWeighted(oArgb.size(), QImage::Format_Grayscale8);
    for (int r = 0; r < oArgb.height(); ++r)
    {
        const uchar* pA = oArgb.constScanLine(r) + 3;
        const uchar* pL = oLum.oImage.constScanLine(r);
        uchar* pOut = oWeighted.scanLine(r);
        // Adding 1 to alpha makes the shift by 8 exact at full opacity: alpha 255 leaves a level
        // of 200 at 200, alpha 127 gives 100, and alpha 0 gives 0.
        for (int c = 0; c < oArgb.width(); ++c)
            pOut[c] = uchar(((pA[4 * c] + 1) * pL[c]) >> 8);
    }
    return {oWeighted, 0, 1};
}

} // namespace

// Picks one byte channel of the optionally resized image, maps it through a 256-entry table and
// writes it into a new slice. Returns null with the error set if the image is null or memory runs
// out. An iChannel outside 1 to 5 selects the automatic choice.
std::shared_ptr<CDensityField::CZSlice>
CDensityField::CZSlice::poFromQImage(const QImage& oSource, const CVoxelSize& oVoxelSize, int iChannel,
                                     bool bInvert, const TY2IntVector<int>* pvecOrigin,
                                     const TY2IntVector<int>* pvecSize, bool bBrickAligned,
                                     TDensity tBackground)
{
    if (oSource.isNull())
    {
        YSetError(YTr("poFromQImage: Source image is invalid"));
        return nullptr;
    }
    QImage oImage = oSource;
    if (pvecSize)
        oImage = oImage.scaled(pvecSize->x, pvecSize->y, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Scaling to a zero or negative size yields a null image, so the check is repeated here.
    if (oImage.isNull())
    {
        YSetError(YTr("poFromQImage: Source image is invalid"));
        return nullptr;
    }

    SChannel oChannel;
    if (iChannel == 4 && !oImage.hasAlphaChannel())
    {
        YReportWarning(YTr("Image does not seem to have an Alpha channel, defaulting to luminance."));
        iChannel = 5;
    }
    if (iChannel >= 1 && iChannel <= 4)
        oChannel = oColourChannel(oImage, iChannel);
    else if (iChannel == 5)
        oChannel = oLuma(oImage);
    else
        oChannel = oAutoChannel(oImage);

    std::array<TDensity, 256> atLevels;
    // The factor 257 spreads 0..255 over the full 16-bit range: 255 becomes 65535 and 128 becomes
    // 32896. Inverted, level 0 gives 65535.
    for (int i = 0; i < 256; ++i)
        atLevels[i] = static_cast<TDensity>(257 * (bInvert ? 255 - i : i));

    const int w = oImage.width(), h = oImage.height();
    // Without an origin the image is centred on zero: a width of 5 covers columns -2 to 2, a width
    // of 4 covers -2 to 1.
    const int x0 = pvecOrigin ? pvecOrigin->x : -(w / 2);
    const int y0 = pvecOrigin ? pvecOrigin->y : -(h / 2);
    TYIntegerRect<int> rc({x0, y0}, {x0 + w, y0 + h});
    // The rectangle may now start before x0 and y0, so the copy below must not assume that the
    // image begins at its corner.
    if (bBrickAligned)
        rc = CVoxelSize::rcExpandToBricks(rc);
    std::shared_ptr<CZSlice> poSlice;
    try
    {
        poSlice = std::make_shared<CZSlice>(rc, oVoxelSize);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("poFromQImage: Out of memory"));
        return nullptr;
    }
    // Comes before the copy, so that cells added by the brick alignment keep the background.
    poSlice->Fill(tBackground);
    for (int r = 0; r < h; ++r)
    {
        const uchar* p = oChannel.oImage.constScanLine(r) + oChannel.iOffset;
        // Image rows run from the top, slice rows from the bottom. With h = 4 and y0 = -2, image
        // row 0 goes to y = 1 and row 3 to y = -2. The x offset skips columns added on the left.
        TDensity* pRow = poSlice->ptRow(y0 + (h - 1 - r)) + (x0 - rc.vecMin.x);
        for (int c = 0; c < w; ++c, p += oChannel.iStep)
            pRow[c] = atLevels[*p];
    }
    // Must follow the last write, because the rows are filled directly through pointers.
    poSlice->InvalidateStatistics();
    return poSlice;
}

// Reads either a plain image file or, for any index other than nPlainImageFile, one PNG entry of a
// zip archive, then hands the decoded image to poFromQImage.
std::shared_ptr<CDensityField::CZSlice> CDensityField::CZSlice::poFromImageFile(
    const QString& strPath, const CVoxelSize& oVoxelSize, uint32_t nSliceIndex, int iChannel, bool bInvert,
    const TY2IntVector<int>* pvecOrigin, const TY2IntVector<int>* pvecSize, bool bBrickAligned,
    TDensity tBackground)
{
    if (nSliceIndex == nPlainImageFile)
    {
        QImageReader oReader(strPath);
        const QImage oImage = oReader.read();
        if (oImage.isNull())
        {
            YSetError(YTr("poFromImageFile: Error reading image file: ") + strPath);
            return nullptr;
        }
        return poFromQImage(oImage, oVoxelSize, iChannel, bInvert, pvecOrigin, pvecSize, bBrickAligned,
                            tBackground);
    }
    // The index is padded to four digits: 7 gives density/slice0007.png, and a longer index keeps
    // all its digits.
    const QString strEntry = QStringLiteral("density/slice%1.png").arg(nSliceIndex, 4, 10, QLatin1Char('0'));
    QByteArray abData;
    {
        YZipReader oReader;
        const bool bRead =
            oReader.bOpen(strPath) && oReader.bHasEntry(strEntry) && oReader.bReadFile(strEntry, abData);
        // Closed before the result is examined, so success and failure both pass through here;
        // abData already holds the entry's bytes.
        oReader.bClose();
        if (!bRead)
        {
            YSetError(YTr("poFromImageFile: Error reading SVX file: ") + strPath);
            return nullptr;
        }
    }
    const QImage oImage = QImage::fromData(abData);
    if (oImage.isNull())
    {
        YSetError(YTr("poFromImageData: Error decoding image data"));
        return nullptr;
    }
    return poFromQImage(oImage, oVoxelSize, iChannel, bInvert, pvecOrigin, pvecSize, bBrickAligned, 0);
}

} // namespace Kv
