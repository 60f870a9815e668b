#include "FileIO/PhotonData.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/ZSlice.h"
#include "FileIO/BuildAreaCrop.h"
#include "Framework/RecipeProject.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

namespace Kv
{

namespace
{

template <typename T> void PutValue(QByteArray& ab, int iOffset, T t)
{
    std::memcpy(ab.data() + iOffset, &t, sizeof t);
}

template <typename T> T tGetValue(const QByteArray& ab, int iOffset)
{
    T t;
    std::memcpy(&t, ab.constData() + iOffset, sizeof t);
    return t;
}

// More levels than any printer offers: a profile value this large is a mistake.
constexpr int nMaxLevels = 256;

QByteArray abPreview(int iHeadOffset, uint32_t nSide)
{
    QByteArray ab(32 + int(nSide * nSide * 2), '\0');
    PutValue<uint32_t>(ab, 0, nSide);
    PutValue<uint32_t>(ab, 4, nSide);
    PutValue<uint32_t>(ab, 8, uint32_t(iHeadOffset + 32));
    PutValue<uint32_t>(ab, 12, nSide * nSide * 2);
    return ab;
}

} // namespace

CPhotonData::CPhotonData(const QString& strFileName)
    : YSafeSaveFile(strFileName), m_abHeader(nHeaderSize, '\0'),
      m_abLargePreview(abPreview(nLargePreviewOffset, 120)),
      m_abSmallPreview(abPreview(nSmallPreviewOffset, 60)), m_abParameters(60, '\0'),
      m_abRecord(nRecordSize, '\0')
{
    QByteArray& h = m_abHeader;
    PutValue<uint32_t>(h, 0, 0x12FD0019u);
    PutValue<uint32_t>(h, 4, 2);
    PutValue<float>(h, 8, 68.04f);
    PutValue<float>(h, 12, 120.96f);
    PutValue<float>(h, 16, 140.0f);
    PutValue<float>(h, 28, 1.0f);
    PutValue<float>(h, 36, 6.0f);
    PutValue<float>(h, 40, 50.0f);
    PutValue<float>(h, 44, 6.5f);
    PutValue<uint32_t>(h, 48, 8);
    PutValue<uint32_t>(h, 52, 1440);
    PutValue<uint32_t>(h, 56, 2560);
    PutValue<uint32_t>(h, 60, nLargePreviewOffset);
    PutValue<uint32_t>(h, 64, nLayerTableOffset);
    PutValue<uint32_t>(h, 72, nSmallPreviewOffset);
    PutValue<uint32_t>(h, 80, 1);
    PutValue<uint32_t>(h, 84, nParametersOffset);
    PutValue<uint32_t>(h, 88, 60);
    PutValue<uint16_t>(h, 96, 255);
    PutValue<uint16_t>(h, 98, 255);
    QByteArray& p = m_abParameters;
    PutValue<float>(p, 0, 5.0f);
    PutValue<float>(p, 4, 65.0f);
    PutValue<float>(p, 8, 5.0f);
    PutValue<float>(p, 12, 65.0f);
    PutValue<float>(p, 16, 150.0f);
    PutValue<float>(p, 36, 6.5f);
    PutValue<uint32_t>(p, 40, 8);
    bOpen();
}

void CPhotonData::SaveHeaderToFile(unsigned int nLayers, const IPrintProfiles* poProfiles,
                                   const QString& strPrintingProfile, double dLayerThickness)
{
    QByteArray& h = m_abHeader;
    QByteArray& p = m_abParameters;
    auto fnMaterial = [&](const char* szKey, double dDefault)
    {
        return poProfiles ? poProfiles->dMaterialProperty(QLatin1String(szKey), dDefault, strPrintingProfile,
                                                          dLayerThickness)
                          : dDefault;
    };
    auto fnPrinter = [&](const char* szKey, double dDefault)
    { return poProfiles ? poProfiles->dPrinterProperty(QLatin1String(szKey), dDefault) : dDefault; };
    auto fnMaterialFloat = [&](QByteArray& ab, int iOffset, const char* szKey)
    { PutValue<float>(ab, iOffset, float(fnMaterial(szKey, double(tGetValue<float>(ab, iOffset))))); };
    auto fnTruncated = [](double d) { return std::isfinite(d) ? uint32_t(int64_t(std::trunc(d))) : 0u; };

    if (poProfiles)
    {
        const TY3Vector<float> vecVolume = poProfiles->vecPrintVolume();
        PutValue<float>(h, 8, vecVolume.x);
        PutValue<float>(h, 12, vecVolume.y);
        PutValue<float>(h, 16, vecVolume.z);
    }
    PutValue<float>(h, 32, float(dLayerThickness));
    fnMaterialFloat(h, 36, "exposureTime");
    fnMaterialFloat(h, 40, "bottomExposureTime");
    fnMaterialFloat(h, 44, "lightOffDelay");
    PutValue<uint32_t>(h, 48, fnTruncated(fnMaterial("bottomLayerCount", tGetValue<uint32_t>(h, 48))));
    if (poProfiles)
    {
        const TY2IntVector<int> vecResolution = poProfiles->vecOpticalResolution();
        PutValue<uint32_t>(h, 52, uint32_t(vecResolution.x));
        PutValue<uint32_t>(h, 56, uint32_t(vecResolution.y));
    }
    PutValue<uint32_t>(h, 68, nLayers);
    PutValue<uint32_t>(h, 80, fnTruncated(fnPrinter("projectionType", tGetValue<uint32_t>(h, 80))));
    PutValue<uint32_t>(h, 92, fnTruncated(fnPrinter("antiAliasingLevel", tGetValue<uint32_t>(h, 92))));
    PutValue<uint16_t>(h, 96, uint16_t(fnTruncated(fnPrinter("lightPWM", tGetValue<uint16_t>(h, 96)))));
    PutValue<uint16_t>(h, 98, uint16_t(fnTruncated(fnPrinter("bottomLightPWM", tGetValue<uint16_t>(h, 98)))));

    fnMaterialFloat(p, 0, "bottomLiftDistance");
    fnMaterialFloat(p, 4, "bottomLiftSpeed");
    fnMaterialFloat(p, 8, "liftingDistance");
    fnMaterialFloat(p, 12, "liftingSpeed");
    fnMaterialFloat(p, 16, "retractSpeed");
    fnMaterialFloat(p, 32, "bottomLightOffDelay");
    PutValue<float>(p, 36, float(fnMaterial("lightOffDelay", double(tGetValue<float>(h, 44)))));
    PutValue<uint32_t>(p, 40, fnTruncated(fnMaterial("bottomLayerCount", tGetValue<uint32_t>(h, 48))));

    GenerateThumbnails();
    seek(0);
    bWrite(m_abHeader);
    bWrite(m_abLargePreview);
    bWrite(m_abSmallPreview);
    bWrite(m_abParameters);
}

void CPhotonData::GenerateThumbnails()
{
    for (auto [pab, nSide] : {std::pair{&m_abLargePreview, 120}, std::pair{&m_abSmallPreview, 60}})
    {
        QByteArray abPixels;
        if (!GenerateThumbnail(&abPixels, nSide))
            abPixels.clear();
        // A block never takes more than its fixed size; what the picture lacks stays 0.
        const int nBytes = nSide * nSide * 2;
        std::memset(pab->data() + 32, 0, size_t(nBytes));
        std::memcpy(pab->data() + 32, abPixels.constData(),
                    size_t(std::min<qsizetype>(abPixels.size(), nBytes)));
    }
}

bool CPhotonData::GenerateThumbnail(QByteArray* pabPixels, int nSize)
{
    const IRecipeProject* poProject = IRecipeProject::poGlobal();
    return poProject && pabPixels && poProject->bGenerateThumbnail(*pabPixels, nSize);
}

void CPhotonData::SaveLayersDef(unsigned int nLevels, unsigned int nLayers)
{
    m_nLayerTable = pos();
    bWrite(QByteArray(qsizetype(nLevels) * qsizetype(nLayers) * nRecordSize, '\0'));
}

void CPhotonData::ProcessSlice(const QByteArray& abImage, unsigned int nLayer, unsigned int nLayers,
                               unsigned int nLevel)
{
    const float fLayerHeight = tGetValue<float>(m_abHeader, 32);
    const uint32_t nBottomLayers = tGetValue<uint32_t>(m_abHeader, 48);
    const bool bBottom = nLayer < nBottomLayers;
    const qint64 nEnd = size();
    if (nEnd + abImage.size() > qint64(UINT32_MAX))
    {
        Fail(QStringLiteral("the file would pass the format's 4 GB limit"));
        return;
    }
    PutValue<float>(m_abRecord, 0, float(nLayer) * fLayerHeight);
    PutValue<float>(m_abRecord, 4, tGetValue<float>(m_abHeader, bBottom ? 40 : 36));
    PutValue<float>(m_abRecord, 8,
                    bBottom ? tGetValue<float>(m_abParameters, 32) : tGetValue<float>(m_abHeader, 44));
    PutValue<uint32_t>(m_abRecord, 12, uint32_t(nEnd));
    PutValue<uint32_t>(m_abRecord, 16, uint32_t(abImage.size()));
    seek(m_nLayerTable + (qint64(nLevel - 1) * nLayers + nLayer) * nRecordSize);
    bWrite(m_abRecord);
    seek(nEnd);
    bWrite(abImage);
}

bool CPhotonData::CloseFile()
{
    return bCommit();
}

QByteArray CPhotonData::abRunLengths(const QByteArray& abBMP)
{
    if (abBMP.size() < 14)
        return {};
    const uint32_t nPixels = tGetValue<uint32_t>(abBMP, 10);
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

bool CPhotonData::bSaveDensityField(const std::shared_ptr<CDensityField>& poField,
                                    const IPrintProfiles* poProfiles, const QString& strPrintingProfile,
                                    double dLayerThickness, IYActionProgress* poProgress)
{
    if (!isOpen())
    {
        YSetError(YTr("Error opening output file: ") + strPath() +
                  (strError().isEmpty() ? QString() : QStringLiteral(": ") + strError()));
        return false;
    }
    auto fnFail = [&](const QString& strCause)
    {
        const QString strReason = strCause.isEmpty() ? strError() : strCause;
        Cancel();
        YSetError(YTr("Error writing output file: ") + strPath() +
                  (strReason.isEmpty() ? QString() : QStringLiteral(": ") + strReason));
        return false;
    };
    if (!poField)
        return fnFail(QStringLiteral("no density field"));
    const float v = poField->oVoxelSize().m_fVoxelsPerUnit;
    const float d = float(double(v) * dLayerThickness);
    if (!std::isfinite(d) || !(d > 0))
        return fnFail(QStringLiteral("the layer thickness must be above 0"));
    const TYIntegerBox<int> oIso = poField->oIsoBoundingBox();
    const float fLayers = oIso.bIsEmpty() ? 0.0f : std::floor(float(oIso.vecMax.z - oIso.vecMin.z) / d);
    if (double(fLayers) > 1e7)
        return fnFail(QStringLiteral("too many layers for the layer thickness"));
    const unsigned int nLayers = unsigned(fLayers);

    const TY3Vector<float> vecVolume =
        poProfiles ? poProfiles->vecPrintVolume() : TY3Vector<float>(68.04f, 120.96f, 140.0f);
    BuildArea::WarnIfCropped(QStringLiteral("ExportVoxelsToPhotonFile"), *poField, vecVolume);
    const int W = int(std::floor(v * vecVolume.x + 0.5f)), H = int(std::floor(v * vecVolume.y + 0.5f));
    const TYIntegerRect<int> rcPrint({-(W / 2), -(H / 2)}, {W - W / 2, H - H / 2});
    const TY2IntVector<int> vecCanvas(W, H);
    const double dLevels =
        poProfiles ? poProfiles->dPrinterProperty(QStringLiteral("antiAliasingLevel"), 0) : 0;
    if (!std::isfinite(dLevels) || dLevels > nMaxLevels)
        return fnFail(QStringLiteral("antiAliasingLevel is out of range"));
    const unsigned int nLevels = unsigned(std::max(1, int(dLevels)));

    SaveHeaderToFile(nLayers, poProfiles, strPrintingProfile, dLayerThickness);
    const TY2IntVector<int> vecTarget(int(tGetValue<uint32_t>(m_abHeader, 52)),
                                      int(tGetValue<uint32_t>(m_abHeader, 56)));
    SaveLayersDef(nLevels, nLayers);

    // Layers are sliced and encoded on the pool in batches, and written in order.
    YThreadPool& oPool = *YThreadPool::poGlobal();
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
                    const unsigned int i = iBegin + k / nLevels, j = k % nLevels + 1;
                    // From the part's floor, as the other layer files cut.
                    const float h = (d / float(nLevels)) * float(j - 1) + float(i) * d;
                    auto poSlice = poField->poGetSliceAtHeight(float(oIso.vecMin.z) + h, nullptr, false);
                    // Grown to the whole build area, so that the layer keeps its place
                    // about the model origin in the picture.
                    if (poSlice &&
                        !(rcPrint.vecMax.x < rcPrint.vecMin.x || rcPrint.vecMax.y < rcPrint.vecMin.y))
                        poSlice->ExpandTo(rcPrint, 0, 0);
                    const TYIntegerRect<int> rc = poSlice && (rcPrint.vecMax.x < rcPrint.vecMin.x ||
                                                              rcPrint.vecMax.y < rcPrint.vecMin.y)
                                                      ? poSlice->m_rc
                                                      : rcPrint;
                    QByteArray abBMP;
                    if (!poSlice || !poSlice->bSaveToImageData(abBMP, QStringLiteral("BMP"), &rc, &vecCanvas,
                                                               &vecTarget, CDensityField::CZSlice::PF_1BIT))
                    {
                        bEncodeFailed = true;
                        return;
                    }
                    aabImages[k] = abRunLengths(abBMP);
                    if (aabImages[k].isEmpty())
                        bEncodeFailed = true;
                });
            if (bEncodeFailed)
                return fnFail(QString());
            for (unsigned int k = 0; k < n; ++k)
            {
                for (unsigned int j = 1; j <= nLevels; ++j)
                    ProcessSlice(aabImages[size_t(k) * nLevels + j - 1], iBegin + k, nLayers, j);
                if (poProgress)
                    poProgress->ActionProgress(float(iBegin + k) / float(nLayers));
            }
            if (bFailed())
                return fnFail(QString());
        }
    }
    catch (const std::exception&)
    {
        return fnFail(QString());
    }
    if (!CloseFile())
        return fnFail(QString());
    return true;
}

} // namespace Kv
