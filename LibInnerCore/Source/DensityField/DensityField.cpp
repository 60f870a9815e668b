#include "DensityField/DensityField.h"

#include "Concurrency/BrickLock.h"
#include "Concurrency/ForEachItem.h"
#include "DensityField/FieldAccessors.h"
#include "FieldKernels.h"
#include "../SparseGrid/GrainPageReuse.h"
#include "Runtime/Error.h"
#include "SparseGrid/WriteRule.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <thread>

namespace Kv
{

namespace
{
bool bIsEmptyBox(const TYIntegerBox<int>& oBox)
{
    return !(oBox.vecMax.x > oBox.vecMin.x && oBox.vecMax.y > oBox.vecMin.y && oBox.vecMax.z > oBox.vecMin.z);
}

// Bricks along one axis of a brick-aligned window; 0 for an axis that is empty.
int64_t nBricksAlong(const TYIntegerBox<int>& oWindow, int iAxis)
{
    const int64_t nExtent = int64_t(oWindow.vecMax[iAxis]) - int64_t(oWindow.vecMin[iAxis]);
    return nExtent > 0 ? (nExtent + 255) / 256 : 0;
}

// Brick counts of a window, computed wide so that no product can wrap. False when the
// total cannot be represented (nothing could hold it anyway).
bool bBrickCounts(const TYIntegerBox<int>& oWindow, uint32_t anCounts[3], uint32_t* pnTotal)
{
    unsigned __int128 nTotal = 1;
    for (int i = 0; i < 3; ++i)
    {
        const int64_t n = nBricksAlong(oWindow, i);
        nTotal *= uint64_t(n);
        if (n > int64_t(std::numeric_limits<uint32_t>::max()))
            return false;
        anCounts[i] = uint32_t(n);
    }
    if (nTotal > std::numeric_limits<uint32_t>::max())
        return false;
    *pnTotal = uint32_t(nTotal);
    return true;
}

TYIntegerRect<int> rcXY(const TYIntegerBox<int>& oWindow)
{
    return TYIntegerRect<int>({oWindow.vecMin.x, oWindow.vecMin.y}, {oWindow.vecMax.x, oWindow.vecMax.y});
}

TYIntegerBox<int> oUnion(const TYIntegerBox<int>& oA, const TYIntegerBox<int>& oB)
{
    return TYIntegerBox<int>(oA.vecMin.vecComponentMin(oB.vecMin), oA.vecMax.vecComponentMax(oB.vecMax));
}
} // namespace

CDensityField::CDensityField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize)
    : m_oVoxelSize(oVoxelSize)
{
    m_oDataWindow = CVoxelSize::oExpandToBricks(oBox);
    uint32_t anCounts[3] = {0, 0, 0};
    uint32_t nTotal = 0;
    if (!bBrickCounts(m_oDataWindow, anCounts, &nTotal))
        throw std::bad_alloc();
    m_poAllocator = new CGrainAllocator(2);
    try
    {
        m_paBricks = new CBrick[nTotal];
    }
    catch (...)
    {
        delete m_poAllocator;
        throw;
    }
    m_rcDataWindowXY = rcXY(m_oDataWindow);
    m_nBricksX = anCounts[0];
    m_nBricksY = anCounts[1];
    m_nBricksZ = anCounts[2];
    m_nBricks = nTotal;
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].m_poAllocator = m_poAllocator;
}

