/*
 * Saves screenshots and measures them by comparing pixels with a colour. Both counting and the
 * bounding boxes convert the image to 32-bit ARGB, walk its scan lines and leave the comparison to
 * bNear. The two box functions share one scan and differ only in the predicate they pass, a match
 * or its negation.
 */
#include "support/Screenshot.h"

#include <QDir>

#include <cstdlib>

namespace TestSupport
{

namespace
{

// The tolerance is inclusive and applies per channel, not to a sum: with 2, a red of 253 matches
// 255 and 252 does not.
bool bNear(QRgb rgb, const QColor& clr, int iTolerance)
{
    return std::abs(qRed(rgb) - clr.red()) <= iTolerance && std::abs(qGreen(rgb) - clr.green()) <= iTolerance &&
           std::abs(qBlue(rgb) - clr.blue()) <= iTolerance;
}

template <typename FMatch> QRect oBoundingBoxOf(const QImage& oImage, FMatch fnMatch)
{
    // The row pointers below read each pixel as one QRgb, which holds only for a 32-bit format, so
    // images of other depths must be converted first.
    const QImage oRgb = oImage.convertToFormat(QImage::Format_ARGB32);
    // The box starts inside out, so the first match sets all four sides; x1 still at -1 after the
    // scan means that nothing matched.
    int x0 = oRgb.width(), y0 = oRgb.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < oRgb.height(); ++y)
    {
        const QRgb* pRow = reinterpret_cast<const QRgb*>(oRgb.constScanLine(y));
        for (int x = 0; x < oRgb.width(); ++x)
            if (fnMatch(pRow[x]))
            {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    }
    // QRect built from two corner points includes both: matches from (2, 3) to (5, 3) give width 4
    // and height 1.
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

} // namespace

QString strSaveArtifact(const QImage& oImage, const QString& strArea, const QString& strName)
{
    const QString strFolder = QStringLiteral(PLEXA_TEST_ARTIFACTS_DIR "/") + strArea;
    // mkpath also succeeds when the folder is already there, so repeated runs write to the same
    // place.
    if (!QDir().mkpath(strFolder))
        return QString();
    const QString strPath = strFolder + QLatin1Char('/') + strName + QStringLiteral(".png");
    return oImage.save(strPath, "PNG") ? strPath : QString();
}

int nCountPixels(const QImage& oImage, const QRect& oRect, const QColor& clr, int iTolerance)
{
    const QImage oRgb = oImage.convertToFormat(QImage::Format_ARGB32);
    // Clipping keeps the row pointer and index within the image; a rectangle wholly outside leaves
    // an empty area, whose bottom lies above its top, and the count stays 0.
    const QRect oArea = oRect.intersected(oRgb.rect());
    int n = 0;
    for (int y = oArea.top(); y <= oArea.bottom(); ++y)
    {
        const QRgb* pRow = reinterpret_cast<const QRgb*>(oRgb.constScanLine(y));
        for (int x = oArea.left(); x <= oArea.right(); ++x)
            n += bNear(pRow[x], clr, iTolerance) ? 1 : 0;
    }
    return n;
}

int nCountPixels(const QImage& oImage, const QColor& clr, int iTolerance)
{
    return nCountPixels(oImage, oImage.rect(), clr, iTolerance);
}

QRect oBoundingBox(const QImage& oImage, const QColor& clr, int iTolerance)
{
    return oBoundingBoxOf(oImage, [&](QRgb rgb) { return bNear(rgb, clr, iTolerance); });
}

QRect oBoundingBoxNot(const QImage& oImage, const QColor& clrBackground, int iTolerance)
{
    return oBoundingBoxOf(oImage, [&](QRgb rgb) { return !bNear(rgb, clrBackground, iTolerance); });
}

} // namespace TestSupport
