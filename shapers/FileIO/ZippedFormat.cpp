#include "FileIO/ZippedFormat.h"

#include "Framework/RecipeProject.h"

#include <QByteArray>

#include <cmath>

namespace Kv
{

CZippedFormat::CZippedFormat(const QString& strFileName, std::shared_ptr<IPrintProfiles> poPrinter,
                             const QString& strPassword)
    : m_strFileName(strFileName), m_poPrinter(std::move(poPrinter))
{
    m_bOpen = m_oZip.bOpen(strFileName, strPassword);
}

bool CZippedFormat::bIsOpen() const
{
    std::lock_guard<std::mutex> oGuard(m_oLock);
    return m_bOpen;
}

bool CZippedFormat::bEncodeSlice(QByteArray& abImage, const CDensityField::CZSlice& oSlice,
                                 CDensityField::CZSlice::EPixelFormat eFormat, const QString& strImageFormat) const
{
    const float v = oSlice.m_oVoxelSize.m_fVoxelsPerUnit;
    const TY3Vector<float> vecVolume = m_poPrinter ? m_poPrinter->vecPrintVolume() : TY3Vector<float>();
    TY2IntVector<int> vecGrid = m_poPrinter ? m_poPrinter->vecOpticalResolution() : TY2IntVector<int>();
    const TY2IntVector<int> vecPad = m_poPrinter ? m_poPrinter->vecImagePadding() : TY2IntVector<int>();
    double W = std::floor(v * vecVolume.x + 0.5f), H = std::floor(v * vecVolume.y + 0.5f);
    // The padding band shows the image's scale: the area grows in proportion.
    if ((vecPad.x != 0 || vecPad.y != 0) && vecGrid.x > 0 && vecGrid.y > 0)
    {
        W += 2 * std::floor(W / vecGrid.x * vecPad.x + 0.5);
        H += 2 * std::floor(vecPad.y * H / vecGrid.y + 0.5);
        vecGrid = {vecGrid.x + 2 * vecPad.x, vecGrid.y + 2 * vecPad.y};
    }
    if (!(W >= 1 && H >= 1 && W < 1e9 && H < 1e9))
        return false;
    const int w = int(W), h = int(H);
    const TYIntegerRect<int> rc({-(w / 2), -(h / 2)}, {w - w / 2, h - h / 2});
    const TY2IntVector<int> vecArea(w, h);
    return oSlice.bSaveToImageData(abImage, strImageFormat, &rc, &vecArea, &vecGrid, eFormat);
}

bool CZippedFormat::bAddSlice(const QString& strEntry, const std::shared_ptr<CDensityField::CZSlice>& poSlice,
                              CDensityField::CZSlice::EPixelFormat eFormat)
{
    if (!bIsOpen() || !poSlice)
        return false;
    QString strImageFormat;
    if (strEntry.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        strImageFormat = QStringLiteral("PNG");
    else if (strEntry.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive))
        strImageFormat = QStringLiteral("BMP");
    else
        return false;
    QByteArray abImage;
    if (!bEncodeSlice(abImage, *poSlice, eFormat, strImageFormat))
        return false;
    std::lock_guard<std::mutex> oGuard(m_oLock);
    return m_bOpen && m_oZip.bAddFile(strEntry, abImage.constData(), uint64_t(abImage.size()));
}

bool CZippedFormat::bAddTextFile(const QString& strEntry, const QString& strText)
{
    const QByteArray ab = strText.toUtf8();
    std::lock_guard<std::mutex> oGuard(m_oLock);
    return m_bOpen && m_oZip.bAddFile(strEntry, ab.constData(), uint64_t(ab.size()));
}

bool CZippedFormat::bAddScreenshot(const QString& strEntry, int nWidth, int nHeight)
{
    const IRecipeProject* poProject = IRecipeProject::poGlobal();
    return bIsOpen() && poProject && poProject->bAddScreenshot(strEntry, nWidth, nHeight, m_oZip, m_oLock);
}

bool CZippedFormat::bClose()
{
    std::lock_guard<std::mutex> oGuard(m_oLock);
    if (!m_bOpen)
        return false;
    m_bOpen = false;
    return m_oZip.bClose();
}

} // namespace Kv