CDensityField::CDensityField(const CDensityField& oSource)
    : m_oIsoBoundingBox(oSource.m_oIsoBoundingBox), m_oVoxelSize(oSource.m_oVoxelSize),
      m_fVoxelizationBias(oSource.m_fVoxelizationBias), m_nAboveHalfDensityVoxels(0)
{
    m_oDataWindow = oSource.m_oDataWindow;
    m_oBoundingBox = oSource.m_oBoundingBox;
    m_rcDataWindowXY = oSource.m_rcDataWindowXY;
    m_nBricksX = oSource.m_nBricksX;
    m_nBricksY = oSource.m_nBricksY;
    m_nBricksZ = oSource.m_nBricksZ;
    m_nBricks = oSource.m_nBricks;
    m_nMemoryBytes = oSource.m_nMemoryBytes;
    m_poAllocator = new CGrainAllocator(*oSource.m_poAllocator);
    bool bOk = m_poAllocator->bValid();
    try
    {
        m_paBricks = new CBrick[m_nBricks];
    }
    catch (...)
    {
        m_poAllocator->ClearCloneMarks();
        delete m_poAllocator;
        throw;
    }
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].m_poAllocator = m_poAllocator;

    if (bOk)
    {
        // The bricks are paired on the pool, each item writing only its own brick: a large
        // copy is faster, and the grain records do not all end up in the caller's cache,
        // from where the next parallel operation on the copy would have to fetch them.
        std::atomic<bool> bFailed{false};
        try
        {
            YForEachItem(*YThreadPool::poGlobal(), m_nBricks,
                         [&](uint32_t i)
                         {
                             if (!bFailed.load(std::memory_order_relaxed) &&
                                 !m_paBricks[i].bCopyContentsFrom(oSource.m_paBricks[i]))
                                 bFailed = true;
                         });
        }
        catch (const std::bad_alloc&)
        {
            bFailed = true;
        }
        bOk = !bFailed;
    }
    if (bOk)
    {
        m_oBorderBrick.m_poAllocator = m_poAllocator;
        m_oBorderBrick.bCopyContentsFrom(oSource.m_oBorderBrick);
    }
    m_poAllocator->ClearCloneMarks();
    if (!bOk)
    {
        YSetError("CopyDensity: Out of memory");
        ReplaceAllocatorAfterFailedCopy();
    }
}

void CDensityField::ReplaceAllocatorAfterFailedCopy()
{
    // Blocks adopted so far go back to the clone; then the clone, which may lack pages or
    // hold blocks nobody owns, is replaced by a fresh allocator.
    Clear(0);
    delete m_poAllocator;
    m_poAllocator = nullptr;
    m_poAllocator = new CGrainAllocator(2);
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].m_poAllocator = m_poAllocator;
    m_oBorderBrick.m_poAllocator = m_poAllocator;
}

CDensityField::~CDensityField()
{
    // Nobody reads this field any more: its pages may serve the next fields as they are.
    const CGrainPageHandOver oHandOver(m_poAllocator);
    delete[] m_paBricks;
    m_paBricks = nullptr;
    delete m_poAllocator;
    m_poAllocator = nullptr;
}

void CDensityField::Clear(TDensity tValue)
{
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].SetToConstantValue(tValue);
    m_oBorderBrick.SetToConstantValue(tValue);
    m_bGradientsValid = true;
}

void CDensityField::SetBorderValue(TDensity tValue)
{
    m_oBorderBrick.SetToConstantValue(tValue);
}

CDensityField::CBrick* CDensityField::poBrickAt(const TY3IntVector<int>& vecPos)
{
    if (!bInWindow(vecPos))
        return nullptr;
    return &m_paBricks[nBrickOf(vecPos, nullptr)];
}

