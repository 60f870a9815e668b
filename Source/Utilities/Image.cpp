/*
 * Implements the image exports on top of QImage: making, copying, padding, converting and saving
 * images, and reading or writing single pixels. Each body runs through a guard from Handle.h,
 * which turns the handle into a QImage and catches exceptions. Operations that yield an image
 * return a new handle, while the setters and ConvertTo change the object in place, so other
 * handles sharing it see the change. A failed creation usually gives a handle to a null QImage
 * rather than a null handle, so callers must look at the error or the size, not just at the
 * handle.
 */
#include "Utilities/Image.h"

#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"
#include "Utilities/Handle.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <cstring>

using namespace Kv::FlatInterface;

namespace ImageBodies
{
namespace
{

// Must pass before an app's integer is cast to QImage::Format. Both ends are excluded:
// Format_Invalid is no usable format and NImageFormats is the number of formats, not one of them.
bool bIsImageFormat(int iFormat)
{
    return iFormat > QImage::Format_Invalid && iFormat < QImage::NImageFormats;
}

// A colour text as QColor reads it; an invalid colour after an error.
QColor clrFromApi(const char* szExport, const char* szColor)
{
    // A null pointer becomes an empty text here, which QColor does not accept, so a missing colour
    // is reported like a misspelt one.
    const QString strColor = strFromApi(szColor);
    QColor clr(strColor);
    // Both texts go into one arg call, which replaces the markers in a single pass; a "%1" inside
    // the app's colour text therefore stays as it is.
    if (!clr.isValid())
        YSetError(QStringLiteral("%1: invalid colour '%2'").arg(szExport, strColor));
    return clr;
}

// A new image of the size and format filled with the colour (0 when invalid); a null image
// after an error when the size or format is refused or Qt cannot allocate it.
std::shared_ptr<QImage> poNewImage(const char* szExport, int iWidth, int iHeight, int iFormat,
                                   const QColor& clrFill)
{
    // Starts as a null image, which is what the refusals below return. The pointer itself is never
    // empty, so callers may dereference it without a test.
    auto poImage = std::make_shared<QImage>();
    if (!bIsImageFormat(iFormat))
    {
        YSetError(QStringLiteral("%1: invalid image format %2").arg(szExport).arg(iFormat));
        return poImage;
    }
    // A zero or negative size skips the allocation and leaves the image null, so it ends in the
    // same error as an allocation that failed.
    if (iWidth > 0 && iHeight > 0)
        *poImage = QImage(iWidth, iHeight, QImage::Format(iFormat));
    if (poImage->isNull())
    {
        YSetError(QStringLiteral("%1: cannot make an image of %2 x %3 pixels")
                      .arg(szExport)
                      .arg(iWidth)
                      .arg(iHeight));
        return poImage;
    }
    // Qt leaves the pixels of a new image uninitialised, so one of the two fills has to run. The
    // second writes the raw pixel value 0, which is transparent black in ARGB32.
    if (clrFill.isValid())
        poImage->fill(clrFill);
    else
        poImage->fill(0u);
    return poImage;
}

// The pixel position, checked against the image; false after an error naming it.
bool bPixelAt(const char* szExport, const QImage& oImage, const int* piPosition, QPoint& ptPixel)
{
    // The position is two consecutive integers, x then y. The caller must provide both, as only
    // the pointer can be checked.
    if (!piPosition)
    {
        YSetError(QStringLiteral("%1: no pixel position").arg(szExport));
        return false;
    }
    ptPixel = QPoint(piPosition[0], piPosition[1]);
    // Valid positions run from 0 to size - 1: in an image of 4 x 3 pixels (3, 2) passes and (4, 0)
    // does not. A null image has no valid position. ptPixel is already set at this point, so
    // callers must go by the result.
    if (!oImage.valid(ptPixel))
    {
        YSetError(QStringLiteral("%1: pixel (%2, %3) lies outside the image of %4 x %5 pixels")
                      .arg(szExport)
                      .arg(ptPixel.x())
                      .arg(ptPixel.y())
                      .arg(oImage.width())
                      .arg(oImage.height()));
        return false;
    }
    return true;
}

// A channel or mix of the pixel's colour; 0 outside the image.
template <class FChannel>
int iPixelChannel(const char* szExport, void* pImage, const int* piPosition, FChannel fn)
{
    // The position is checked before fn runs, so fn always receives the colour of a real pixel.
    // The same 0 answers a bad handle, a bad position and an exception; the reported error
    // separates it from a channel that really is 0.
    return tCallOn<QImage>(szExport, pImage, 0,
                           [&](QImage& oImage)
                           {
                               QPoint pt;
                               return bPixelAt(szExport, oImage, piPosition, pt) ? fn(oImage.pixelColor(pt))
                                                                                 : 0;
                           });
}

// Copies the source's pixels into the target at (iLeft, iTop); both have the same format.
void DrawAt(QImage& oTarget, const QImage& oSource, int iLeft, int iTop)
{
    // In indexed formats a pixel is a number into this table, so copied pixels keep their colours
    // only if the table comes along. Nothing here checks the bounds: the target must be at least
    // iLeft + width by iTop + height pixels, which oAddPadding ensures by the way it computes the
    // size.
    oTarget.setColorTable(oSource.colorTable());
    if (oSource.depth() % 8 == 0)
    {
        // For 32-bit pixels and a source 10 wide a row is 40 bytes, and iLeft = 3 starts 12 bytes
        // into the target's row. Rows are copied one at a time because images of different widths
        // have different line lengths in memory.
        const size_t nRowBytes = size_t(oSource.width()) * size_t(oSource.depth() / 8);
        for (int y = 0; y < oSource.height(); ++y)
            std::memcpy(oTarget.scanLine(iTop + y) + size_t(iLeft) * size_t(oSource.depth() / 8),
                        oSource.constScanLine(y), nRowBytes);
        return;
    }
    // One-bit formats: pixel by pixel.
    for (int y = 0; y < oSource.height(); ++y)
        for (int x = 0; x < oSource.width(); ++x)
            oTarget.setPixel(iLeft + x, iTop + y, uint(oSource.pixelIndex(x, y)));
}

void* New(const char* szExport, const char* szAssetPath)
{
    return pCallHandle(szExport,
                       [&]
                       {
                           // Stays null when the asset gives no bytes or Qt cannot decode them;
                           // the app still gets a handle, to a null image.
                           auto poImage = std::make_shared<QImage>();
                           const QByteArray oBytes = oYLoadAsset(strFromApi(szAssetPath));
                           if (!oBytes.isEmpty())
                               poImage->loadFromData(oBytes);
                           return poImage;
                       });
}

void* New2(const char* szExport, int iWidth, int iHeight, int iFormat, const char* szColor)
{
    return pCallHandle(szExport,
                       [&]
                       {
                           // An invalid colour is reported but does not stop the creation: the
                           // image is made anyway and filled with 0.
                           const QColor clr = clrFromApi(szExport, szColor);
                           return poNewImage(szExport, iWidth, iHeight, iFormat, clr);
                       });
}

void* oCopy(const char* szExport, void* pImage, int iX, int iY, int iWidth, int iHeight)
{
    return pCallHandleOn<QImage>(
        szExport, pImage,
        [&](QImage& oImage)
        {
            // Qt fills the parts of the rectangle outside the source with 0 pixels, and takes a
            // rectangle of width 0 and height 0 as a request for the whole image.
            auto poCopy = std::make_shared<QImage>(oImage.copy(QRect(iX, iY, iWidth, iHeight)));
            // Copying a null image gives a null image by nature, so only a null result from a real
            // source is an error.
            if (poCopy->isNull() && !oImage.isNull())
                YSetError(QLatin1String(szExport) +
                          QStringLiteral(": cannot copy %1 x %2 pixels").arg(iWidth).arg(iHeight));
            return poCopy;
        });
}

void* oMirror(const char* szExport, void* pImage, bool bHorizontal, bool bVertical)
{
    // The source stays unchanged; with both flags false the result equals it.
    return pCallHandleOn<QImage>(
        szExport, pImage,
        [&](QImage& oImage) { return std::make_shared<QImage>(oImage.mirrored(bHorizontal, bVertical)); });
}

void* oAddPadding(const char* szExport, void* pImage, int iLeft, int iTop, int iRight, int iBottom,
                  const char* szColor)
{
    return pCallHandleOn<QImage>(
        szExport, pImage,
        [&](QImage& oImage)
        {
            // Padding can only enlarge. It is checked before the colour is read, so refused
            // padding gives one error and not a second one about the colour.
            if (iLeft < 0 || iTop < 0 || iRight < 0 || iBottom < 0)
            {
                YSetError(QStringLiteral("%1: negative padding").arg(szExport));
                return std::make_shared<QImage>();
            }
            const QColor clr = clrFromApi(szExport, szColor);
            // Summed in 64 bits: a hostile padding must not wrap into a small size.
            const int64_t nWidth = int64_t(iLeft) + oImage.width() + iRight;
            const int64_t nHeight = int64_t(iTop) + oImage.height() + iBottom;
            // With iLeft = 2147483647 and a width of 10 the sum is 2147483657, above INT32_MAX,
            // and is refused here. Past this test the casts to int below lose nothing.
            if (nWidth > INT32_MAX || nHeight > INT32_MAX)
            {
                YSetError(QStringLiteral("%1: cannot make an image of %2 x %3 pixels")
                              .arg(szExport)
                              .arg(nWidth)
                              .arg(nHeight));
                return std::make_shared<QImage>();
            }
            // A null image has Format_Invalid, which poNewImage would refuse. With ARGB32 instead,
            // padding a null image by 2, 3, 4 and 5 (left, top, right, bottom) gives a plain 6 x 8
            // image.
            const int iFormat = oImage.isNull() ? int(QImage::Format_ARGB32) : int(oImage.format());
            std::shared_ptr<QImage> poPadded = poNewImage(szExport, int(nWidth), int(nHeight), iFormat, clr);
            if (!poPadded->isNull() && !oImage.isNull())
                DrawAt(*poPadded, oImage, iLeft, iTop);
            return poPadded;
        });
}

void ConvertTo(const char* szExport, void* pImage, int iFormat)
{
    CallOn<QImage>(szExport, pImage,
                   [&](QImage& oImage)
                   {
                       // A refused format leaves the image as it was.
                       if (!bIsImageFormat(iFormat))
                       {
                           YSetError(QLatin1String(szExport) +
                                     QStringLiteral(": invalid image format %1").arg(iFormat));
                           return;
                       }
                       oImage.convertTo(QImage::Format(iFormat));
                   });
}

bool bSave(const char* szExport, void* pImage, const char* szPath)
{
    return tCallOn<QImage>(
        szExport, pImage, false,
        [&](QImage& oImage)
        {
            // Qt's own save truncates the file first, so a failed save would
            // destroy it: write beside it and rename over it instead.
            const QString strPath = strFromApi(szPath);
            YSafeSaveFile oFile(strPath);
            // The file type follows the lower-cased suffix of the path, so "Out.PNG" is written as
            // png.
            QImageWriter oWriter(&oFile, QFileInfo(strPath).suffix().toLower().toLatin1());
            QString strCause;
            // Each step runs only if those before it succeeded, and the first failure supplies the
            // cause. A null image is refused before the file is opened, and the commit comes last
            // so that an incomplete write does not replace the old file.
            if (oImage.isNull())
                strCause = QStringLiteral("the image is null");
            else if (!oFile.bOpen())
                strCause = oFile.strError();
            else if (!oWriter.write(oImage))
                strCause = oWriter.errorString();
            else if (!oFile.bCommit())
                strCause = oFile.strError();
            // An empty cause stands for success, so a step added to the chain must set a text when
            // it fails.
            if (strCause.isEmpty())
                return true;
            // Reached after any failure, including those where the file was never opened.
            oFile.Cancel();
            YSetError(QLatin1String(szExport) +
                      QStringLiteral(": cannot save the image to %1: %2").arg(strPath, strCause));
            return false;
        });
}

// A null image also answers 0, but without an error.
int iWidth(const char* szExport, void* pImage)
{
    return tCallOn<QImage>(szExport, pImage, 0, [](QImage& oImage) { return oImage.width(); });
}

int iHeight(const char* szExport, void* pImage)
{
    return tCallOn<QImage>(szExport, pImage, 0, [](QImage& oImage) { return oImage.height(); });
}

// Resolution is counted per metre, not per inch: 96 dots per inch are about 3780 here.
int iDotsPerMeterX(const char* szExport, void* pImage)
{
    return tCallOn<QImage>(szExport, pImage, 0, [](QImage& oImage) { return oImage.dotsPerMeterX(); });
}

int iDotsPerMeterY(const char* szExport, void* pImage)
{
    return tCallOn<QImage>(szExport, pImage, 0, [](QImage& oImage) { return oImage.dotsPerMeterY(); });
}

// Changes the stored resolution only; pixels and size in pixels stay the same.
void SetDotsPerMeterX(const char* szExport, void* pImage, int iDots)
{
    CallOn<QImage>(szExport, pImage, [&](QImage& oImage) { oImage.setDotsPerMeterX(iDots); });
}

void SetDotsPerMeterY(const char* szExport, void* pImage, int iDots)
{
    CallOn<QImage>(szExport, pImage, [&](QImage& oImage) { oImage.setDotsPerMeterY(iDots); });
}

int byRed(const char* szExport, void* pImage, const int* piPosition)
{
    return iPixelChannel(szExport, pImage, piPosition, [](const QColor& clr) { return clr.red(); });
}

int byGreen(const char* szExport, void* pImage, const int* piPosition)
{
    return iPixelChannel(szExport, pImage, piPosition, [](const QColor& clr) { return clr.green(); });
}

int byBlue(const char* szExport, void* pImage, const int* piPosition)
{
    return iPixelChannel(szExport, pImage, piPosition, [](const QColor& clr) { return clr.blue(); });
}

int byGray(const char* szExport, void* pImage, const int* piPosition)
{
    // Integer weights that add up to 32, so white stays 255 (255 * 32 / 32) and the result stays
    // within 0..255. Pure red gives 255 * 11 / 32 = 87, rounded down.
    return iPixelChannel(szExport, pImage, piPosition,
                         [](const QColor& clr)
                         { return (clr.red() * 11 + clr.green() * 16 + clr.blue() * 5) / 32; });
}

char* strColor(const char* szExport, void* pImage, const int* piPosition)
{
    return szCallTextOn<QImage>(szExport, pImage,
                                [&](QImage& oImage)
                                {
                                    QPoint pt;
                                    // The text has the form "#rrggbb", without alpha. A bad
                                    // position answers black, whereas a bad handle or an exception
                                    // answers an empty text.
                                    return bPixelAt(szExport, oImage, piPosition, pt)
                                               ? oImage.pixelColor(pt).name()
                                               : QStringLiteral("#000000");
                                });
}

void SetColor(const char* szExport, void* pImage, const int* piPosition, const int* piRGB, int iAlpha)
{
    CallOn<QImage>(szExport, pImage,
                   [&](QImage& oImage)
                   {
                       QPoint pt;
                       if (!bPixelAt(szExport, oImage, piPosition, pt))
                           return;
                       const auto bChannel = [](int i) { return i >= 0 && i <= 255; };
                       // The null test comes first because the others read the array. Values are
                       // refused rather than clamped: a red of 256 leaves the pixel unchanged.
                       if (!piRGB || !bChannel(piRGB[0]) || !bChannel(piRGB[1]) || !bChannel(piRGB[2]) ||
                           !bChannel(iAlpha))
                       {
                           YSetError(QLatin1String(szExport) +
                                     QStringLiteral(": colour channels must lie in 0..255"));
                           return;
                       }
                       oImage.setPixelColor(pt, QColor(piRGB[0], piRGB[1], piRGB[2], iAlpha));
                   });
}

void SetColor2(const char* szExport, void* pImage, const int* piPosition, const char* szColor)
{
    CallOn<QImage>(szExport, pImage,
                   [&](QImage& oImage)
                   {
                       QPoint pt;
                       if (!bPixelAt(szExport, oImage, piPosition, pt))
                           return;
                       const QColor clr = clrFromApi(szExport, szColor);
                       // Unlike New2, which falls back to 0, an invalid colour leaves the pixel
                       // alone; clrFromApi has already reported it.
                       if (clr.isValid())
                           oImage.setPixelColor(pt, clr);
                   });
}

} // namespace
} // namespace ImageBodies

// Names the export list and the namespace holding the bodies for FlatDefine.inc, so both must be
// defined before the include.
#define KV_FLAT_LIST "Utilities/ImageExports.inc"
#define KV_FLAT_BODIES ImageBodies
#include "Utilities/FlatDefine.inc"
