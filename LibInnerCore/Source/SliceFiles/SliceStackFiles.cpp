// Slice stacks: image stacks (PNG or BMP, zip archive or folder) and SVX archives, one layer
// job per layer on the pool, throttled to about one pending job per worker.
#include "SliceFiles/LayerFiles.h"

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"

#include "Archive/ZipWriter.h"
#include "Concurrency/ThreadPool.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace Kv
{

namespace
{

// Modes: 2 SVX; 4 and 5 PNG and BMP into a zip archive; 6 and 7 PNG and BMP into a folder.
enum EStackMode
{
    STACK_SVX = 2,
    STACK_ZIP_PNG = 4,
    STACK_ZIP_BMP = 5,
    STACK_FOLDER_PNG = 6,
    STACK_FOLDER_BMP = 7,
};

// What the layer jobs share.
struct SSliceThreadShared
{
    const CDensityField* poField = nullptr;
    bool bZip = true;
    QString strFormat; // "PNG" or "BMP"
    TYIntegerRect<int> rcCrop;
    std::optional<TY2IntVector<int>> ovecCanvas, ovecTarget;
    YZipWriter oZip;
    QString strFolderPrefix;
    int iPixelFormat = CDensityField::CZSlice::PF_8BIT;
    int iMode = STACK_SVX;
    std::vector<QByteArray> aabBuffers; // mode 5: one per layer of a batch
    std::mutex oZipLock;                // serialises writes into oZip
    std::atomic<bool> bFailed{false};
    // Folder modes: the layers are written beside their final names and renamed over them
    // once the whole stack is there.
    std::mutex oFilesLock;
    std::vector<std::pair<QString, QString>> vecFiles;
};

QString strLayerName(const SSliceThreadShared& o, int nLayer)
{
    const QString strName =
        QStringLiteral("slice%1.%2").arg(nLayer, 4, 10, QLatin1Char('0')).arg(o.strFormat.toLower());
    return o.iMode == STACK_SVX ? QStringLiteral("density/") + strName : strName;
}

bool bAddSliceToZip(const QByteArray& abImage, int nLayer, SSliceThreadShared& o)
{
    return o.oZip.bAddFile(strLayerName(o, nLayer), abImage.constData(), uint64_t(abImage.size()));
}

void SliceThreadFn(float fHeight, int nLayer, int nBuffer, SSliceThreadShared& o)
{
    if (o.bFailed)
        return;
    try
    {
        std::shared_ptr<CDensityField::CZSlice> poSlice =
            o.poField->poGetSliceAtHeight(fHeight, nullptr, true);
        if (!poSlice)
        {
            o.bFailed = true;
            return;
        }
        const TYIntegerRect<int>* prcCrop = o.rcCrop.bIsEmpty() ? nullptr : &o.rcCrop;
        // The picture renders the part of the slice within the frame centred in the frame:
        // a slice grown to the whole frame keeps every layer at its place in it (the build
        // area about the model origin, or the part's box), as the field has it.
        if (prcCrop)
            poSlice->ExpandTo(*prcCrop, 0, 0);
        const TY2IntVector<int>* pvecCanvas = o.ovecCanvas ? &*o.ovecCanvas : nullptr;
        const TY2IntVector<int>* pvecTarget = o.ovecTarget ? &*o.ovecTarget : nullptr;
        const auto eFormat = CDensityField::CZSlice::EPixelFormat(o.iPixelFormat);
        if (!o.bZip)
        {
            const QString strFinal = o.strFolderPrefix + strLayerName(o, nLayer);
            const QString strPartial = strFinal + QStringLiteral(".partial");
            {
                std::lock_guard<std::mutex> oGuard(o.oFilesLock);
                o.vecFiles.emplace_back(strPartial, strFinal);
            }
            if (!poSlice->bWriteToImageFile(strPartial, o.strFormat, prcCrop, pvecCanvas, pvecTarget,
                                            eFormat))
                o.bFailed = true;
            return;
        }
        QByteArray abImage;
        if (!poSlice->bSaveToImageData(abImage, o.strFormat, prcCrop, pvecCanvas, pvecTarget, eFormat))
        {
            o.bFailed = true;
            return;
        }
        if (o.iMode == STACK_ZIP_BMP)
        {
            o.aabBuffers[size_t(nBuffer)] = std::move(abImage);
            return;
        }
        std::lock_guard<std::mutex> oGuard(o.oZipLock);
        if (!bAddSliceToZip(abImage, nLayer, o))
            o.bFailed = true;
    }
    catch (const std::bad_alloc&)
    {
        o.bFailed = true;
    }
}

bool bAbort(IYActionProgress* poProgress)
{
    return poProgress && poProgress->bAbortAction();
}

QString strSVXManifest(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize)
{
    // The model unit is taken as the millimetre; the manifest speaks in metres.
    const double k = double(oVoxelSize.m_fVoxelSize) / 1000.0;
    const QString strGrid = QString::asprintf(
        "<grid version=\"1.0\" gridSizeX=\"%d\" gridSizeY=\"%d\" gridSizeZ=\"%d\" voxelSize=\"%g\" "
        "originX=\"%g\" originY=\"%g\" originZ=\"%g\" subvoxelBits=\"8\" slicesOrientation=\"Y\" >",
        oBox.vecMax.x - oBox.vecMin.x, oBox.vecMax.y - oBox.vecMin.y, oBox.vecMax.z - oBox.vecMin.z, k,
        oBox.vecMin.x * k, oBox.vecMin.y * k, oBox.vecMin.z * k);
    return QStringLiteral("<?xml version=\"1.0\"?>\n\n") + strGrid +
           QStringLiteral("\n  <channels>\n"
                          "    <channel type=\"DENSITY\" bits=\"8\" slices=\"density/slice%04d.png\" />\n"
                          "  </channels>\n"
                          "  <materials>\n"
                          "    <material id=\"1\" urn=\"urn:shapeways:materials/1\" />\n"
                          "  </materials>\n"
                          "  <metadata>\n"
                          "    <entry key=\"creationDate\" value=\"") +
           QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")) +
           QStringLiteral("\" />\n"
                          "  </metadata>\n"
                          "</grid>\n");
}

// Renames the layers of a finished folder stack over their final names, or removes them.
bool bSettleFolderFiles(SSliceThreadShared& o, bool bKeep)
{
    bool bOk = true;
    for (const auto& [strPartial, strFinal] : o.vecFiles)
    {
        std::error_code oError;
        if (bKeep && bOk)
        {
            std::filesystem::rename(strPartial.toStdString(), strFinal.toStdString(), oError);
            bOk = !oError;
        }
        if (!bKeep || !bOk)
            QFile::remove(strPartial);
    }
    return bOk;
}

// The shared engine of the image stacks and SVX archives.
bool bWriteSliceStack(const CDensityField& oField, const QString& strPath, int iMode,
                      const TY2IntVector<int>* pvecCanvas, const TY2IntVector<int>* pvecTarget,
                      std::optional<double> odLayerThickness, int iPixelFormat, IYActionProgress* poProgress)
{
    SSliceThreadShared o;
    o.poField = &oField;
    o.iMode = iMode;
    o.iPixelFormat = iPixelFormat;
    o.bZip = iMode <= STACK_ZIP_BMP;
    o.strFormat =
        (iMode == STACK_ZIP_BMP || iMode == STACK_FOLDER_BMP) ? QStringLiteral("BMP") : QStringLiteral("PNG");
    if (!o.bZip)
    {
        QDir().mkpath(strPath);
        o.strFolderPrefix = strPath + QLatin1Char('/');
    }
    else if (!o.oZip.bOpen(strPath))
    {
        YSetError(YTr("Error creating output file: ") + strPath);
        return false;
    }

    const CVoxelSize& oVoxelSize = oField.oVoxelSize();
    const TYIntegerBox<int> oBox = iMode == STACK_SVX ? oField.oBoundingBox() : oField.oIsoBoundingBox();
    QString strManifest;
    if (iMode == STACK_SVX)
    {
        strManifest = strSVXManifest(oBox, oVoxelSize);
        o.rcCrop = TYIntegerRect<int>({oBox.vecMin.x, oBox.vecMin.y}, {oBox.vecMax.x, oBox.vecMax.y});
    }
    else
    {
        const int w = pvecCanvas->x, h = pvecCanvas->y;
        o.rcCrop = TYIntegerRect<int>({-(w >> 1), -(h >> 1)}, {w - (w >> 1), h - (h >> 1)});
        o.ovecCanvas = *pvecCanvas;
        if (pvecTarget)
            o.ovecTarget = *pvecTarget;
    }
    // Without a thickness the step is one whole voxel, so that every layer is an exact voxel
    // layer.
    const float fStep = odLayerThickness ? float(*odLayerThickness * oVoxelSize.m_fVoxelsPerUnit) : 1.0f;
    bool bAborted = false;
    if (!(fStep > 0.0f))
        o.bFailed = true;

    YThreadPool* poPool = YThreadPool::poGlobal();
    const bool bEmpty = oBox.vecMax.z <= oBox.vecMin.z;
    float fHeight = float(oBox.vecMin.z);
    int nLayer = 0;
    if (iMode != STACK_ZIP_BMP)
    {
        for (; !bEmpty && !o.bFailed && fHeight < float(oBox.vecMax.z); fHeight += fStep, ++nLayer)
        {
            if ((bAborted = bAbort(poProgress)))
                break;
            if (!YThreadPool::bOnWorker())
                poPool->WaitForGroupBelow(poPool->nThreadCount(), YThreadPool::iCurrentGroup());
            poPool->AddWork(SliceThreadFn, fHeight, nLayer, 0, std::ref(o));
        }
        poPool->WaitForWork(false);
    }
    else
    {
        // Batches of one layer per worker, written in layer order by this thread.
        const int nBatch = int(std::max(1u, poPool->nThreadCount()));
        o.aabBuffers.resize(size_t(nBatch));
        while (!bEmpty && !o.bFailed && !bAborted && fHeight < float(oBox.vecMax.z))
        {
            const int nFirst = nLayer;
            for (int i = 0; i < nBatch && fHeight < float(oBox.vecMax.z); ++i, fHeight += fStep, ++nLayer)
            {
                if ((bAborted = bAbort(poProgress)) || o.bFailed)
                    break;
                poPool->AddWork(SliceThreadFn, fHeight, nLayer, i, std::ref(o));
            }
            poPool->WaitForWork(false);
            for (int k = nFirst; k < nLayer && !o.bFailed; ++k)
                if (!bAddSliceToZip(o.aabBuffers[size_t(k - nFirst)], k, o))
                    o.bFailed = true;
        }
    }

    bool bFailed = o.bFailed;
    if (bAborted || bFailed)
    {
        // Nothing that looks like a finished stack: the archive is dropped, the layers
        // written beside their names removed; earlier files stay as they were.
        if (o.bZip)
            o.oZip.Cancel();
        else
            bSettleFolderFiles(o, false);
    }
    else if (o.bZip)
    {
        const QByteArray abManifest = strManifest.toUtf8();
        if (!strManifest.isEmpty() && !o.oZip.bAddFile(QStringLiteral("manifest.xml"), abManifest.constData(),
                                                       uint64_t(abManifest.size())))
            bFailed = true;
        if (bFailed)
            o.oZip.Cancel();
        else if (!o.oZip.bClose())
            bFailed = true;
    }
    else if (!bSettleFolderFiles(o, true))
        bFailed = true;
    if (bFailed)
        YSetError(YTr("Error writing output file: ") + strPath);
    return !bFailed && !bAborted;
}

} // namespace

namespace SliceFiles
{

bool bWriteImageStack(const CDensityField& oField, const QString& strPath,
                      const TY3Vector<float>& vecPrintVolume, const TY2IntVector<int>& vecOpticalResolution,
                      double dLayerThickness, bool bPNG, bool bZip, int iPixelFormat,
                      IYActionProgress* poProgress)
{
    const float fVoxelsPerUnit = oField.oVoxelSize().m_fVoxelsPerUnit;
    const TY2IntVector<int> vecCanvas{int(std::floor(fVoxelsPerUnit * vecPrintVolume.x + 0.5f)),
                                      int(std::floor(fVoxelsPerUnit * vecPrintVolume.y + 0.5f))};
    const int iMode = STACK_ZIP_PNG + (bPNG ? 0 : 1) + (bZip ? 0 : 2);
    return bWriteSliceStack(oField, strPath, iMode, &vecCanvas, &vecOpticalResolution, dLayerThickness,
                            iPixelFormat, poProgress);
}

bool bWriteSVX(const CDensityField& oField, const QString& strPath, IYActionProgress* poProgress)
{
    return bWriteSliceStack(oField, strPath, STACK_SVX, nullptr, nullptr, std::nullopt,
                            CDensityField::CZSlice::PF_8BIT, poProgress);
}

} // namespace SliceFiles
} // namespace Kv