TDensity CDensityField::tStoredValue(const CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal)
{
    if (!oBrick.paGrains())
        return oBrick.tConstant();
    const CGrain& oGrain = oBrick.paGrains()[nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
    if (!oGrain.m_pData)
        return oGrain.tConstant();
    return oGrain.pData()[nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
}

namespace
{
using FieldAccess::SIgnoreReads;
using FieldAccess::tPeek;

} // namespace

// The checked read, local to this file so that the fast path of tGetValue makes no call.
[[gnu::always_inline]] inline bool
CDensityField::bStableRead(const CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal, TDensity* pt)
{
    YReadWriteMutex::SStamp oStamp;
    if (!oBrick.m_oLock.bTakeStamp(&oStamp))
        return false;
    {
        // A change may free the grain records or the block read here; both stay mapped
        // while the field lives (the allocator keeps them), so a stale address reads
        // something the check below discards.
        [[maybe_unused]] SIgnoreReads oIgnore;
        const CDensityField::CGrain* paGrains = tPeek(oBrick.m_paGrains);
        if (!paGrains)
            *pt = tPeek(oBrick.m_oConstantGrain.m_tConstant);
        else
        {
            const CDensityField::CGrain& oGrain =
                paGrains[CDensityField::nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
            const TDensity* ptData = static_cast<const TDensity*>(tPeek(oGrain.m_pData));
            *pt = ptData ? tPeek(ptData[CDensityField::nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z)])
                         : tPeek(oGrain.m_tConstant);
        }
    }
    return oBrick.m_oLock.bUnchangedSince(oStamp);
}

bool CDensityField::bTryStableRead(const CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal,
                                   TDensity* pt)
{
    return bStableRead(oBrick, vecLocal, pt);
}

TDensity CDensityField::tLockedRead(const CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal)
{
    for (;;)
    {
        {
            CScopedReadLock oLock(oBrick.m_oLock);
            // The lock keeps other locked writers out; a thread reading inside its own
            // write reads what it wrote.
            if (oBrick.m_oLock.bWrittenByThisThread())
                return tStoredValue(oBrick, vecLocal);
            TDensity t = 0;
            if (bTryStableRead(oBrick, vecLocal, &t))
                return t;
        }
        // A writer without the lock (a field boolean, the allocator's compaction) is at
        // work on the brick: its values are not to be read until it is done.
        std::this_thread::yield();
    }
}

[[gnu::always_inline]] inline TDensity
CDensityField::tGetValueNoCheck(const TY3IntVector<int>& vecPos) const
{
    TY3IntVector<unsigned int> vecLocal;
    const CBrick& oBrick = m_paBricks[nBrickOf(vecPos, &vecLocal)];
    // Most reads meet no change: they cost no locked instruction, so that the cache misses
    // of successive reads overlap.
    TDensity t = 0;
    if (bStableRead(oBrick, vecLocal, &t))
        return t;
    return tLockedRead(oBrick, vecLocal);
}

TDensity CDensityField::tGetValue(const TY3IntVector<int>& vecPos) const
{
    if (!bInWindow(vecPos))
        return tBorderValue();
    return tGetValueNoCheck(vecPos);
}

CDensityField::CChangeOfAllBricks::CChangeOfAllBricks(const CDensityField& oField)
    : m_paBricks(oField.m_paBricks), m_nBricks(oField.m_nBricks)
{
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].m_oLock.BeginChange();
}

void CDensityField::CChangeOfAllBricks::End()
{
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].m_oLock.EndChange();
    m_nBricks = 0;
}

TDensity CDensityField::tGetValueUnsafe(const TY3IntVector<int>& vecPos) const
{
    if (!bInWindow(vecPos))
        return tBorderValue();
    TY3IntVector<unsigned int> vecLocal;
    return tStoredValue(m_paBricks[nBrickOf(vecPos, &vecLocal)], vecLocal);
}

namespace
{
// One voxel under the brick's write lock; local to this file so that a write to a free
// brick makes no call.
[[gnu::always_inline]] inline bool
bWriteVoxel(CDensityField::CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal, TDensity tValue)
{
    CScopedWriteLock oLock(oBrick.oLock());
    if (const EWrite e = eBrickWrite(oBrick, tValue, fnDiffersFrom(tValue)); e != EWrite::eWrite)
        return e == EWrite::eSkip;
    CDensityField::CGrain& oGrain =
        oBrick.paGrains()[CDensityField::nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
    switch (eGrainWrite(oGrain, tValue, fnDiffersFrom(tValue)))
    {
    case EWrite::eOutOfMemory:
        return false;
    case EWrite::eWrite:
        oGrain.pData()[CDensityField::nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z)] = tValue;
        oGrain.InvalidateStatistics();
        break;
    case EWrite::eSkip:
        break;
    }
    oBrick.MarkChanged();
    oBrick.InvalidateStatistics();
    return true;
}
} // namespace

