// The driver of one solid's voxelization: voxel-space transform, result window, the layer
// loop on the pool, the switch to fuzzy voxelization when a watertight mesh shows
// self-intersections, the inside/outside decision of fuzzy results and the volume check.
#include "Voxelization/SolidVoxelization.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldProperties.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Simd/VoxelizationKernels.h"
#include "Voxelization/FuzzyVoxelization.h"
#include "Voxelization/MeshVoxelization.h"
#include "Voxelization/TransformedSolid.h"
#include "VoxelizationShared.h"

#include <QElapsedTimer>

#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <vector>

namespace Kv
{

namespace Voxelization
{

namespace
{
std::atomic<FVoxelizationAllocationGate> s_pfnGate{nullptr};
uint8_t s_aCaseTable[YSimd::nTriangleCaseTableBytes];
std::once_flag s_oCaseTableOnce;
} // namespace

const uint8_t* pCaseTable()
{
    std::call_once(s_oCaseTableOnce, [] { YSimd::BuildTriangleCaseTable(s_aCaseTable); });
    return s_aCaseTable;
}

bool bMayAllocate(EVoxelizationAllocation eSite)
{
    const FVoxelizationAllocationGate pfn = s_pfnGate.load(std::memory_order_relaxed);
    return !pfn || pfn(eSite);
}

void CStepProgress::NextStep(float fStepWeight)
{
    SetBase(fBase() + fWeight());
    SetWeight(fStepWeight);
    ActionProgress(0);
}

} // namespace Voxelization

FVoxelizationAllocationGate pfnSetVoxelizationAllocationGate(FVoxelizationAllocationGate pfnGate)
{
    return Voxelization::s_pfnGate.exchange(pfnGate);
}

namespace
{

using Voxelization::szLog;

void Log(const char* szFormat, int iValue)
{
    YLogFile::poGlobal()->Log(szLog, szFormat, iValue);
}

int iRestart(QElapsedTimer& oTimer)
{
    return int(oTimer.restart());
}

} // namespace

std::shared_ptr<CDensityField> oVoxelizeSolidPlaced(std::shared_ptr<CSolid> poSolid,
                                                    const SSolidPlacement& oPlace,
                                                    IYActionProgress* poProgress,
                                                    TYIntegerBox<int>* poWindowBox, float fLift)
{
    Voxelization::CStepProgress oProgress(poProgress);
    QElapsedTimer oTimer;
    oTimer.start();
    oProgress.NextStep(0.05f);

    const float fVoxelsPerUnit = oPlace.oVoxelSize.m_fVoxelsPerUnit;
    TY44Matrix<float> matScale;
    matScale.m[0] = matScale.m[5] = matScale.m[10] = fVoxelsPerUnit;
    matScale.iKind = TY44Matrix<float>::nKindScale;
    const TY44Matrix<float> mat = matScale * oPlace.matObjectToWorld;
    auto poTransformed = std::make_unique<CTransformedSolid>();
    if (!bBuildTransformedSolid(*poTransformed, poSolid, mat, fLift * fVoxelsPerUnit))
        return {};
    Log("Transformation: %d ms", iRestart(oTimer));

    float fS = oPlace.fBias * fVoxelsPerUnit;
    const float fW = std::sqrt(3.0f) + fS + 0.000001f;
    const TYAxisAlignedBox<float>& oBox = poTransformed->oBox;
    TYIntegerBox<int> oWindow({int(std::floor(oBox.vecMin.x - fW)), int(std::floor(oBox.vecMin.y - fW)),
                               int(std::floor(oBox.vecMin.z - fW))},
                              {int(std::ceil(oBox.vecMax.x + fW)) + 1, int(std::ceil(oBox.vecMax.y + fW)) + 1,
                               int(std::ceil(oBox.vecMax.z + fW)) + 1});
    if (poWindowBox && !poWindowBox->bIsEmpty())
    {
        oWindow.vecMin = oWindow.vecMin.vecComponentMin(poWindowBox->vecMin);
        oWindow.vecMax = oWindow.vecMax.vecComponentMax(poWindowBox->vecMax);
    }
    if (!oBox.bIsValid() || !CVoxelSize::bIsSaneDataWindow(oWindow))
        return {};
    auto poField = std::make_shared<CDensityField>(oWindow, oPlace.oVoxelSize);

    if (poSolid->bWatertight && poSolid->dVolume < 0)
        fS = -fS;
    poField->m_fVoxelizationBias = fS;
    CDensityField::EVoxelizationMode eMode = !poSolid->bWatertight || poSolid->bNeedsFuzzyVoxelization()
                                                 ? CDensityField::eVoxelizeFuzzy
                                                 : CDensityField::eVoxelizeWatertight;
    if (!poSolid->bWatertight && !poSolid->bNeedsFuzzyVoxelization())
        eMode = CDensityField::eVoxelizeOpenSurface;
    poField->m_bDetectSelfIntersections = poSolid->bFuzzyNonManifold;
    Voxelization::pCaseTable();
    oProgress.NextStep(0.9f);

    const TYIntegerBox<int> oDataWindow = poField->oDataWindow();
    const int zMin = oDataWindow.vecMin.z, zMax = oDataWindow.vecMax.z;
    std::vector<float> afOverlap;
    YThreadPool* poPool = YThreadPool::poGlobal();
    while (true)
    {
        afOverlap.assign(size_t(zMax - zMin), 0.0f);
        std::list<uint32_t> anActive;
        size_t nNext = 0;
        const auto& aRanges = poTransformed->aZRanges;
        for (int z = zMin; z < zMax; ++z)
        {
            if (oProgress.bAbortAction())
            {
                poPool->WaitForWork(false);
                return {};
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
            poPool->AddSynchronousWork(&CDensityField::VoxelizeSliceThreadFn, poField.get(),
                                       poTransformed.get(), panTriangles, z, &afOverlap[size_t(z - zMin)],
                                       eMode, static_cast<IYActionProgress*>(&oProgress));
            if ((z & 15) == 0)
                oProgress.ActionProgress(float(z - zMin) / float(zMax - zMin));
            if (poField->m_iVoxelizationStatus.load(std::memory_order_relaxed) != 0)
                break;
        }
        poPool->WaitForWork(false);
        Log("Main loop: %d ms", iRestart(oTimer));
        const int iStatus = poField->m_iVoxelizationStatus.load();
        if (iStatus == 2)
        {
            YSetError(QStringLiteral("Voxelization: Out of memory"));
            return {};
        }
        if (iStatus == 1 && eMode == CDensityField::eVoxelizeWatertight)
        {
            YEnvironment::oGlobal()
                .poVariable(QStringLiteral("Warning"), true)
                ->SetValue(
                    QStringLiteral("Found self-intersections in supposedly watertight mesh--switching to "
                                   "fuzzy voxelization."));
            eMode = CDensityField::eVoxelizeFuzzy;
            poField->Clear(0);
            poField->m_iVoxelizationStatus.store(0);
            continue;
        }
        break;
    }

    if (eMode == CDensityField::eVoxelizeFuzzy)
    {
        poField->Simplify(nullptr, true);
        Log("Field optimization: %d ms", iRestart(oTimer));
        if (std::fabs(poField->m_fVoxelizationBias) >= poField->oVoxelSize().m_fVoxelSize &&
            oPlace.pfnFillCavities)
        {
            std::shared_ptr<CDensityField> poFilled = oPlace.pfnFillCavities(poField, &oProgress);
            if (!poFilled)
            {
                // The filter fails only for memory, unless it was asked to stop.
                if (!oProgress.bAbortAction())
                    YSetError(QStringLiteral("Voxelization: Out of memory"));
                return {};
            }
            poField = poFilled;
            Log("Fill cavities: %d ms", iRestart(oTimer));
        }
        else if (!bDecideFuzzyInside(*poField, &oProgress, oTimer))
            return {};
    }

    if (oProgress.bAbortAction())
        return {};
    oProgress.NextStep(0.05f);
    poField->Simplify(&oProgress, false);
    Log("Field optimization: %d ms", int(oTimer.elapsed()));
    YLogFile::poGlobal()->Log(szLog, "Done with voxelization of %s",
                              oPlace.strImportedFromFile.toUtf8().constData());

    if (oPlace.bVolumeCheck)
    {
        std::shared_ptr<CDensityField::CProperties> poProperties = poField->oCalculateProperties(&oProgress);
        if (!poProperties)
            return {};
        const float fV = poField->oVoxelSize().m_fVoxelSize;
        const double dV3 = double(fV * fV * fV);
        double dExpected = dV3 * poTransformed->dVolume;
        if (dExpected == 0)
            dExpected = double(oPlace.vecScale.x) * poSolid->dVolume * double(oPlace.vecScale.y) *
                        double(oPlace.vecScale.z);
        double dOverlap = 0;
        for (float f : afOverlap)
            dOverlap += double(f);
        if (dExpected * 0.975 > dV3 * dOverlap + poProperties->dVolume() * 1000.0)
        {
            YLogFile::poGlobal()->Log(szLog, "Model rejected (volume below threshold)");
            poSolid->bVoxelizationError = true;
        }
    }
    return poField;
}

} // namespace Kv
