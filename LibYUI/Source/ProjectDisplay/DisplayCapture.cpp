// Off-screen renders of the view for screenshots and thumbnails: a thread asks for the next
// paint to read the element into its image, waits for it (with a limit) and frames the result.

#include "ProjectDisplay/ProjectDisplay.h"

#include "RootElement.h"
#include "Runtime/Error.h"

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace Kv
{

bool CProjectDisplay::bOnGUIThread()
{
    const QCoreApplication* poApp = QCoreApplication::instance();
    return poApp && QThread::currentThread() == poApp->thread();
}

// Runs in a paint with a GL context current and reads the framebuffer bound at that moment. The
// pointer is cleared as the last step, so the waiting RenderToImage never uses a half-written
// image.
void CProjectDisplay::ServePendingCapture()
{
    // Held while the image is written: a caller that gives up takes its image back under it.
    std::lock_guard oServe(m_oCaptureServeMutex);
    // Loaded only after the lock is taken: the image lives on the stack of RenderToImage, which on
    // a timeout withdraws the pointer under the same lock before it returns.
    QImage* poTarget = m_poPendingCapture.load();
    if (!poTarget)
        return;
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    const float s = fUIScale();
    const float H = poRoot() ? float(iYRectHeight(poRoot()->oRect())) : 0.0f;
    const TYElementRect& r = oRect();
    // Element rectangles count y downwards in unscaled units, GL counts pixels from the bottom, so
    // vecMax.y gives the bottom edge. With s = 1.5, H = 100 and y from 10 to 30, the bottom is
    // floor(70 * 1.5 + 0.5) = 105 and the top 135, hence 30 rows.
    const int iLeft = int(std::floor(float(r.vecMin.x) * s + 0.5f));
    const int iRight = int(std::floor(float(r.vecMax.x) * s + 0.5f));
    const int iBottom = int(std::floor((H - float(r.vecMax.y)) * s + 0.5f));
    const int iTop = int(std::floor((H - float(r.vecMin.y)) * s + 0.5f));
    // Matches QImage, whose rows are padded to multiples of 4 bytes: 5 RGB pixels take 16 bytes,
    // not 15. The other three values are reset because pack state left by earlier GL calls would
    // shift the rows.
    poGL->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    poGL->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    poGL->glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    poGL->glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // An empty rectangle gives a null image: the read is skipped, but the request is still
    // answered and the wait ends.
    QImage oImage(std::max(0, iRight - iLeft), std::max(0, iTop - iBottom), QImage::Format_RGB888);
    poGL->glFlush();
    if (!oImage.isNull())
        poGL->glReadPixels(iLeft, iBottom, oImage.width(), oImage.height(), GL_RGB, GL_UNSIGNED_BYTE,
                           oImage.bits());
    *poTarget = oImage.mirrored(false, true);
    // Null tells the waiting thread that the image is there.
    m_poPendingCapture.store(nullptr);
}

void CProjectDisplay::RenderToImage(QImage& oImage, int nWidth, int nHeight)
{
    if (bOnGUIThread())
    {
        // The capture needs this thread to paint; waiting here would never end.
        oImage = QImage();
        YSetError(QStringLiteral("RenderToImage: the view cannot be rendered from the GUI thread"));
        return;
    }
    if (nWidth < 1 || nHeight < 1)
    {
        oImage = QImage();
        YSetError(QStringLiteral("RenderToImage: invalid image size %1 x %2").arg(nWidth).arg(nHeight));
        return;
    }
    // There is one slot for a pending capture, so a second caller waits here until the first has
    // its framed image.
    std::lock_guard oOneAtATime(m_oCaptureRequestMutex);
    QImage oCapture;
    m_poPendingCapture.store(&oCapture);
    RequestRepaint();
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_iCaptureTimeoutMs);
    while (m_poPendingCapture.load() && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (m_poPendingCapture.load())
    {
        // Waits out a paint that is just writing the image. If exchange() then yields null, the
        // paint finished at the last moment and its image is used after all.
        std::lock_guard oServe(m_oCaptureServeMutex);
        // Still pending under the paint's lock: withdrawn, the paint will not write it.
        if (m_poPendingCapture.exchange(nullptr))
        {
            oImage = QImage();
            YSetError(QStringLiteral("RenderToImage: the view was not painted within %1 s")
                          .arg(double(m_iCaptureTimeoutMs) / 1000.0));
            return;
        }
    }
    oImage = oFrameCapture(oCapture, nWidth, nHeight);
}

QImage CProjectDisplay::oFrameCapture(const QImage& oCapture, int nWidth, int nHeight)
{
    if (oCapture.isNull() || nWidth < 1 || nHeight < 1)
        return QImage();
    const int w = oCapture.width(), h = oCapture.height();
    const QRgb clrBackground = oCapture.pixel(0, 0);
    // The content: every pixel whose colour differs from the first one.
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int y = 0; y < h; ++y)
    {
        const QRgb* pRow = nullptr;
        if (oCapture.format() == QImage::Format_RGB32 || oCapture.format() == QImage::Format_ARGB32)
            pRow = reinterpret_cast<const QRgb*>(oCapture.constScanLine(y));
        for (int x = 0; x < w; ++x)
        {
            const QRgb c = pRow ? pRow[x] : oCapture.pixel(x, y);
            if (qRed(c) == qRed(clrBackground) && qGreen(c) == qGreen(clrBackground) &&
                qBlue(c) == qBlue(clrBackground))
                continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x + 1);
            y1 = std::max(y1, y + 1);
        }
    }
    // A capture of one colour is framed around its middle pixel; the margin below is then (200 -
    // 1) / 2 = 99, a crop of up to 199 pixels each way.
    if (x0 >= x1 || y0 >= y1)
    {
        x0 = w / 2;
        y0 = h / 2;
        x1 = x0 + 1;
        y1 = y0 + 1;
    }
    // 10 % of the larger side, but at least enough for 200 pixels each way.
    const int m =
        std::max({std::max(x1 - x0, y1 - y0) * 10 / 100, (200 - (x1 - x0)) / 2, (200 - (y1 - y0)) / 2});
    // Content of 300 x 50 gets m = max(30, -50, 75) = 75 and a crop of 450 x 200; near an edge the
    // clamping cuts the margin on that side.
    const int cx0 = std::max(0, x0 - m), cy0 = std::max(0, y0 - m);
    const int cx1 = std::min(w, x1 + m), cy1 = std::min(h, y1 + m);
    const QImage oScaled = oCapture.copy(cx0, cy0, cx1 - cx0, cy1 - cy0)
                               .scaled(nWidth, nHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (oScaled.width() == nWidth && oScaled.height() == nHeight)
        return oScaled;
    // Other proportions leave bars in the background colour: 450 x 200 scaled into 300 x 300 gives
    // 300 x 133, drawn from y = 150 - 66 = 84.
    QImage oResult(nWidth, nHeight, oScaled.format());
    oResult.fill(QColor(qRed(clrBackground), qGreen(clrBackground), qBlue(clrBackground)));
    QPainter oPainter(&oResult);
    oPainter.drawImage(nWidth / 2 - oScaled.width() / 2, nHeight / 2 - oScaled.height() / 2, oScaled);
    oPainter.end();
    return oResult;
}

bool CProjectDisplay::bSaveScreenshot(const char* szPath, int nWidth, int nHeight)
{
    const QString strPath = QString::fromUtf8(szPath ? szPath : "");
    // The suffix picks the format, in lower case as in Qt's list; it is checked first so that a
    // bad path costs no render.
    const QByteArray abFormat = QFileInfo(strPath).suffix().toLower().toLatin1();
    if (strPath.isEmpty() || !QImageWriter::supportedImageFormats().contains(abFormat))
    {
        YSetError(QStringLiteral("SaveScreenshot: no image format for the path \"%1\"").arg(strPath));
        return false;
    }
    QImage oImage;
    RenderToImage(oImage, nWidth, nHeight);
    if (oImage.isNull())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an existing screenshot as it was.
    QSaveFile oFile(strPath);
    if (!oFile.open(QIODevice::WriteOnly) || !oImage.save(&oFile, abFormat.constData()) || !oFile.commit())
    {
        YSetError(QStringLiteral("SaveScreenshot: cannot write \"%1\"").arg(strPath));
        return false;
    }
    return true;
}

} // namespace Kv