bool CDensityField::bSetValue(const TY3IntVector<int>& vecPos, TDensity tValue)
{
    if (!bInWindow(vecPos))
        return false;
    TY3IntVector<unsigned int> vecLocal;
    CBrick& oBrick = m_paBricks[nBrickOf(vecPos, &vecLocal)];
    {
        // The voxel's line is fetched for writing while the lock is taken, so that the
        // store does not hold the next write's lock instruction for a whole miss. The
        // pointers are peeked without the lock; a stale one only fetches a useless line.
        [[maybe_unused]] SIgnoreReads oIgnore;
        if (const CGrain* paGrains = tPeek(oBrick.m_paGrains))
            if (const void* pData = tPeek(paGrains[nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)].m_pData))
                __builtin_prefetch(static_cast<const TDensity*>(pData) +
                                       nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z),
                                   1);
    }
    return bWriteVoxel(oBrick, vecLocal, tValue);
}

bool CDensityField::bIsEmpty() const
{
    for (uint32_t i = 0; i < m_nBricks; ++i)
    {
        const CBrick& oBrick = m_paBricks[i];
        if (oBrick.bFresh())
            continue;
        if (oBrick.m_bStatisticsValid)
        {
            if (oBrick.iInsideCount() != 0)
                return false;
            continue;
        }
        if (!oBrick.paGrains())
        {
            if (oBrick.tConstant() >= tHalfDensity)
                return false;
            continue;
        }
        for (uint32_t g = 0; g < nBrickGrains; ++g)
        {
            const CGrain& oGrain = oBrick.paGrains()[g];
            if (oGrain.bFresh())
                continue;
            if (oGrain.m_bStatisticsValid)
            {
                if (oGrain.iInsideCount() != 0)
                    return false;
            }
            else if (oGrain.m_pData)
            {
                if (FieldKernels::bAnyAboveHalf(oGrain.pData()))
                    return false;
            }
            else if (oGrain.tConstant() >= tHalfDensity)
            {
                return false;
            }
        }
    }
    return true;
}

