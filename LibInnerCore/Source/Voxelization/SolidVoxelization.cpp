// The driver of one mesh's voxelization: voxel-space transform, result window, the layer
// loop on the pool, the switch to fuzzy voxelization when a watertight mesh shows
// self-intersections, the inside/outside decision of fuzzy results and the volume check.
#include "Voxelization/SolidVoxelization.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldProperties.h"
#include "Mesh/Solid.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/RunReport.h"
#include "SliceTasks.h"
#include "Voxelization/FuzzyVoxelization.h"
#include "Voxelization/TransformedSolid.h"
#include "VoxelizationRun.h"

#include <cmath>
#include <list>
#include <vector>

namespace Kv
{

SMeshSolidity SMeshSolidity::oOf(const CSolid& oSolid)
{
    SMeshSolidity o;
    o.bWatertight = oSolid.bWatertight;
    o.dVolume = oSolid.dVolume;
    o.bNeedsFuzzyVoxelization = oSolid.bNeedsFuzzyVoxelization();
    o.bFuzzyNonManifold = oSolid.bFuzzyNonManifold;
    return o;
}

SMeshSolidity SMeshSolidity::oClosed(const CMeshView& oMesh)
{
    SMeshSolidity o;
    o.dVolume = oMesh.dSignedVolume();
    return o;
}

namespace
{

using Voxelization::CVoxelizationRun;

// One mesh on its way into a field: what the steps below share.
struct SMeshRun
{
    const SMeshSolidity& oSolidity;
    const SSolidPlacement& oPlace;
    CVoxelizationRun oRun;
    std::unique_ptr<CTransformedSolid> poTransformed = std::make_unique<CTransformedSolid>();
    std::shared_ptr<CDensityField> poField;
    Voxelization::EVoxelizationMode eMode = Voxelization::eVoxelizeWatertight;
    // Reach of a triangle, in voxels.
    float fW = 0;
    // Overlap volume per layer, filled by the layer tasks.
    std::vector<float> afOverlap;

