// Density slices rendered into images: row by row on line buffers through the line kernels.
#include "DensityField/ZSlice.h"

#include "Runtime/SafeSaveFile.h"
#include "Simd/FastLine.h"
#include "Simd/FastLineScaler.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstring>

namespace Kv
{

namespace
{

uint64_t nLineBytes(int64_t nBytes)
{
    return uint64_t(std::max<int64_t>(nBytes, 1) + 255) / 256 * 256;
}

bool bAllocate(YFastLine& oLine, int64_t nBytes)
{
    return oLine.bAllocate(nLineBytes(nBytes), 0, 256); // the tail: the resampler's spare byte
}

// The decoded options word.
struct SFormat
{
    explicit SFormat(int iOptions)
        : bInvert(iOptions & 1), iTone((iOptions >> 1) & 7), iColour((iOptions >> 4) & 3),
          iBits(((iOptions >> 6) & 63) + 1)
    {
    }
    bool bInvert;
    int iTone;
    int iColour;
    int iBits;
    bool bMono() const { return iBits == 1; }
    bool bPalette() const { return iBits == 8 && iColour != 0; }
    bool bRGBA() const { return iBits == 32; }
};

QImage::Format eImageFormat(const SFormat& o)
{
    if (o.bMono())
        return QImage::Format_MonoLSB;
    if (o.bRGBA())
        return QImage::Format_RGBA8888;
    return o.bPalette() ? QImage::Format_Indexed8 : QImage::Format_Grayscale8;
}

// Entry i grey, entry 1 a touch of blue (so that it differs from black in any reader);
// or, with the threshold carried by the palette, black below 128 and white above.
QVector<QRgb> vecPalette(bool bInvert, bool bThreshold)
{
    QVector<QRgb> vec(256);
    for (int i = 0; i < 256; ++i)
    {
        int g = bThreshold ? (i < 128 ? 0 : 255) : i;
        if (bInvert)
            g = 255 - g;
        vec[i] = qRgb(g, g, g);
    }
    if (!bThreshold)
        vec[1] = bInvert ? qRgb(254, 254, 253) : qRgb(1, 1, 2);
    return vec;
}

} // namespace

void CDensityField::CZSlice::oAsImage(QImage& oImage, const TYIntegerRect<int>* prcClip,
                                      const TY2IntVector<int>* pvecCanvas,
                                      const TY2IntVector<int>* pvecTarget, EPixelFormat eFormat,
                                      bool* pbEmpty) const
{
    const SFormat oFormat(eFormat);
    // The data rectangle R and the canvas K (only their sizes matter: R is centred on K).
    TYIntegerRect<int> rcData = m_rc;
    if (prcClip)
    {
        rcData.vecMin.x = std::max(rcData.vecMin.x, prcClip->vecMin.x);
        rcData.vecMin.y = std::max(rcData.vecMin.y, prcClip->vecMin.y);
        rcData.vecMax.x = std::min(rcData.vecMax.x, prcClip->vecMax.x);
        rcData.vecMax.y = std::min(rcData.vecMax.y, prcClip->vecMax.y);
    }
    if (rcData.bIsEmpty())
        return;
    const int64_t nDataW = iRectWidth(rcData), nDataH = iRectHeight(rcData);
    const bool bCanvas = pvecCanvas && pvecCanvas->x != 0 && pvecCanvas->y != 0;
    const int64_t nCanvasW = bCanvas ? std::abs(int64_t(pvecCanvas->x)) : nDataW;
    const int64_t nCanvasH = bCanvas ? std::abs(int64_t(pvecCanvas->y)) : nDataH;
    const int64_t ox = (nCanvasW - nDataW) / 2, oy = (nCanvasH - nDataH) / 2;
    // Canvas columns and rows (rows counted from the bottom) that receive data, and the
    // first slice column and row they show.
    const int64_t c0 = std::max<int64_t>(ox, 0), c1 = std::min(ox + nDataW, nCanvasW);
    const int64_t r0 = std::max<int64_t>(oy, 0), r1 = std::min(oy + nDataH, nCanvasH);
    const int64_t nSkipX = std::max<int64_t>(-ox, 0), nSkipY = std::max<int64_t>(-oy, 0);

    int64_t nImageW = nCanvasW, nImageH = nCanvasH;
    if (pvecTarget && pvecTarget->x > 0 && pvecTarget->x != nCanvasW)
    {
        nImageW = pvecTarget->x;
        nImageH = pvecTarget->y > 0 ? pvecTarget->y : nCanvasH;
    }
    else if (pvecTarget && pvecTarget->y > 0 && pvecTarget->y != nCanvasH)
        nImageH = pvecTarget->y;
    const bool bScaleX = nImageW != nCanvasW, bScaleY = nImageH != nCanvasH;
    // Image columns that receive data: the canvas ones, scaled (first down, last up).
    int64_t x0 = c0, x1 = c1;
    if (bScaleX)
    {
        x0 = c0 * nImageW / nCanvasW;
        x1 = (c1 * nImageW + nCanvasW - 1) / nCanvasW;
        if (oFormat.bMono())
        {
            x0 = x0 / 8 * 8;
            x1 = (x1 + 7) / 8 * 8;
        }
        x1 = std::min(x1, nImageW);
    }

    QImage oNew(int(nImageW), int(nImageH), eImageFormat(oFormat));
    if (oNew.isNull())
        return;
    // The palette carries the threshold (and inversion) unless the caller wants to know
    // about emptiness, which the pixels then tell.
    const bool bPaletteThreshold = oFormat.bPalette() && oFormat.iTone == 1 && !pbEmpty;
    if (oFormat.bMono())
        oNew.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    else if (oFormat.bPalette())
        oNew.setColorTable(vecPalette(oFormat.bInvert, bPaletteThreshold));
    const bool bThreshold = oFormat.iTone == 1 && !bPaletteThreshold && !oFormat.bMono();
    const bool bInvertPixels = oFormat.bInvert && !bPaletteThreshold;

    // Line buffers: 16-bit source values, canvas bytes, image bytes (two prepared rows, the
    // blend and the thresholded or inverted row), and the finished bits or pixels.
    YFastLine oValues, oBytes, oCanvas, aoPrepared[2], oBlend, oScratch, oFinal;
    if (!bAllocate(oValues, 2 * nDataW) || !bAllocate(oBytes, nDataW) || !bAllocate(oCanvas, nCanvasW + 1) ||
        !bAllocate(aoPrepared[0], nImageW) || !bAllocate(aoPrepared[1], nImageW) ||
        !bAllocate(oBlend, nImageW) || !bAllocate(oScratch, nImageW) ||
        !bAllocate(oFinal, 4 * int64_t(nLineBytes(nImageW))))
        return;
    std::unique_ptr<YFastLineScaler> poScaleX, poScaleY;
    if (bScaleX)
        poScaleX = YFastLineScaler::poCreate(uint32_t(nImageW), uint32_t(nCanvasW), 0, 1, 0);
    if (bScaleY)
        poScaleY = YFastLineScaler::poCreate(uint32_t(nImageH), uint32_t(nCanvasH), 0, 1, 0);
    if ((bScaleX && !poScaleX) || (bScaleY && !poScaleY))
        return;

    // Prepares canvas row r (from the bottom) as image-wide bytes into oLine.
    int64_t aiPrepared[2] = {-1, -1};
    auto Prepare = [&](YFastLine& oLine, int64_t r)
    {
        std::memset(oLine.pData, 0, oLine.lnSize);
        if (r < r0 || r >= r1)
            return;
        const int y = int(rcData.vecMin.y + nSkipY + (r - r0));
        const int64_t n = c1 - c0;
        const TDensity* pRow = ptRow(y) + (rcData.vecMin.x - m_rc.vecMin.x) + nSkipX;
        std::memcpy(oValues.pData, pRow, size_t(2 * n));
        std::memset(oValues.pusData() + n, 0, size_t(oValues.lnSize - 2 * n));
        if (oFormat.iTone == 2)
            oValues.DoubleAddSat16To(oValues);
        oValues.ConvertU16ToU8(oBytes);
        if (!bScaleX)
        {
            std::memcpy(oLine.pbData() + c0, oBytes.pData, size_t(n));
            return;
        }
        std::memset(oCanvas.pData, 0, oCanvas.lnSize + 256);
        std::memcpy(oCanvas.pbData() + c0, oBytes.pData, size_t(n));
        oLine.Resample(oCanvas.pbData(), *poScaleX);
        std::memset(oLine.pbData(), 0, size_t(x0));
        std::memset(oLine.pbData() + x1, 0, size_t(oLine.lnSize - x1));
    };
    // The prepared line of canvas row r, kept for the next output row.
    auto oRow = [&](int64_t r) -> YFastLine&
    {
        for (int k = 0; k < 2; ++k)
            if (aiPrepared[k] == r)
                return aoPrepared[k];
        const int k = aiPrepared[0] == r - 1 ? 1 : 0; // keep the row below
        Prepare(aoPrepared[k], r);
        aiPrepared[k] = r;
        return aoPrepared[k];
    };

    bool bAnyContent = false;
    uint32_t nPos = poScaleY ? poScaleY->nStart() : 0;
    for (int64_t r = 0; r < nImageH; ++r)
    {
        const YFastLine* poLine = nullptr;
        if (bScaleY)
        {
            const uint32_t q = std::max(std::min(nPos, poScaleY->nLimit()), 2048u) - 2048u;
            nPos += poScaleY->nStep();
            const int64_t i = q >> 12;
            const YFastLine& oLow = oRow(i);
            const YFastLine& oHigh = oRow(i + 1);
            oLow.Blend8(oBlend, oHigh, ((q >> 4) & 0xFF) + 1);
            poLine = &oBlend;
        }
        else
            poLine = &oRow(r);

        uchar* pScan = oNew.scanLine(int(nImageH - 1 - r));
        if (oFormat.bMono())
        {
            poLine->ConvertToBits(oFinal);
            const uint64_t nBytes = uint64_t(nImageW + 7) / 8;
            if (!oFinal.bNoneHasBits(0xFFFFFFFFu, nBytes))
                bAnyContent = true;
            if (bInvertPixels)
                oFinal.InvertTo(oFinal);
            std::memcpy(pScan, oFinal.pData, nBytes);
            // The row's padding goes into the file too: a fresh image's memory is not cleared.
            std::memset(pScan + nBytes, 0, size_t(oNew.bytesPerLine()) - nBytes);
            continue;
        }
        const YFastLine* poBytes = poLine;
        if (bThreshold)
        {
            poLine->SignToMask8To(oScratch);
            poBytes = &oScratch;
        }
        if (!bAnyContent && !poBytes->bNoneHasBits(0x80808080u, uint64_t(nImageW)))
            bAnyContent = true;
        if (bInvertPixels)
        {
            poBytes->InvertTo(oScratch);
            poBytes = &oScratch;
        }
        if (oFormat.bRGBA())
        {
            poBytes->Gray8ToPixels(oFinal);
            std::memcpy(pScan, oFinal.pData, size_t(4 * nImageW));
        }
        else
            std::memcpy(pScan, poBytes->pData, size_t(nImageW));
    }
    if (pbEmpty)
        *pbEmpty = !bAnyContent;
    oImage = std::move(oNew);
}

bool CDensityField::CZSlice::bSaveToImageData(QByteArray& abOut, const QString& strFormat,
                                              const TYIntegerRect<int>* prcClip,
                                              const TY2IntVector<int>* pvecCanvas,
                                              const TY2IntVector<int>* pvecTarget, EPixelFormat eFormat,
                                              bool* pbEmpty) const
{
    QImage oImage;
    oAsImage(oImage, prcClip, pvecCanvas, pvecTarget, eFormat, pbEmpty);
    if (oImage.isNull())
        return false;
    abOut.clear();
    QBuffer oBuffer(&abOut);
    oBuffer.open(QIODevice::WriteOnly);
    QImageWriter oWriter(&oBuffer, strFormat.toUtf8());
    return oWriter.write(oImage);
}

bool CDensityField::CZSlice::bWriteToImageFile(const QString& strPath, const QString& strFormat,
                                               const TYIntegerRect<int>* prcClip,
                                               const TY2IntVector<int>* pvecCanvas,
                                               const TY2IntVector<int>* pvecTarget, EPixelFormat eFormat,
                                               bool* pbEmpty) const
{
    QByteArray ab;
    if (!bSaveToImageData(ab, strFormat, prcClip, pvecCanvas, pvecTarget, eFormat, pbEmpty))
        return false;
    YSafeSaveFile oFile(strPath);
    return oFile.bOpen() && oFile.bWrite(ab) && oFile.bCommit();
}

} // namespace Kv