bool CDensityField::bHasSolidInBox(const TYAxisAlignedBox<float>& oBox) const
{
    const float fVpu = m_oVoxelSize.m_fVoxelsPerUnit;
    const float fS = m_oVoxelSize.m_fVoxelSize;
    int64_t anLo[3], anHi[3];
    for (int i = 0; i < 3; ++i)
    {
        const double dLo = std::floor(double(fVpu * oBox.vecMin[i]) - 0.5);
        const double dHi = std::ceil(double(fVpu * oBox.vecMax[i]) - 0.5);
        anLo[i] = int64_t(std::clamp(dLo, -4e18, 4e18));
        anHi[i] = int64_t(std::clamp(dHi, -4e18, 4e18));
        anLo[i] = std::max<int64_t>(anLo[i], m_oDataWindow.vecMin[i]);
        anHi[i] = std::min<int64_t>(anHi[i], m_oDataWindow.vecMax[i]);
        if (anLo[i] >= anHi[i])
            return false;
        anLo[i] -= m_oDataWindow.vecMin[i];
        anHi[i] -= m_oDataWindow.vecMin[i];
    }
    if (!(oBox.vecMax.x >= oBox.vecMin.x && oBox.vecMax.y >= oBox.vecMin.y && oBox.vecMax.z >= oBox.vecMin.z))
        return false;

    auto bCubeOverlaps = [&oBox](const float afStart[3], float fEdge)
    {
        for (int i = 0; i < 3; ++i)
            if (!(afStart[i] + fEdge > oBox.vecMin[i] && afStart[i] < oBox.vecMax[i]))
                return false;
        return true;
    };

    const int64_t nBzLo = anLo[2] >> 8, nBzHi = (anHi[2] + 255) >> 8;
    const int64_t nByLo = anLo[1] >> 8, nByHi = (anHi[1] + 255) >> 8;
    const int64_t nBxLo = anLo[0] >> 8, nBxHi = (anHi[0] + 255) >> 8;
    for (int64_t bz = nBzLo; bz < nBzHi; ++bz)
        for (int64_t by = nByLo; by < nByHi; ++by)
            for (int64_t bx = nBxLo; bx < nBxHi; ++bx)
            {
                const CBrick& oBrick = m_paBricks[nBrickNumber(uint32_t(bx), uint32_t(by), uint32_t(bz))];
                if (oBrick.iInsideCount() == 0)
                    continue;
                const int64_t anB[3] = {bx, by, bz};
                float afStart[3];
                for (int i = 0; i < 3; ++i)
                    afStart[i] = (float(256 * anB[i] + m_oDataWindow.vecMin[i]) + 0.5f) * fS;
                if (!bCubeOverlaps(afStart, 256 * fS))
                    continue;
                if (!oBrick.paGrains())
                    return true;
                // Grains of this brick inside the touched range, in brick-local grain units.
                int64_t anGLo[3], anGHi[3];
                for (int i = 0; i < 3; ++i)
                {
                    anGLo[i] = std::max<int64_t>(anLo[i] >> 4, anB[i] * 16) - anB[i] * 16;
                    anGHi[i] = std::min<int64_t>((anHi[i] + 15) >> 4, anB[i] * 16 + 16) - anB[i] * 16;
                }
                for (int64_t gz = anGLo[2]; gz < anGHi[2]; ++gz)
                    for (int64_t gy = anGLo[1]; gy < anGHi[1]; ++gy)
                        for (int64_t gx = anGLo[0]; gx < anGHi[0]; ++gx)
                        {
                            const CGrain& oGrain = oBrick.paGrains()[gx + 16 * gy + 256 * gz];
                            if (oGrain.iInsideCount() == 0)
                                continue;
                            const int64_t anG[3] = {gx, gy, gz};
                            float afGrain[3];
                            for (int i = 0; i < 3; ++i)
                                afGrain[i] = afStart[i] + float(16 * anG[i]) * fS;
                            if (!bCubeOverlaps(afGrain, 16 * fS))
                                continue;
                            if (!oGrain.m_pData)
                                return true;
                            // Voxels of the grain inside the range, window-relative.
                            int64_t anVLo[3], anVHi[3];
                            for (int i = 0; i < 3; ++i)
                            {
                                const int64_t nBase = anB[i] * 256 + anG[i] * 16;
                                anVLo[i] = std::max(anLo[i], nBase);
                                anVHi[i] = std::min(anHi[i], nBase + 16);
                            }
                            const TDensity* pt = oGrain.pData();
                            for (int64_t z = anVLo[2]; z < anVHi[2]; ++z)
                                for (int64_t y = anVLo[1]; y < anVHi[1]; ++y)
                                    for (int64_t x = anVLo[0]; x < anVHi[0]; ++x)
                                    {
                                        if (pt[nVoxelNumber(uint32_t(x), uint32_t(y), uint32_t(z))] <
                                            tHalfDensity)
                                            continue;
                                        const TY3Vector<float> vecCentre(
                                            (float(x + m_oDataWindow.vecMin.x) + 0.5f) * fS,
                                            (float(y + m_oDataWindow.vecMin.y) + 0.5f) * fS,
                                            (float(z + m_oDataWindow.vecMin.z) + 0.5f) * fS);
                                        if (oBox.bContains(vecCentre))
                                            return true;
                                    }
                        }
            }
    return false;
}