    SMeshRun(const SMeshSolidity& oS, const SSolidPlacement& oP, IYActionProgress* poProgress)
        : oSolidity(oS), oPlace(oP), oRun(poProgress)
    {
    }
};

// The mesh in voxel space, the window and the empty field with its bias and mode.
bool bPrepare(SMeshRun& o, const CMeshView& oMesh, TYIntegerBox<int>* poWindowBox, float fLift)
{
    const float fVoxelsPerUnit = o.oPlace.oVoxelSize.m_fVoxelsPerUnit;
    TY44Matrix<float> mat = Voxelization::matUniformScale(fVoxelsPerUnit) * o.oPlace.matObjectToWorld;
    if (oMesh.bPlaced())
        mat = mat * oMesh.matPlacement();
    if (!bBuildTransformedSolid(*o.poTransformed, oMesh, o.oSolidity.dVolume < 0, mat,
                                fLift * fVoxelsPerUnit))
        return false;
    o.oRun.LogStep("Transformation: %d ms");

    float fS = o.oPlace.fBias * fVoxelsPerUnit;
    o.fW = std::sqrt(3.0f) + fS + 0.000001f;
    const TYAxisAlignedBox<float>& oBox = o.poTransformed->oBox;
    TYIntegerBox<int> oWindow;
    if (!oBox.bIsValid() || !CVoxelizationRun::bWindow(oBox, o.fW, poWindowBox, oWindow))
        return false;
    o.poField = std::make_shared<CDensityField>(oWindow, o.oPlace.oVoxelSize);

    const SMeshSolidity& oSolidity = o.oSolidity;
    if (oSolidity.bWatertight && oSolidity.dVolume < 0)
        fS = -fS;
    o.poField->m_fVoxelizationBias = fS;
    if (!oSolidity.bWatertight)
        o.eMode = oSolidity.bNeedsFuzzyVoxelization ? Voxelization::eVoxelizeFuzzy
                                                    : Voxelization::eVoxelizeOpenSurface;
    else
        o.eMode = oSolidity.bNeedsFuzzyVoxelization ? Voxelization::eVoxelizeFuzzy
                                                    : Voxelization::eVoxelizeWatertight;
    o.oRun.SetDetectSelfIntersections(oSolidity.bFuzzyNonManifold);
    Voxelization::pCaseTable();
    return true;
}

// One pass over the layers: each layer with the triangles that reach it goes to a task on
// the pool. False on abort (the queued tasks awaited).
bool bLayerPass(SMeshRun& o)
{
    const TYIntegerBox<int> oDataWindow = o.poField->oDataWindow();
    const int zMin = oDataWindow.vecMin.z, zMax = oDataWindow.vecMax.z;
    const float fW = o.fW;
    Voxelization::CStepProgress& oProgress = o.oRun.oProgress();
    YThreadPool* poPool = YThreadPool::poGlobal();
    o.afOverlap.assign(size_t(zMax - zMin), 0.0f);
    std::list<uint32_t> anActive;
    size_t nNext = 0;
    const auto& aRanges = o.poTransformed->aZRanges;
    for (int z = zMin; z < zMax; ++z)
    {
        if (oProgress.bAbortAction())
        {
            poPool->WaitForWork(false);
            return false;
        }
        const float zc = float(z) + 0.5f;
        anActive.remove_if([&](uint32_t i) { return aRanges[i].fMax < zc - fW; });
        for (; nNext < aRanges.size() && aRanges[nNext].fMin <= zc + fW; ++nNext)
            if (aRanges[nNext].fMax >= zc - fW)
                anActive.push_back(uint32_t(nNext));
        auto panTriangles = std::make_shared<std::vector<uint32_t>>();
        panTriangles->reserve(anActive.size());
        for (uint32_t i : anActive)
            panTriangles->push_back(aRanges[i].nTriangle);
        poPool->AddSynchronousWork(&Voxelization::VoxelizeSliceThreadFn, &o.oRun, o.poField.get(),
                                   o.poTransformed.get(), panTriangles, z, &o.afOverlap[size_t(z - zMin)],
                                   o.eMode, static_cast<IYActionProgress*>(&oProgress));
        if ((z & 15) == 0)
            oProgress.ActionProgress(float(z - zMin) / float(zMax - zMin));
        if (o.oRun.eStatus() != Voxelization::eVoxelizationGoing)
            break;
    }
    poPool->WaitForWork(false);
    o.oRun.LogStep("Main loop: %d ms");
    return true;
}

// The layer passes: a watertight mesh found to intersect itself is voxelized again, fuzzy.
bool bLayerLoop(SMeshRun& o)
{
    while (true)
    {
        if (!bLayerPass(o) || o.oRun.bOutOfMemory())
            return false;
        if (o.oRun.eStatus() != Voxelization::eSelfIntersectionFound ||
            o.eMode != Voxelization::eVoxelizeWatertight)
            return true;
        YReportWarning(QStringLiteral("Found self-intersections in supposedly watertight mesh--switching to "
                                      "fuzzy voxelization."));
        o.eMode = Voxelization::eVoxelizeFuzzy;
        o.poField->Clear(0);
        o.oRun.SetStatus(Voxelization::eVoxelizationGoing);
    }
}

// A fuzzy result: inside and outside decided, or the cavities filled for a large bias.
bool bResolveFuzzy(SMeshRun& o)
{
    o.poField->Simplify(nullptr, true);
    o.oRun.LogStep("Field optimization: %d ms");
    if (std::fabs(o.poField->m_fVoxelizationBias) >= o.poField->oVoxelSize().m_fVoxelSize &&
        o.oPlace.pfnFillCavities)
    {
        std::shared_ptr<CDensityField> poFilled = o.oPlace.pfnFillCavities(o.poField, o.oRun.poProgress());
        if (!poFilled)
        {
            // The filter fails only for memory, unless it was asked to stop.
            if (!o.oRun.bAborted())
                YSetError(QStringLiteral("Voxelization: Out of memory"));
            return false;
        }
        o.poField = poFilled;
        o.oRun.LogStep("Fill cavities: %d ms");
        return true;
    }
    return bDecideFuzzyInside(*o.poField, o.oRun.poProgress(), o.oRun.oTimer());
}

// The strict policy's check: the field must hold nearly the mesh's volume. False when the
// field's properties cannot be had; *pbShort tells whether the volume fell short.
bool bCheckVolume(SMeshRun& o, bool* pbShort)
{
    std::shared_ptr<CDensityField::CProperties> poProperties =
        o.poField->oCalculateProperties(o.oRun.poProgress());
    if (!poProperties)
        return false;
    const float fV = o.poField->oVoxelSize().m_fVoxelSize;
    const double dV3 = double(fV * fV * fV);
    double dExpected = dV3 * o.poTransformed->dVolume;
    if (dExpected == 0)
        dExpected = double(o.oPlace.vecScale.x) * o.oSolidity.dVolume * double(o.oPlace.vecScale.y) *
                    double(o.oPlace.vecScale.z);
    double dOverlap = 0;
    for (float f : o.afOverlap)
        dOverlap += double(f);
    *pbShort = dExpected * 0.975 > dV3 * dOverlap + poProperties->dVolume() * 1000.0;
    if (*pbShort)
        CVoxelizationRun::Log("Model rejected (volume below threshold)");
    return true;
}

} // namespace

std::shared_ptr<CDensityField> oVoxelizeMeshPlaced(const CMeshView& oMesh, const SMeshSolidity& oSolidity,
                                                   const SSolidPlacement& oPlace,
                                                   IYActionProgress* poProgress,
                                                   TYIntegerBox<int>* poWindowBox, float fLift,
                                                   bool* pbVolumeShort)
{
    SMeshRun o(oSolidity, oPlace, poProgress);
    o.oRun.NextStep(0.05f);
    if (!bPrepare(o, oMesh, poWindowBox, fLift))
        return {};
    o.oRun.NextStep(0.9f);
    if (!bLayerLoop(o))
        return {};
    if (o.eMode == Voxelization::eVoxelizeFuzzy && !bResolveFuzzy(o))
        return {};

    if (o.oRun.bAborted())
        return {};
    o.oRun.NextStep(0.05f);
    o.poField->Simplify(o.oRun.poProgress(), false);
    o.oRun.LogElapsed("Field optimization: %d ms");
    YLogFile::poGlobal()->Log(Voxelization::szLog, "Done with voxelization of %s",
                              oPlace.strImportedFromFile.toUtf8().constData());

    bool bShort = false;
    if (oPlace.bVolumeCheck && !bCheckVolume(o, &bShort))
        return {};
    if (pbVolumeShort)
        *pbVolumeShort = bShort;
    return o.poField;
}

std::shared_ptr<CDensityField> oVoxelizeSolidPlaced(std::shared_ptr<CSolid> poSolid,
                                                    const SSolidPlacement& oPlace,
                                                    IYActionProgress* poProgress,
                                                    TYIntegerBox<int>* poWindowBox, float fLift)
{
    if (!poSolid)
        return {};
    bool bShort = false;
    std::shared_ptr<CDensityField> poField = oVoxelizeMeshPlaced(
        poSolid->oView(), SMeshSolidity::oOf(*poSolid), oPlace, poProgress, poWindowBox, fLift, &bShort);
    if (bShort)
        poSolid->bVoxelizationError = true;
    return poField;
}

} // namespace Kv
