#include "DensityField/ZSlice.h"
#include "GridStorageAliases.h"

#include "Concurrency/ThreadPool.h"
#include "Math/VectorGeometry.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>

namespace Kv
{

namespace
{

bool bNear(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    return (a - b).rLengthSqr() < 1e-6f;
}

// The slice's frame: local (u, v, w) of a world point, and the box the extrusion fills.
struct SExtrusionFrame
{
    TY3Vector<float> vecOrigin, a1, a2, a3;
    float afMin[3] = {0, 0, 0};
    float afMax[3] = {0, 0, 0};
    float fHeight = 0;
    float fDiagonal = 0;

    TY3Vector<float> vecLocal(const TY3Vector<float>& p) const
    {
        const TY3Vector<float> q = p - vecOrigin;
        return {a1.rDot(q), a2.rDot(q), a3.rDot(q)};
    }
    // Squared distance from a point (local) to the box.
    float fDistanceSqr(const TY3Vector<float>& vecL) const
    {
        float f = 0;
        for (int i = 0; i < 3; ++i)
        {
            const float c = std::clamp(vecL[i], afMin[i], afMax[i]);
            f += (vecL[i] - c) * (vecL[i] - c);
        }
        return f;
    }
};

// One brick of the general path: every grain near the box gets the slice's bilinear values,
// ramped at both ends. Writes only its own brick.
void DensityFromSliceBrick(CDensityField* poField, uint32_t nBrick, const TY3IntVector<int>& vecFirstVoxel,
                           const CDensityField::CZSlice* poSlice, const SExtrusionFrame* poFrame,
                           std::atomic<bool>* pbFailed)
{
    if (pbFailed->load())
        return;
    CDensityField::CBrick& oBrick = SDensity::oBrick(*poField, nBrick);
    const CVoxelSize& oSize = poField->oVoxelSize();
    const float s = oSize.m_fVoxelSize;
    const float fVoxelsPerUnit = oSize.m_fVoxelsPerUnit;
    const float d = poFrame->fDiagonal;
    const float h = poFrame->fHeight;
    const float fRadius = oSize.m_fGrainDiagonal / 2 + d;
    try
    {
        for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
        {
            const int gx = int(g & 15) * 16, gy = int((g >> 4) & 15) * 16, gz = int(g >> 8) * 16;
            const TY3Vector<float> vecCentre((float(vecFirstVoxel.x + gx) + 8.5f) * s,
                                             (float(vecFirstVoxel.y + gy) + 8.5f) * s,
                                             (float(vecFirstVoxel.z + gz) + 8.5f) * s);
            if (poFrame->fDistanceSqr(poFrame->vecLocal(vecCentre)) > fRadius * fRadius)
                continue;
            bool bStarted = false;
            for (int z = 0; z < 16; ++z)
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                    {
                        const TY3Vector<float> p((float(vecFirstVoxel.x + gx + x) + 0.5f) * s,
                                                 (float(vecFirstVoxel.y + gy + y) + 0.5f) * s,
                                                 (float(vecFirstVoxel.z + gz + z) + 0.5f) * s);
                        const TY3Vector<float> l = poFrame->vecLocal(p);
                        if (l.x < poFrame->afMin[0] || l.x > poFrame->afMax[0] || l.y < poFrame->afMin[1] ||
                            l.y > poFrame->afMax[1] || l.z < poFrame->afMin[2] || l.z > poFrame->afMax[2])
                            continue;
                        uint32_t v = poSlice->fBilinearValue(l.x * fVoxelsPerUnit - 0.5f,
                                                             l.y * fVoxelsPerUnit - 0.5f, false, false);
                        if (l.z < d)
                            v = (uint32_t(std::floor(std::max(0.0f, l.z + d) * 32768.0f / d)) * v) >> 16;
                        else if (l.z > h - d)
                            v = ((65536u -
                                  uint32_t(std::floor(std::max(0.0f, l.z - (h - d)) * 32768.0f / d))) *
                                 v) >>
                                16;
                        if (!bStarted)
                        {
                            SDensity::bAllocate(oBrick); // raises std::bad_alloc
                            if (!SDensity::bAllocate(SDensity::paGrains(oBrick)[g], true))
                                throw std::bad_alloc();
                            SDensity::MarkChanged(oBrick);
                            SDensity::InvalidateStatistics(oBrick);
                            SDensity::InvalidateStatistics(SDensity::paGrains(oBrick)[g]);
                            bStarted = true;
                        }
                        SDensity::ptBlock(SDensity::paGrains(oBrick)[g])[x | (y << 4) | (z << 8)] =
                            static_cast<TDensity>(v);
                    }
        }
    }
    catch (const std::bad_alloc&)
    {
        pbFailed->store(true);
    }
}

// The second half of the progress is the trimming Simplify.
std::shared_ptr<CDensityField> poFinished(const std::shared_ptr<CDensityField>& poField,
                                          IYActionProgress* poProgress)
{
    if (poProgress)
        poProgress->ActionProgress(0.5f);
    YComplexProgress oSecondHalf(poProgress);
    oSecondHalf.SetBase(0.5f);
    oSecondHalf.SetWeight(0.5f);
    poField->Simplify(poProgress ? &oSecondHalf : nullptr, true);
    return poField;
}

std::shared_ptr<CDensityField> poFailed(const char* pszMessage)
{
    YSetError(QString::fromLatin1(pszMessage));
    return {};
}

} // namespace

std::shared_ptr<CDensityField>
CDensityField::oFromSlice(const CZSlice& oSlice, float fHeight, const CVoxelSize& oVoxelSize,
                          const TY3Vector<float>& vecOrigin, const TY3Vector<float>& vecDirection,
                          const TY3Vector<float>& vecReference, IYActionProgress* poProgress)
{
    const float s = oVoxelSize.m_fVoxelSize;
    const float d = std::sqrt(3.0f) * s;
    const int n = int(std::lround(std::max(0.0f, fHeight / s)));
    const bool bFast = bNear(vecOrigin, TY3Vector<float>::vecZero()) &&
                       bNear(vecDirection, TY3Vector<float>::vecZAxis()) &&
                       (bNear(vecReference, TY3Vector<float>::vecZero()) ||
                        bNear(vecReference, TY3Vector<float>::vecYAxis())) &&
                       std::fabs(float(n) * s - fHeight) < 1e-6f;
    try
    {
        if (bFast)
        {
            auto poField = std::make_shared<CDensityField>(
                TYIntegerBox<int>({oSlice.m_rc.vecMin.x, oSlice.m_rc.vecMin.y, -1},
                                  {oSlice.m_rc.vecMax.x, oSlice.m_rc.vecMax.y, n + 2}),
                oVoxelSize);
            std::shared_ptr<CZSlice> poProfile = oSlice.poExpandedCopy(poField->m_rcDataWindowXY, 0, 0);
            CZSlice oWork(poProfile->m_rc, oVoxelSize);
            const uint64_t nCount = uint64_t(oWork.m_nStride) * uint64_t(oWork.m_iHeight);
            // The profile scaled by a factor (a ramp of 1 / (2 sqrt 3) per voxel at both ends).
            auto fnScaled = [&](uint32_t nFactor, int iShift) -> const CZSlice&
            {
                for (uint64_t i = 0; i < nCount; ++i)
                    oWork.m_ptValues[i] =
                        static_cast<TDensity>((poProfile->m_ptValues[i] * nFactor) >> iShift);
                oWork.InvalidateStatistics();
                return oWork;
            };
            // A failed write is exhausted memory, unless the caller asked to stop.
            auto fnFail = [&]() -> std::shared_ptr<CDensityField>
            {
                if (poProgress && poProgress->bAbortAction())
                    return {};
                return poFailed("DensityFromSlice: Out of memory");
            };
            auto fnWrite = [&](int z, const CZSlice& o)
            {
                if (poProgress && poProgress->bAbortAction())
                    return false;
                return poField->bSetSlice(z, o);
            };
            for (int z = 2; z <= n - 3; ++z)
            {
                if (!fnWrite(z, *poProfile))
                    return fnFail();
                if (poProgress)
                    poProgress->ActionProgress(0.5f * float(z) / float(n));
            }
            if (!fnWrite(0, fnScaled(42226, 16)) || (n > 1 && !fnWrite(n - 1, oWork)))
                return fnFail();
            if ((n > 2 && !fnWrite(1, fnScaled(7643, 13))) || (n > 3 && !fnWrite(n - 2, oWork)))
                return fnFail();
            if (!fnWrite(-1, fnScaled(23308, 16)) || !fnWrite(n, oWork))
                return fnFail();
            if (!fnWrite(-2, fnScaled(4390, 16)) || !fnWrite(n + 1, oWork))
                return fnFail();
            // A fresh brick adopts the first value written as the constant of all its
            // layers: the remaining layers are written as zeros explicitly.
            const CZSlice& oZero = fnScaled(0, 0);
            for (int z = n + 2; z < poField->m_oDataWindow.vecMax.z; ++z)
                if (!fnWrite(z, oZero))
                    return fnFail();
            for (int z = poField->m_oDataWindow.vecMin.z; z < -2; ++z)
                if (!fnWrite(z, oZero))
                    return fnFail();
            return poFinished(poField, poProgress);
        }

        SExtrusionFrame oFrame;
        oFrame.vecOrigin = vecOrigin;
        YGetLocalAxes<float>(vecDirection, vecReference, &oFrame.a1, &oFrame.a2, &oFrame.a3);
        oFrame.afMin[0] = (float(oSlice.m_rc.vecMin.x) + 0.5f) * s;
        oFrame.afMax[0] = (float(oSlice.m_rc.vecMax.x) + 0.5f) * s;
        oFrame.afMin[1] = (float(oSlice.m_rc.vecMin.y) + 0.5f) * s;
        oFrame.afMax[1] = (float(oSlice.m_rc.vecMax.y) + 0.5f) * s;
        oFrame.afMin[2] = -d;
        oFrame.afMax[2] = fHeight + d;
        oFrame.fHeight = fHeight;
        oFrame.fDiagonal = d;

        TY3Vector<float> vecLo(TY3Vector<float>::vecMax()), vecHi(-TY3Vector<float>::vecMax());
        for (int k = 0; k < 8; ++k)
        {
            const float u = (k & 1) ? oFrame.afMax[0] : oFrame.afMin[0];
            const float v = (k & 2) ? oFrame.afMax[1] : oFrame.afMin[1];
            const float w = (k & 4) ? fHeight : 0.0f;
            const TY3Vector<float> p = vecOrigin + oFrame.a1 * u + oFrame.a2 * v + oFrame.a3 * w;
            for (int i = 0; i < 3; ++i)
            {
                vecLo[i] = std::min(vecLo[i], p[i]);
                vecHi[i] = std::max(vecHi[i], p[i]);
            }
        }
        const float fVoxelsPerUnit = oVoxelSize.m_fVoxelsPerUnit;
        TYIntegerBox<int> oWindow;
        for (int i = 0; i < 3; ++i)
        {
            oWindow.vecMin[i] = int(std::floor(vecLo[i] * fVoxelsPerUnit - 0.5f));
            oWindow.vecMax[i] = int(std::ceil(vecHi[i] * fVoxelsPerUnit - 0.5f)) + 1;
        }
        auto poField = std::make_shared<CDensityField>(oWindow, oVoxelSize);
        poField->Clear(oSlice.m_tBackground);

        std::atomic<bool> bFailed{false};
        const float fRadius = oVoxelSize.m_fBrickDiagonal / 2 + d;
        // Each job writes only its own brick; the calling thread looks for an abort between
        // the bricks it takes.
        const std::thread::id oCaller = std::this_thread::get_id();
        GridWalk::bForEachBrick(
            *poField, GridWalk::ERun::ePool,
            [&](const GridWalk::SBrick& o)
            {
                if (poProgress && std::this_thread::get_id() == oCaller && poProgress->bAbortAction())
                    bFailed = true;
                if (bFailed)
                    return false;
                const TY3Vector<float> vecCentre((float(o.vecOrigin.x) + 128.5f) * s,
                                                 (float(o.vecOrigin.y) + 128.5f) * s,
                                                 (float(o.vecOrigin.z) + 128.5f) * s);
                if (oFrame.fDistanceSqr(oFrame.vecLocal(vecCentre)) <= fRadius * fRadius)
                    DensityFromSliceBrick(poField.get(), o.nBrick, o.vecOrigin, &oSlice, &oFrame, &bFailed);
                return true;
            });
        if (bFailed)
        {
            if (poProgress && poProgress->bAbortAction())
                return {};
            return poFailed("DensityFromSlice: Out of memory");
        }
        return poFinished(poField, poProgress);
    }
    catch (const std::bad_alloc&)
    {
        return poFailed("DensityFromSlice: Out of memory");
    }
}

} // namespace Kv