void CDensityField::LocateVoxel(const TY3IntVector<int>& vecPos, TDensity** pptValue,
                                TY3IntVector<int>* pvecVoxelInGrain, CGrain** ppoGrain,
                                TY3IntVector<int>* pvecGrainInBrick, CBrick** ppoBrick,
                                TY3IntVector<int>* pvecBrick)
{
    const uint32_t r[3] = {uint32_t(vecPos.x) - uint32_t(m_oDataWindow.vecMin.x),
                           uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y),
                           uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z)};
    if (pvecVoxelInGrain)
        *pvecVoxelInGrain = TY3IntVector<int>(int(r[0] & 15), int(r[1] & 15), int(r[2] & 15));
    if (pvecGrainInBrick)
        *pvecGrainInBrick =
            TY3IntVector<int>(int((r[0] >> 4) & 15), int((r[1] >> 4) & 15), int((r[2] >> 4) & 15));
    if (pvecBrick)
        *pvecBrick = TY3IntVector<int>(int(r[0]) >> 8, int(r[1]) >> 8, int(r[2]) >> 8);

    CBrick* poBrick = &m_oBorderBrick;
    CGrain* poGrain = &m_oBorderBrick.m_oConstantGrain;
    TDensity* ptValue = &m_oBorderBrick.m_oConstantGrain.m_tConstant;
    if (bInWindow(vecPos))
    {
        TY3IntVector<unsigned int> vecLocal;
        poBrick = &m_paBricks[nBrickOf(vecPos, &vecLocal)];
        poGrain = &poBrick->m_oConstantGrain;
        ptValue = &poGrain->m_tConstant;
        if (poBrick->paGrains())
        {
            poGrain = &poBrick->m_paGrains[nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
            ptValue = poGrain->m_pData ? poGrain->pData() + nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z)
                                       : &poGrain->m_tConstant;
        }
    }
    if (pptValue)
        *pptValue = ptValue;
    if (ppoGrain)
        *ppoGrain = poGrain;
    if (ppoBrick)
        *ppoBrick = poBrick;
}

void CDensityField::ExchangeBricksInto(CBrick* paNew, const TYIntegerBox<int>& oNewWindow,
                                       const uint32_t anNewCounts[3])
{
    // Grid offset of the old window in the new one; the exchange covers the bricks both
    // windows hold. Bricks share the allocator, so only pointers and summaries move.
    int64_t anOffset[3];
    uint32_t anLo[3], anHi[3];
    const uint32_t anOld[3] = {m_nBricksX, m_nBricksY, m_nBricksZ};
    for (int i = 0; i < 3; ++i)
    {
        anOffset[i] = (int64_t(m_oDataWindow.vecMin[i]) - oNewWindow.vecMin[i]) >> 8;
        anLo[i] = uint32_t(std::max<int64_t>(0, -anOffset[i]));
        anHi[i] = uint32_t(std::min<int64_t>(anOld[i], int64_t(anNewCounts[i]) - anOffset[i]));
    }
    for (uint32_t bz = anLo[2]; bz < anHi[2]; ++bz)
        for (uint32_t by = anLo[1]; by < anHi[1]; ++by)
            for (uint32_t bx = anLo[0]; bx < anHi[0]; ++bx)
            {
                CBrick& oFrom = m_paBricks[nBrickNumber(bx, by, bz)];
                CBrick& oTo = paNew[uint32_t(bx + anOffset[0]) +
                                    anNewCounts[0] * (uint32_t(by + anOffset[1]) +
                                                      anNewCounts[1] * uint32_t(bz + anOffset[2]))];
                oTo.m_poAllocator = m_poAllocator;
                oTo.bSwapContents(oFrom);
                oTo.m_nMemoryBytes = oFrom.m_nMemoryBytes;
            }
}

void CDensityField::InstallWindow(const TYIntegerBox<int>& oWindow, CBrick* paBricks)
{
    m_paBricks = paBricks;
    SetWindow(oWindow);
}

