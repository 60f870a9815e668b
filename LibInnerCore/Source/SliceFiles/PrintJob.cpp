/*
 * Encodes slices as PNG or BMP pictures of a printer's whole build area and collects them, with
 * text files, in a zip archive. bAddSlice takes the picture format from the entry name, encodes
 * without the lock and holds it only to add the result, so several threads can encode at once. One
 * mutex guards the zip writer and the open flag.
 */
#include "SliceFiles/PrintJob.h"

#include <cmath>

namespace Kv
{
namespace PrintJob
{

QString strImageFormat(const QString& strEntry)
{
    if (strEntry.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        return QStringLiteral("PNG");
    if (strEntry.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive))
        return QStringLiteral("BMP");
    // A null string marks an unsupported ending, and bAddSlice then refuses the entry.
    return QString();
}

bool bEncodeSlice(QByteArray& abImage, const CDensityField::CZSlice& oSlice,
                  CDensityField::CZSlice::EPixelFormat eFormat, const QString& strImageFormat,
                  const SPrinterGrid& oPrinter)
{
    const float v = oSlice.m_oVoxelSize.m_fVoxelsPerUnit;
    const TY3Vector<float>& vecVolume = oPrinter.vecPrintVolume;
    TY2IntVector<int> vecGrid = oPrinter.vecOpticalResolution;
    const TY2IntVector<int>& vecPad = oPrinter.vecImagePadding;
    double W = std::floor(v * vecVolume.x + 0.5f), H = std::floor(v * vecVolume.y + 0.5f);
    // The padding band shows the image's scale: the area grows in proportion.
    if ((vecPad.x != 0 || vecPad.y != 0) && vecGrid.x > 0 && vecGrid.y > 0)
    {
        // Padding adds voxels and pixels at the same scale: 1000 voxels on 500 pixels with a
        // padding of 10 become 1040 on 520, still 2 voxels per pixel.
        W += 2 * std::floor(W / vecGrid.x * vecPad.x + 0.5);
        H += 2 * std::floor(vecPad.y * H / vecGrid.y + 0.5);
        vecGrid = {vecGrid.x + 2 * vecPad.x, vecGrid.y + 2 * vecPad.y};
    }
    // Written as a negated whole so that NaN fails too; the upper limit keeps the conversion to
    // int in range.
    if (!(W >= 1 && H >= 1 && W < 1e9 && H < 1e9))
        return false;
    const int w = int(W), h = int(H);
    const TYIntegerRect<int> rc({-(w / 2), -(h / 2)}, {w - w / 2, h - h / 2});
    const TY2IntVector<int> vecArea(w, h);
    return oSlice.bSaveToImageData(abImage, strImageFormat, &rc, &vecArea, &vecGrid, eFormat);
}

CArchive::CArchive(const QString& strFileName, const QString& strPassword)
{
    m_bOpen = m_oZip.bOpen(strFileName, strPassword);
}

bool CArchive::bIsOpen() const
{
    std::lock_guard<std::mutex> oGuard(m_oLock);
    return m_bOpen;
}

bool CArchive::bAddSlice(const QString& strEntry, const CDensityField::CZSlice& oSlice,
                         CDensityField::CZSlice::EPixelFormat eFormat, const SPrinterGrid& oPrinter)
{
    if (!bIsOpen())
        return false;
    const QString strFormat = strImageFormat(strEntry);
    if (strFormat.isEmpty())
        return false;
    QByteArray abImage;
    if (!bEncodeSlice(abImage, oSlice, eFormat, strFormat, oPrinter))
        return false;
    std::lock_guard<std::mutex> oGuard(m_oLock);
    // The flag is tested again because bClose may have run on another thread during the encoding.
    return m_bOpen && m_oZip.bAddFile(strEntry, abImage.constData(), uint64_t(abImage.size()));
}

bool CArchive::bAddTextFile(const QString& strEntry, const QString& strText)
{
    const QByteArray ab = strText.toUtf8();
    std::lock_guard<std::mutex> oGuard(m_oLock);
    return m_bOpen && m_oZip.bAddFile(strEntry, ab.constData(), uint64_t(ab.size()));
}

// The lock is already released when fnAdd runs, so the callback has to take the mutex it is given
// around its use of the zip writer.
bool CArchive::bAddWith(const std::function<bool(YZipWriter&, std::mutex&)>& fnAdd)
{
    return bIsOpen() && fnAdd(m_oZip, m_oLock);
}

bool CArchive::bClose()
{
    std::lock_guard<std::mutex> oGuard(m_oLock);
    if (!m_bOpen)
        return false;
    // Cleared before the zip is closed, so a second close or a later add returns false even if
    // closing fails.
    m_bOpen = false;
    return m_oZip.bClose();
}

} // namespace PrintJob
} // namespace Kv
