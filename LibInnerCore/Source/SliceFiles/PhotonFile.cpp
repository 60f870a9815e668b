/*
 * Writes a density field as a resin printer's file of run-length coded 1-bit layer images.
 * Fixed-size blocks come first (header, two previews, parameters), then a table of records, then
 * the images. bWrite checks the settings, writes the blocks and a zeroed table, then slices and
 * encodes batches of layers on the thread pool. The calling thread alone writes: it appends each
 * image and goes back to fill in its record. Because the header holds constant offsets, the order
 * and sizes of the blocks must agree with them.
 */
#include "SliceFiles/PhotonFile.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

namespace Kv
{
namespace PhotonFile
{

namespace
{

// Copies the bytes of t in the machine's byte order, which also works at unaligned offsets.
// Callers name T, since its size decides how many bytes are replaced; iOffset plus that size must
// stay inside the array.
template <typename T> void PutPhotonValue(QByteArray& ab, int iOffset, T t)
{
    std::memcpy(ab.data() + iOffset, &t, sizeof t);
}

template <typename T> T tPhotonValue(const QByteArray& ab, int iOffset)
{
    T t;
    std::memcpy(&t, ab.constData() + iOffset, sizeof t);
    return t;
}

// More levels than any printer offers: a profile value this large is a mistake.
constexpr int nMaxLevels = 256;

// Offsets that are not set here stay zero from the fill. The block offsets are constants, so they
// hold only while bWrite puts out the blocks in its present order.
QByteArray abHeader(const SSettings& o, unsigned int nLayers, double dLayerThickness)
{
    QByteArray h(nHeaderSize, '\0');
    PutPhotonValue<uint32_t>(h, 0, 0x12FD0019u);
    PutPhotonValue<uint32_t>(h, 4, 2);
    PutPhotonValue<float>(h, 8, o.vecBed.x);
    PutPhotonValue<float>(h, 12, o.vecBed.y);
    PutPhotonValue<float>(h, 16, o.vecBed.z);
    PutPhotonValue<float>(h, 28, 1.0f);
    PutPhotonValue<float>(h, 32, float(dLayerThickness));
    PutPhotonValue<float>(h, 36, o.fExposureTime);
    PutPhotonValue<float>(h, 40, o.fBottomExposureTime);
    PutPhotonValue<float>(h, 44, o.fLightOffDelay);
    PutPhotonValue<uint32_t>(h, 48, o.nBottomLayers);
    PutPhotonValue<uint32_t>(h, 52, uint32_t(o.vecResolution.x));
    PutPhotonValue<uint32_t>(h, 56, uint32_t(o.vecResolution.y));
    PutPhotonValue<uint32_t>(h, 60, nLargePreviewOffset);
    PutPhotonValue<uint32_t>(h, 64, nLayerTableOffset);
    PutPhotonValue<uint32_t>(h, 68, nLayers);
    PutPhotonValue<uint32_t>(h, 72, nSmallPreviewOffset);
    PutPhotonValue<uint32_t>(h, 80, o.nProjectionType);
    PutPhotonValue<uint32_t>(h, 84, nParametersOffset);
    // The same 60 bytes that abParameters allocates; the two have to change together.
    PutPhotonValue<uint32_t>(h, 88, 60);
    PutPhotonValue<uint32_t>(h, 92, nTruncated(o.dAntiAliasingLevel));
    PutPhotonValue<uint16_t>(h, 96, o.nLightPWM);
    PutPhotonValue<uint16_t>(h, 98, o.nBottomLightPWM);
    return h;
}

// A preview block: its head and the picture's pixels, never more than its fixed size.
QByteArray abPreview(int iHeadOffset, uint32_t nSide, const QByteArray& abPixels)
{
    const int nBytes = int(nSide * nSide * 2);
    QByteArray ab(32 + nBytes, '\0');
    PutPhotonValue<uint32_t>(ab, 0, nSide);
    PutPhotonValue<uint32_t>(ab, 4, nSide);
    PutPhotonValue<uint32_t>(ab, 8, uint32_t(iHeadOffset + 32));
    PutPhotonValue<uint32_t>(ab, 12, uint32_t(nBytes));
    // A picture with too few pixels leaves the rest of the block zero, so the block keeps its size
    // and what follows keeps its offset.
    std::memcpy(ab.data() + 32, abPixels.constData(), size_t(std::min<qsizetype>(abPixels.size(), nBytes)));
    return ab;
}

QByteArray abParameters(const SSettings& o)
{
    QByteArray p(60, '\0');
    PutPhotonValue<float>(p, 0, o.fBottomLiftDistance);
    PutPhotonValue<float>(p, 4, o.fBottomLiftSpeed);
    PutPhotonValue<float>(p, 8, o.fLiftingDistance);
    PutPhotonValue<float>(p, 12, o.fLiftingSpeed);
    PutPhotonValue<float>(p, 16, o.fRetractSpeed);
    PutPhotonValue<float>(p, 32, o.fBottomLightOffDelay);
    PutPhotonValue<float>(p, 36, o.fParameterLightOffDelay);
    PutPhotonValue<uint32_t>(p, 40, o.nParameterBottomLayers);
    return p;
}

// The record of one layer image at the end of the file: its height, its times by the
// bottom-layer rule, where its run bytes start and how many there are.
QByteArray abRecord(const SSettings& o, float fLayerHeight, unsigned int nLayer, qint64 nOffset,
                    qsizetype nSize)
{
    QByteArray ab(nRecordSize, '\0');
    // Layers count from 0: with 5 bottom layers, layers 0 to 4 take the bottom times and layer 5
    // is the first with the normal ones.
    const bool bBottom = nLayer < o.nBottomLayers;
    PutPhotonValue<float>(ab, 0, float(nLayer) * fLayerHeight);
    PutPhotonValue<float>(ab, 4, bBottom ? o.fBottomExposureTime : o.fExposureTime);
    PutPhotonValue<float>(ab, 8, bBottom ? o.fBottomLightOffDelay : o.fLightOffDelay);
    // Narrowed to 32 bits; bWrite refuses an image that would end past that range before it asks
    // for the record.
    PutPhotonValue<uint32_t>(ab, 12, uint32_t(nOffset));
    PutPhotonValue<uint32_t>(ab, 16, uint32_t(nSize));
    return ab;
}

} // namespace

// Drops the fraction toward zero and gives 0 for NaN and infinity. 2.9 becomes 2, while -1 wraps
// to 4294967295 through the 64-bit step.
uint32_t nTruncated(double d)
{
    return std::isfinite(d) ? uint32_t(int64_t(std::trunc(d))) : 0u;
}

// Turns a 1-bit BMP into run bytes: the top bit is the pixel value, the low 7 bits the length, at
// most 125. The bytes are read from the last to the first and each from its lowest bit up, so the
// picture comes out in reverse. Row padding is encoded like pixels. 130 set bits in a row give
// 0xFD (125) and 0x85 (5). An empty result means the input was no usable BMP.
QByteArray abRunLengths(const QByteArray& abBMP)
{
    if (abBMP.size() < 14)
        return {};
    // A BMP keeps the offset of its pixel data at byte 10. With the test below, at least one pixel
    // byte remains, so a good picture gives at least one run.
    const uint32_t nPixels = tPhotonValue<uint32_t>(abBMP, 10);
    if (nPixels >= uint32_t(abBMP.size()))
        return {};
    QByteArray abRuns;
    abRuns.reserve(abBMP.size() / 4);
    int iValue = 0, nLength = 0;
    for (qsizetype p = abBMP.size() - 1; p >= qsizetype(nPixels); --p)
    {
        const uint8_t b = uint8_t(abBMP.constData()[p]);
        for (int iBit = 0; iBit < 8; ++iBit)
        {
            const int v = (b >> iBit) & 1;
            if (nLength > 0 && v == iValue && nLength < 125)
            {
                ++nLength;
                continue;
            }
            // A length of 0 occurs only at the very first bit, where there is no finished run to
            // put out yet.
            if (nLength > 0)
                abRuns.append(char(nLength | (iValue << 7)));
            iValue = v;
            nLength = 1;
        }
    }
    if (nLength > 0)
        abRuns.append(char(nLength | (iValue << 7)));
    return abRuns;
}

bool bWrite(const CDensityField& oField, const QString& strPath, const SSettings& oSettings,
            double dLayerThickness, IYActionProgress* poProgress)
{
    YSafeSaveFile oFile(strPath);
    if (!oFile.bOpen())
    {
        YSetError(YTr("Error opening output file: ") + strPath +
                  (oFile.strError().isEmpty() ? QString() : QStringLiteral(": ") + oFile.strError()));
        return false;
    }
    // Reads the file's own error before Cancel, so that cancelling cannot change the message. An
    // empty cause means that error is used.
    auto fnFail = [&](const QString& strCause)
    {
        const QString strReason = strCause.isEmpty() ? oFile.strError() : strCause;
        oFile.Cancel();
        YSetError(YTr("Error writing output file: ") + strPath +
                  (strReason.isEmpty() ? QString() : QStringLiteral(": ") + strReason));
        return false;
    };
    const float v = oField.oVoxelSize().m_fVoxelsPerUnit;
    // Layer thickness in voxels: at 10 voxels per unit, a thickness of 0.05 gives 0.5.
    const float d = float(double(v) * dLayerThickness);
    if (!std::isfinite(d) || !(d > 0))
        return fnFail(QStringLiteral("the layer thickness must be above 0"));
    const TYIntegerBox<int> oIso = oField.oIsoBoundingBox();
    // A partial top layer is left out: 25 voxels of height at 2 voxels per layer give 12 layers,
    // not 13. An empty field gives none, and the file then holds just the fixed blocks.
    const float fLayers = oIso.bIsEmpty() ? 0.0f : std::floor(float(oIso.vecMax.z - oIso.vecMin.z) / d);
    if (double(fLayers) > 1e7)
        return fnFail(QStringLiteral("too many layers for the layer thickness"));
    const unsigned int nLayers = unsigned(fLayers);

    const TY3Vector<float>& vecBed = oSettings.vecBed;
    const int W = int(std::floor(v * vecBed.x + 0.5f)), H = int(std::floor(v * vecBed.y + 0.5f));
    // The build area in voxels about the model origin. The second half is W - W / 2, so an odd
    // width is kept whole: 681 runs from -340 to 341.
    const TYIntegerRect<int> rcPrint({-(W / 2), -(H / 2)}, {W - W / 2, H - H / 2});
    // True only for a negative bed side, which turns the rectangle around; each slice then keeps
    // its own rectangle below.
    const bool bNoPlate = rcPrint.vecMax.x < rcPrint.vecMin.x || rcPrint.vecMax.y < rcPrint.vecMin.y;
    const TY2IntVector<int> vecCanvas(W, H);
    const double dLevels = oSettings.dAntiAliasingLevel;
    if (!std::isfinite(dLevels) || dLevels > nMaxLevels)
        return fnFail(QStringLiteral("antiAliasingLevel is out of range"));
    // At least one image per layer: a level of 0 or below gives 1, and 2.7 gives 2.
    const unsigned int nLevels = unsigned(std::max(1, int(dLevels)));

    oFile.bWrite(abHeader(oSettings, nLayers, dLayerThickness));
    oFile.bWrite(abPreview(nLargePreviewOffset, nLargePreviewSide, oSettings.abLargePreview));
    oFile.bWrite(abPreview(nSmallPreviewOffset, nSmallPreviewSide, oSettings.abSmallPreview));
    oFile.bWrite(abParameters(oSettings));
    const TY2IntVector<int> vecTarget(int(uint32_t(oSettings.vecResolution.x)),
                                      int(uint32_t(oSettings.vecResolution.y)));
    const qint64 nLayerTable = oFile.pos();
    // Room for the whole table is taken before any image is written, since a record can be filled
    // in only once its image's offset and size are known.
    oFile.bWrite(QByteArray(qsizetype(nLevels) * qsizetype(nLayers) * nRecordSize, '\0'));
    const float fLayerHeight = float(dLayerThickness);

    // Layers are sliced and encoded on the pool in batches, and written in order: each image
    // at the end of the file, its record into the table.
    YThreadPool& oPool = *YThreadPool::poGlobal();
    // The batch size limits how many encoded images are held at once: 8 threads and 4 levels make
    // 16 layers, or 64 images.
    const unsigned int nBatch = std::max(1u, oPool.nThreadCount()) * 2;
    std::vector<QByteArray> aabImages;
    try
    {
        for (unsigned int iBegin = 0; iBegin < nLayers; iBegin += nBatch)
        {
            const unsigned int n = std::min(nBatch, nLayers - iBegin);
            aabImages.assign(size_t(n) * nLevels, QByteArray());
            std::atomic<bool> bEncodeFailed{false};
            YForEachItem(
                oPool, uint32_t(n * nLevels),
                [&](uint32_t k)
                {
                    // One job is one level of one layer. With 4 levels and iBegin 16, job 6 is
                    // layer 17, level 3, and is cut at 17.5 d above the floor.
                    const unsigned int i = iBegin + k / nLevels, j = k % nLevels + 1;
                    // From the part's floor, as the other layer files cut.
                    const float h = (d / float(nLevels)) * float(j - 1) + float(i) * d;
                    // No earlier slice is handed in for reuse, because the jobs run side by side.
                    auto poSlice = oField.poGetSliceAtHeight(float(oIso.vecMin.z) + h, nullptr, false);
                    // Grown to the whole build area, so that the layer keeps its place
                    // about the model origin in the picture.
                    if (poSlice && !bNoPlate)
                        poSlice->ExpandTo(rcPrint, 0, 0);
                    const TYIntegerRect<int> rc = poSlice && bNoPlate ? poSlice->m_rc : rcPrint;
                    QByteArray abBMP;
                    if (!poSlice || !poSlice->bSaveToImageData(abBMP, QStringLiteral("BMP"), &rc, &vecCanvas,
                                                               &vecTarget, CDensityField::CZSlice::PF_1BIT))
                    {
                        bEncodeFailed = true;
                        return;
                    }
                    // Each job writes only its own slot, so the images need no lock; the failure
                    // flag is shared and therefore atomic.
                    aabImages[k] = abRunLengths(abBMP);
                    if (aabImages[k].isEmpty())
                        bEncodeFailed = true;
                });
            if (bEncodeFailed)
                return fnFail(QString());
            for (unsigned int k = 0; k < n; ++k)
            {
                const unsigned int i = iBegin + k;
                for (unsigned int j = 1; j <= nLevels; ++j)
                {
                    const QByteArray& abImage = aabImages[size_t(k) * nLevels + j - 1];
                    const qint64 nEnd = oFile.size();
                    // Records hold offsets in 32 bits, so the end of the image is tested before
                    // its record is written.
                    if (nEnd + abImage.size() > qint64(UINT32_MAX))
                        return fnFail(QStringLiteral("the file would pass the format's 4 GB limit"));
                    // The table is grouped by level, not by layer: with 100 layers, layer 5 of
                    // level 2 is record 105. The images themselves follow layer by layer.
                    oFile.seek(nLayerTable + (qint64(j - 1) * nLayers + i) * nRecordSize);
                    oFile.bWrite(abRecord(oSettings, fLayerHeight, i, nEnd, abImage.size()));
                    // Writing the record moved the file position into the table. The record lies
                    // in reserved room, so nEnd is still the end of the file.
                    oFile.seek(nEnd);
                    oFile.bWrite(abImage);
                }
                if (poProgress)
                    poProgress->ActionProgress(float(i) / float(nLayers));
            }
            // The results of the single bWrite calls are not looked at; the file's failed state is
            // asked once per batch instead.
            if (oFile.bFailed())
                return fnFail(QString());
        }
    }
    catch (const std::exception&)
    {
        return fnFail(QString());
    }
    if (!oFile.bCommit())
        return fnFail(QString());
    return true;
}

} // namespace PhotonFile
} // namespace Kv