bool CDensityField::bSetDataWindow(const TYIntegerBox<int>& oNewWindow)
{
    const bool bNewEmpty = bIsEmptyBox(oNewWindow);
    const bool bOldEmpty = bIsEmptyBox(m_oDataWindow);
    if ((bNewEmpty && bOldEmpty) || oNewWindow == m_oDataWindow)
        return true;
    if (!CVoxelSize::bIsSaneDataWindow(oNewWindow))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        // A window that is not brick aligned, or that would drop bricks, would misplace or
        // lose voxels: refuse it.
        if ((oNewWindow.vecMin[i] & 255) != 0 || (oNewWindow.vecMax[i] & 255) != 0)
            return false;
        if (!bOldEmpty && (oNewWindow.vecMin[i] > m_oDataWindow.vecMin[i] ||
                           oNewWindow.vecMax[i] < m_oDataWindow.vecMax[i]))
            return false;
    }
    uint32_t anCounts[3] = {0, 0, 0};
    uint32_t nTotal = 0;
    if (!bBrickCounts(oNewWindow, anCounts, &nTotal))
        return false;

    CBrick* paNew = new CBrick[nTotal];
    const TDensity tBorder = tBorderValue();
    for (uint32_t i = 0; i < nTotal; ++i)
    {
        paNew[i].m_poAllocator = m_poAllocator;
        paNew[i].SetToConstantValue(tBorder);
    }
    ExchangeBricksInto(paNew, oNewWindow, anCounts);
    delete[] m_paBricks;
    InstallWindow(oNewWindow, paNew);
    return true;
}

bool CDensityField::EnsureGutter(const TY3IntVector<int>& vecMargin)
{
    if (bIsEmptyBox(m_oBoundingBox))
        return true;
    TYIntegerBox<int> oTarget;
    for (int i = 0; i < 3; ++i)
    {
        const int64_t nLo = int64_t(m_oBoundingBox.vecMin[i]) - vecMargin[i];
        const int64_t nHi = int64_t(m_oBoundingBox.vecMax[i]) + vecMargin[i];
        oTarget.vecMin[i] = int(std::clamp<int64_t>(nLo, std::numeric_limits<int>::min(), 0x7FFFFF00));
        oTarget.vecMax[i] = int(std::clamp<int64_t>(nHi, std::numeric_limits<int>::min(), 0x7FFFFF00));
    }
    oTarget = CVoxelSize::oExpandToBricks(oTarget);
    if (!bIsEmptyBox(m_oDataWindow))
        oTarget = oUnion(oTarget, m_oDataWindow);
    return bSetDataWindow(oTarget);
}

bool CDensityField::ExpandToContain(const TYIntegerBox<int>& oBox)
{
    TYIntegerBox<int> oTarget = CVoxelSize::oExpandToBricks(oBox);
    if (!bIsEmptyBox(m_oDataWindow))
        oTarget = oUnion(oTarget, m_oDataWindow);
    return bSetDataWindow(oTarget);
}

void CDensityField::SwapContents(std::shared_ptr<CDensityField> poOther)
{
    if (!poOther || poOther.get() == this)
        return;
    CDensityField& oOther = *poOther;
    std::swap(m_poAllocator, oOther.m_poAllocator);
    std::swap(m_paBricks, oOther.m_paBricks);
    std::swap(m_oDataWindow, oOther.m_oDataWindow);
    std::swap(m_oBoundingBox, oOther.m_oBoundingBox);
    std::swap(m_oIsoBoundingBox, oOther.m_oIsoBoundingBox);
    std::swap(m_oVoxelSize, oOther.m_oVoxelSize);
    std::swap(m_rcDataWindowXY, oOther.m_rcDataWindowXY);
    std::swap(m_nBricksX, oOther.m_nBricksX);
    std::swap(m_nBricksY, oOther.m_nBricksY);
    std::swap(m_nBricksZ, oOther.m_nBricksZ);
    std::swap(m_nBricks, oOther.m_nBricks);
    const TDensity tMine = tBorderValue();
    m_oBorderBrick.SetToConstantValue(oOther.tBorderValue());
    oOther.m_oBorderBrick.SetToConstantValue(tMine);
    // The border bricks keep their own allocator pointers; they never hold grains.
    m_oBorderBrick.m_poAllocator = m_poAllocator;
    oOther.m_oBorderBrick.m_poAllocator = oOther.m_poAllocator;
    poOther.reset();
}

} // namespace Kv
