// The display hooks the main window installs for code below the user interface.

#include "Project/UIDelegation.h"

#include "Archive/ZipWriter.h"
#include "Runtime/Error.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <mutex>

namespace UIDelegation
{

namespace
{

// Guards the hooks; never held while one runs.
std::mutex s_oHookMutex;
// The hooks start out empty and can be replaced while another thread uses them, so they are read
// through fnCopy and written under s_oHookMutex.
FShowDensity s_fnShowDensity;
FAddRootElementReceiver s_fnAddRootElementReceiver;
FRenderView s_fnRenderView;

// Copies a hook under the lock so that the caller runs the copy after the lock is released. A hook
// can therefore call a setter here without deadlocking, and one that is replaced while it runs
// finishes on its copy.
template <class TFunction> TFunction fnCopy(const TFunction& fn)
{
    std::lock_guard oGuard(s_oHookMutex);
    return fn;
}

} // namespace

void SetShowDensity(FShowDensity fnShow)
{
    std::lock_guard oGuard(s_oHookMutex);
    s_fnShowDensity = std::move(fnShow);
}

void delegateShowDensity(const std::shared_ptr<Kv::CDensityInstance>& poInstance)
{
    // An unset hook tests false, and the request is dropped silently.
    if (const FShowDensity fn = fnCopy(s_fnShowDensity))
        fn(poInstance);
}

void SetAddRootElementReceiver(FAddRootElementReceiver fnAdd)
{
    std::lock_guard oGuard(s_oHookMutex);
    s_fnAddRootElementReceiver = std::move(fnAdd);
}

void delegateAddYRootElementReceiver(const std::shared_ptr<YVariable>& poVariable)
{
    if (const FAddRootElementReceiver fn = fnCopy(s_fnAddRootElementReceiver))
        fn(poVariable);
}

void SetRenderView(FRenderView fnRender)
{
    std::lock_guard oGuard(s_oHookMutex);
    s_fnRenderView = std::move(fnRender);
}

// Packs a square render at 2 bytes a pixel, so nSize 64 yields 8192 bytes. The upper limit also
// keeps the byte count, 33554432 at most, within an int.
bool bDelegateGenerateThumbnail(QByteArray* pabPixels, int nSize)
{
    // 4096 pixels a side is far beyond any preview a file format holds.
    if (!pabPixels || nSize < 1 || nSize > 4096)
    {
        YSetError(QStringLiteral("GenerateThumbnail: invalid arguments"));
        return false;
    }
    const FRenderView fnRender = fnCopy(s_fnRenderView);
    QImage oImage;
    if (!fnRender || !fnRender(oImage, nSize, nSize))
        return false;
    // A failed render leaves the error it set; the caller's bytes stay as they were.
    if (oImage.isNull() || oImage.width() != nSize || oImage.height() != nSize)
        return false;
    // Format_RGB32 holds one QRgb per pixel, which the cast of the scan line relies on, whatever
    // format the hook rendered in.
    const QImage oRGB = oImage.convertToFormat(QImage::Format_RGB32);
    QByteArray ab(nSize * nSize * 2, Qt::Uninitialized);
    char* p = ab.data();
    // The top row first, each row from right to left.
    for (int y = 0; y < nSize; ++y)
    {
        const QRgb* pRow = reinterpret_cast<const QRgb*>(oRGB.constScanLine(y));
        for (int x = nSize - 1; x >= 0; --x)
        {
            const QRgb c = pRow[x];
            // Red goes to bits 11 to 15, green to 6 to 10, blue to 0 to 4; bit 5 stays 0. White
            // gives 63488 + 1984 + 31 = 65503 (0xFFDF), stored as DF, then FF.
            const unsigned w = (unsigned(qRed(c) >> 3) << 11) | (unsigned(qGreen(c) >> 3) << 6) | unsigned(qBlue(c) >> 3);
            *p++ = char(w & 0xff);
            *p++ = char(w >> 8);
        }
    }
    *pabPixels = std::move(ab);
    return true;
}

bool bDelegateAddScreenshot(const QString& strEntry, int nWidth, int nHeight, YZipWriter* poZip, std::mutex* poLock)
{
    if (!poZip || !poLock)
    {
        YSetError(QStringLiteral("AddScreenshot: invalid arguments"));
        return false;
    }
    const FRenderView fnRender = fnCopy(s_fnRenderView);
    QImage oImage;
    if (!fnRender || !fnRender(oImage, nWidth, nHeight) || oImage.isNull())
        return false;
    const int iDot = strEntry.lastIndexOf(QLatin1Char('.'));
    // The suffix picks the encoder: "shot.png" gives PNG. With no dot, or nothing after it, the
    // format stays empty and the call fails below before QImage::save is tried.
    const QByteArray abFormat = iDot < 0 ? QByteArray() : strEntry.mid(iDot + 1).toUpper().toLatin1();
    QByteArray abEncoded;
    QBuffer oBuffer(&abEncoded);
    oBuffer.open(QIODevice::WriteOnly);
    if (abFormat.isEmpty() || !oImage.save(&oBuffer, abFormat.constData()))
    {
        YSetError(QStringLiteral("AddScreenshot: cannot encode \"%1\"").arg(strEntry));
        return false;
    }
    // Taken only for the write, so rendering and encoding do not hold up other users of the lock.
    // The caller must not hold it already, as std::mutex is not recursive.
    std::lock_guard oGuard(*poLock);
    return poZip->bAddFile(strEntry, abEncoded.constData(), std::uint64_t(abEncoded.size()));
}

} // namespace UIDelegation
