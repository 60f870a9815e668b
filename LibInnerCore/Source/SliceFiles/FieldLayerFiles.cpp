// The density field's printer layer files: CLI and EOS SLI. Layers are cut every layer
// thickness from the iso bounding box's floor, contoured and encoded in runs on the pool; the
// files are written in layer order on the calling thread.
#include "SliceFiles/LayerFiles.h"

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"

#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SliceFiles/CLIFileHandler.h"
#include "SliceFiles/LayerRuns.h"
#include "SliceFiles/SLIFileHandler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>

namespace Kv
{

namespace
{

// More layers than any printer takes: a thickness this small is a mistake.
constexpr double dMaxLayers = 1e7;

struct SLayerPlan
{
    float fStep = 0;  // voxels
    float fFloor = 0; // voxel height of layer 0
    int nLayers = 0;
};

void ReportWriteError(const QString& strPath, const QString& strCause = QString())
{
    YSetError(YTr("Error writing output file: ") + strPath +
              (strCause.isEmpty() ? QString() : QStringLiteral(": ") + strCause));
}

// The layers of the field at the thickness (units): floor((iso height) / step), the partial
// top layer left out; none for a field without inside voxels.
bool bPlanLayers(const CDensityField& oField, double dLayerThickness, const QString& strPath, SLayerPlan& o)
{
    o.fStep = float(dLayerThickness * double(oField.oVoxelSize().m_fVoxelsPerUnit));
    if (!std::isfinite(o.fStep) || !(o.fStep > 0))
    {
        ReportWriteError(strPath, QStringLiteral("the layer thickness must be above 0"));
        return false;
    }
    const TYIntegerBox<int> oIso = oField.oIsoBoundingBox();
    if (oIso.bIsEmpty())
        return true;
    o.fFloor = float(oIso.vecMin.z);
    const float fLayers = std::floor(float(oIso.vecMax.z - oIso.vecMin.z) / o.fStep);
    if (double(fLayers) > dMaxLayers)
    {
        ReportWriteError(strPath, QStringLiteral("too many layers for the layer thickness"));
        return false;
    }
    o.nLayers = int(fLayers);
    return true;
}

// Progress (i + 1) / n from the layer jobs, one report at a time.
class CLayerProgress
{
public:
    CLayerProgress(IYActionProgress* poProgress, int nLayers) : m_poProgress(poProgress), m_nLayers(nLayers)
    {
    }
    void LayerDone()
    {
        if (!m_poProgress)
            return;
        std::lock_guard<std::mutex> oGuard(m_oLock);
        m_poProgress->ActionProgress(float(++m_nDone) / float(m_nLayers));
    }

private:
    IYActionProgress* m_poProgress;
    int m_nLayers;
    int m_nDone = 0;
    std::mutex m_oLock;
};

// The layers [iBegin, iEnd) of a run, in order: each layer's slice (its buffer reused from the
// layer before) goes to fnLayer(slice, layer), and the layer counts as done. A missing slice
// or a lack of memory fails the file, and the other runs stop at their next layer.
template <typename FLayer>
void FillLayers(const CDensityField& oField, const SLayerPlan& oPlan, int iBegin, int iEnd,
                std::atomic<bool>& bFailed, CLayerProgress& oProgress, FLayer&& fnLayer)
{
    try
    {
        std::shared_ptr<CDensityField::CZSlice> poSlice;
        for (int i = iBegin; i < iEnd && !bFailed; ++i)
        {
            poSlice = oField.poGetSliceAtHeight(oPlan.fFloor + float(i) * oPlan.fStep, poSlice, false);
            if (!poSlice)
            {
                bFailed = true;
                return;
            }
            fnLayer(poSlice, i);
            oProgress.LayerDone();
        }
    }
    catch (const std::bad_alloc&)
    {
        bFailed = true;
    }
}

} // namespace

namespace SliceFiles
{

bool bWriteCLI(const CDensityField& oField, const QString& strPath, const TY3Vector<float>& vecPrintVolume,
               double dLayerThickness, IYActionProgress* poProgress, bool bASCII)
{
    using CZSlice = CDensityField::CZSlice;
    SLayerPlan oPlan;
    if (!bPlanLayers(oField, dLayerThickness, strPath, oPlan))
        return false;
    CCLIFileHandler oFile(strPath, oPlan.nLayers, bASCII);
    if (!oFile.isOpen())
    {
        ReportWriteError(strPath, oFile.strError());
        return false;
    }
    const CCLIFileHandler::SPlacement oPlacement =
        CCLIFileHandler::oFitToBuildVolume(oField.oVoxelSize(), vecPrintVolume, oField.oBoundingBox());

    std::atomic<bool> bFailed{false};
    CLayerProgress oProgress(poProgress, oPlan.nLayers);
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    const size_t nArea =
        oBox.bIsEmpty() ? 0 : size_t(oBox.vecMax.x - oBox.vecMin.x) * size_t(oBox.vecMax.y - oBox.vecMin.y);
    std::vector<CCLIFileHandler::TChunk> aChunks;
    CCLIFileHandler::ContourSlicesParallel(
        oPlan.nLayers, aChunks, 8 * nArea + 7,
        [&](CCLIFileHandler::TChunk& aChunk, int iBegin, int iEnd)
        {
            FillLayers(oField, oPlan, iBegin, iEnd, bFailed, oProgress,
                       [&](const std::shared_ptr<CZSlice>& poSlice, int i) {
                           CCLIFileHandler::ContourSlice(oPlacement, aChunk, poSlice,
                                                         float(double(i + 1) * dLayerThickness));
                       });
        });
    for (const CCLIFileHandler::TChunk& aChunk : aChunks)
        if (!bFailed && !oFile.WriteLayers(aChunk))
            bFailed = true;
    if (bFailed || !oFile.bClose())
    {
        const QString strCause = oFile.strError();
        oFile.Cancel();
        ReportWriteError(strPath, strCause);
        return false;
    }
    return true;
}

bool bWriteSLI(const CDensityField& oField, const QString& strPath, const TY3Vector<float>& vecPrintVolume,
               double dLayerThickness, IYActionProgress* poProgress)
{
    SLayerPlan oPlan;
    if (!bPlanLayers(oField, dLayerThickness, strPath, oPlan))
        return false;
    // The index holds heights in 16 bits of 0.01 mm.
    if (oPlan.nLayers > 0 && std::lround(float(double(oPlan.nLayers) * dLayerThickness) / 0.01f) > 65535)
    {
        ReportWriteError(strPath, QStringLiteral("layers above 655.35 mm do not fit the SLI layer index"));
        return false;
    }
    CSLIFileHandler oFile(strPath, unsigned(oPlan.nLayers), oField.oBoundingBox(), oField.oVoxelSize(),
                          vecPrintVolume);
    if (!oFile.isOpen())
    {
        ReportWriteError(strPath, oFile.strError());
        return false;
    }
    std::atomic<bool> bFailed{false};
    CLayerProgress oProgress(poProgress, oPlan.nLayers);
    std::vector<CSLIFileHandler::SLayerRun> aRuns;
    SliceFiles::FillLayerRuns(
        oPlan.nLayers, aRuns,
        [&](CSLIFileHandler::SLayerRun& oRun, int iBegin, int iEnd)
        {
            FillLayers(oField, oPlan, iBegin, iEnd, bFailed, oProgress,
                       [&](const std::shared_ptr<CDensityField::CZSlice>& poSlice, int i)
                       {
                           std::vector<CZSliceIntContour::TPolygon> aPolygons =
                               CSLIFileHandler::aLayerPolygons(poSlice);
                           oFile.EncodeLayer(oRun, aPolygons, float(double(i + 1) * dLayerThickness));
                       });
        });
    for (const CSLIFileHandler::SLayerRun& oRun : aRuns)
        if (!bFailed && !oFile.WriteLayers(oRun))
            bFailed = true;
    if (bFailed || !oFile.bClose())
    {
        const QString strCause = oFile.strError();
        oFile.Cancel();
        ReportWriteError(strPath, strCause);
        return false;
    }
    return true;
}

} // namespace SliceFiles
} // namespace Kv
