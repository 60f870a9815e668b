#pragma once

// The bodies of the sparse grid's operations (SparseGrid/SparseGrid.h). Included by the
// source of each field that instantiates the grid for its value type, and by the sources of
// the grid folders that call its member templates.

#include "Concurrency/BrickLock.h"
#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "SparseGrid/LockFreeRead.h"
#include "SparseGrid/Neighborhood.h"
#include "SparseGrid/SparseGrid.h"
#include "SparseGrid/WriteRule.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <thread>

namespace Kv
{

#define PLEXA_GRID_TEMPLATE template <typename T, typename SGrainStats, typename SBrickStats>
#define PLEXA_GRID TSparseGrid<T, SGrainStats, SBrickStats>

PLEXA_GRID_TEMPLATE
bool PLEXA_GRID::bBrickCounts(const TYIntegerBox<int>& oWindow, uint32_t anCounts[3], uint32_t* pnTotal)
{
    // Computed wide, so that no product can wrap; a total that cannot be represented could
    // not be held anyway.
    unsigned __int128 nTotal = 1;
    for (int i = 0; i < 3; ++i)
    {
        const int64_t nExtent = int64_t(oWindow.vecMax[i]) - int64_t(oWindow.vecMin[i]);
        const int64_t n = nExtent > 0 ? (nExtent + 255) / 256 : 0;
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

PLEXA_GRID_TEMPLATE
PLEXA_GRID::TSparseGrid(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize)
    : m_oVoxelSize(oVoxelSize)
{
    const TYIntegerBox<int> oWindow = CVoxelSize::oExpandToBricks(oBox);
    uint32_t anCounts[3] = {0, 0, 0};
    uint32_t nTotal = 0;
    if (!bBrickCounts(oWindow, anCounts, &nTotal))
        throw std::bad_alloc();
    m_poAllocator = new CGrainAllocator(sizeof(T));
    try
    {
        m_paBricks = new CBrick[nTotal];
    }
    catch (...)
    {
        delete m_poAllocator;
        throw;
    }
    SetWindow(oWindow);
    m_oBoundingBox.SetEmpty();
    GiveBricksTheAllocator();
}

PLEXA_GRID_TEMPLATE PLEXA_GRID::~TSparseGrid()
{
    ReleaseStorage();
}

PLEXA_GRID_TEMPLATE void PLEXA_GRID::ReleaseStorage()
{
    delete[] m_paBricks;
    m_paBricks = nullptr;
    m_nBricks = 0;
    delete m_poAllocator;
    m_poAllocator = nullptr;
}

PLEXA_GRID_TEMPLATE void PLEXA_GRID::SetWindow(const TYIntegerBox<int>& oWindow)
{
    m_oDataWindow = oWindow;
    m_rcDataWindowXY =
        TYIntegerRect<int>({oWindow.vecMin.x, oWindow.vecMin.y}, {oWindow.vecMax.x, oWindow.vecMax.y});
    uint32_t anCounts[3] = {0, 0, 0};
    uint32_t nTotal = 0;
    bBrickCounts(oWindow, anCounts, &nTotal);
    m_nBricksX = anCounts[0];
    m_nBricksY = anCounts[1];
    m_nBricksZ = anCounts[2];
    m_nBricks = nTotal;
}

PLEXA_GRID_TEMPLATE void PLEXA_GRID::InstallWindow(const TYIntegerBox<int>& oWindow, CBrick* paBricks)
{
    m_paBricks = paBricks;
    SetWindow(oWindow);
}

PLEXA_GRID_TEMPLATE void PLEXA_GRID::Clear(const T& tValue)
{
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].SetToConstantValue(tValue);
    m_oBorderBrick.SetToConstantValue(tValue);
}

PLEXA_GRID_TEMPLATE
typename PLEXA_GRID::FBrickArrayGate PLEXA_GRID::pfnSetBrickArrayGate(FBrickArrayGate pfnGate)
{
    return s_pfnBrickArrayGate.exchange(pfnGate);
}

PLEXA_GRID_TEMPLATE typename PLEXA_GRID::CBrick* PLEXA_GRID::paNewBrickArray(uint64_t nBricks)
{
    if (nBricks > std::numeric_limits<uint32_t>::max())
        return nullptr;
    const FBrickArrayGate pfnGate = s_pfnBrickArrayGate.load();
    if (pfnGate && !pfnGate())
        return nullptr;
    return new (std::nothrow) CBrick[nBricks];
}

// ---- Single voxels ----

PLEXA_GRID_TEMPLATE T PLEXA_GRID::tStoredValue(const CBrick& oBrick,
                                               const TY3IntVector<unsigned int>& vecLocal)
{
    if (!oBrick.m_paGrains)
        return oBrick.tConstant();
    const CGrain& oGrain = oBrick.m_paGrains[nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
    if (!oGrain.m_pData)
        return oGrain.tConstant();
    return oGrain.pData()[nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
}

PLEXA_GRID_TEMPLATE
bool PLEXA_GRID::bTryStableRead(const CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal, T* pt)
{
    return bStableRead(oBrick, vecLocal, pt);
}

PLEXA_GRID_TEMPLATE T PLEXA_GRID::tLockedRead(const CBrick& oBrick,
                                              const TY3IntVector<unsigned int>& vecLocal)
{
    for (;;)
    {
        {
            CScopedReadLock oLock(oBrick.m_oLock);
            // The lock keeps other locked writers out; a thread reading inside its own
            // write reads what it wrote.
            if (oBrick.m_oLock.bWrittenByThisThread())
                return tStoredValue(oBrick, vecLocal);
            T t{};
            if (bTryStableRead(oBrick, vecLocal, &t))
                return t;
        }
        // A writer without the lock (a field boolean, the allocator's compaction) is at
        // work on the brick: its values are not to be read until it is done.
        std::this_thread::yield();
    }
}

PLEXA_GRID_TEMPLATE T PLEXA_GRID::tGetValueUnsafe(const TY3IntVector<int>& vecPos) const
{
    if (!bInWindow(vecPos))
        return tBorderValue();
    TY3IntVector<unsigned int> vecLocal;
    return tStoredValue(m_paBricks[nBrickOf(vecPos, &vecLocal)], vecLocal);
}

PLEXA_GRID_TEMPLATE bool PLEXA_GRID::bSetValue(const TY3IntVector<int>& vecPos, const T& tValue)
{
    if (!bInWindow(vecPos))
        return false;
    TY3IntVector<unsigned int> vecLocal;
    CBrick& oBrick = m_paBricks[nBrickOf(vecPos, &vecLocal)];
    {
        // The voxel's line is fetched for writing while the lock is taken, so that the
        // store does not hold the next write's lock instruction for a whole miss. The
        // pointers are peeked without the lock; a stale one only fetches a useless line.
        [[maybe_unused]] FieldAccess::SIgnoreReads oIgnore;
        if (const CGrain* paGrains = FieldAccess::tPeek(oBrick.m_paGrains))
            if (const void* pData =
                    FieldAccess::tPeek(paGrains[nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)].m_pData))
                __builtin_prefetch(
                    static_cast<const T*>(pData) + nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z), 1);
    }
    return oBrick.bSetValue(vecLocal, tValue);
}

PLEXA_GRID_TEMPLATE void PLEXA_GRID::GetRowUnlocked(const TY3IntVector<int>& vecPos, int n, T* atValues) const
{
    const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
    const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
    // x relative to the window in 64 bits, so that rows far outside it cannot wrap in.
    int64_t rx = int64_t(vecPos.x) - m_oDataWindow.vecMin.x;
    const int64_t nWindowX = int64_t(m_nBricksX) * nBrickEdge;
    const bool bRowInside = (ry >> 8) < m_nBricksY && (rz >> 8) < m_nBricksZ;
    for (int i = 0; i < n;)
    {
        if (!bRowInside || rx < 0 || rx >= nWindowX)
        {
            // Up to the window's start, or to the row's end.
            const int64_t nRun = (bRowInside && rx < 0) ? std::min<int64_t>(-rx, n - i) : n - i;
            std::fill_n(atValues + i, nRun, tBorderValue());
            i += int(nRun);
            rx += nRun;
            continue;
        }
        const uint32_t x = uint32_t(rx);
        const int nRun = int(std::min<int64_t>(16 - (x & 15), n - i));
        const CGrain& oGrain =
            m_paBricks[nBrickNumber(x >> 8, ry >> 8, rz >> 8)].oGrain(nGrainNumber(x, ry, rz));
        if (oGrain.bHasData())
            std::copy_n(oGrain.pData() + nVoxelNumber(x, ry, rz), nRun, atValues + i);
        else
            std::fill_n(atValues + i, nRun, oGrain.tConstant());
        i += nRun;
        rx += nRun;
    }
}

PLEXA_GRID_TEMPLATE
const typename PLEXA_GRID::CGrain& PLEXA_GRID::oGrainAt(const TY3IntVector<int>& vecPos) const
{
    const uint32_t rx = uint32_t(vecPos.x) - uint32_t(m_oDataWindow.vecMin.x);
    const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
    const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
    return poBrickAtCell(rx >> 8, ry >> 8, rz >> 8)->oGrain(nGrainNumber(rx, ry, rz));
}

PLEXA_GRID_TEMPLATE
void PLEXA_GRID::LocateVoxel(const TY3IntVector<int>& vecPos, const T** pptValue,
                             TY3IntVector<int>* pvecVoxelInGrain, const CGrain** ppoGrain,
                             TY3IntVector<int>* pvecGrainInBrick, const CBrick** ppoBrick,
                             TY3IntVector<int>* pvecBrick) const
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

    const CBrick* poBrick = &m_oBorderBrick;
    const CGrain* poGrain = &m_oBorderBrick.m_oConstantGrain;
    const T* ptValue = &m_oBorderBrick.m_oConstantGrain.m_tConstant;
    if (bInWindow(vecPos))
    {
        TY3IntVector<unsigned int> vecLocal;
        poBrick = &m_paBricks[nBrickOf(vecPos, &vecLocal)];
        poGrain = &poBrick->m_oConstantGrain;
        ptValue = &poGrain->m_tConstant;
        if (poBrick->m_paGrains)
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

// ---- Neighbourhoods ----

PLEXA_GRID_TEMPLATE
void PLEXA_GRID::GetBrickNeighbours(const TY3IntVector<unsigned int>& vecBrick, const CBrick** apoBricks,
                                    unsigned int nCount) const
{
    // A step below 0 wraps to a huge coordinate, which counts as outside.
    for (unsigned int d = 0; d < nCount && d < 26; ++d)
        apoBricks[d] = poBrickAtCell(vecBrick.x + uint32_t(aiNeighborOffsets[d][0]),
                                     vecBrick.y + uint32_t(aiNeighborOffsets[d][1]),
                                     vecBrick.z + uint32_t(aiNeighborOffsets[d][2]));
}

PLEXA_GRID_TEMPLATE
void PLEXA_GRID::GetGrainNeighbours(const TY3IntVector<unsigned int>& vecBrick,
                                    const TY3IntVector<unsigned int>& vecGrain, const CGrain** apoGrains,
                                    unsigned int nCount) const
{
    for (unsigned int d = 0; d < nCount && d < 26; ++d)
    {
        uint32_t an[3];
        for (int a = 0; a < 3; ++a)
            an[a] = vecBrick[a] * nGrainEdge + vecGrain[a] + uint32_t(aiNeighborOffsets[d][a]);
        const CBrick* poBrick = poBrickAtCell(an[0] >> 4, an[1] >> 4, an[2] >> 4);
        apoGrains[d] = &poBrick->oGrain((an[0] & 15) | ((an[1] & 15) << 4) | ((an[2] & 15) << 8));
    }
}

PLEXA_GRID_TEMPLATE
void PLEXA_GRID::GetVoxelNeighbourValues(const TY3IntVector<unsigned int>& vecBrick,
                                         const TY3IntVector<unsigned int>& vecGrain,
                                         const TY3IntVector<unsigned int>& vecVoxel, T* atValues,
                                         unsigned int nCount) const
{
    for (unsigned int d = 0; d < nCount && d < 26; ++d)
    {
        uint32_t an[3];
        for (int a = 0; a < 3; ++a)
            an[a] = vecBrick[a] * nBrickEdge + vecGrain[a] * nGrainEdge + vecVoxel[a] +
                    uint32_t(aiNeighborOffsets[d][a]);
        const CBrick* poBrick = poBrickAtCell(an[0] >> 8, an[1] >> 8, an[2] >> 8);
        atValues[d] =
            tStoredValue(*poBrick, TY3IntVector<unsigned int>(an[0] & 255, an[1] & 255, an[2] & 255));
    }
}

// ---- Window changes ----

PLEXA_GRID_TEMPLATE
void PLEXA_GRID::ExchangeBricksInto(CBrick* paNew, const TYIntegerBox<int>& oNewWindow,
                                    const uint32_t anNewCounts[3])
{
    // Grid offset of the old window in the new one; the exchange covers the bricks both
    // windows hold. Bricks share the allocator, so only pointers and summaries move.
    int64_t anOffset[3];
    int64_t anLo[3], anHi[3];
    const uint32_t anOld[3] = {m_nBricksX, m_nBricksY, m_nBricksZ};
    for (int i = 0; i < 3; ++i)
    {
        anOffset[i] = (int64_t(m_oDataWindow.vecMin[i]) - oNewWindow.vecMin[i]) >> 8;
        anLo[i] = std::max<int64_t>(0, -anOffset[i]);
        anHi[i] = std::min<int64_t>(anOld[i], int64_t(anNewCounts[i]) - anOffset[i]);
    }
    for (int64_t bz = anLo[2]; bz < anHi[2]; ++bz)
        for (int64_t by = anLo[1]; by < anHi[1]; ++by)
            for (int64_t bx = anLo[0]; bx < anHi[0]; ++bx)
            {
                CBrick& oFrom = m_paBricks[nBrickNumber(uint32_t(bx), uint32_t(by), uint32_t(bz))];
                CBrick& oTo = paNew[uint32_t(bx + anOffset[0]) +
                                    anNewCounts[0] * (uint32_t(by + anOffset[1]) +
                                                      anNewCounts[1] * uint32_t(bz + anOffset[2]))];
                oTo.m_poAllocator = m_poAllocator;
                oTo.bSwapContents(oFrom);
                oTo.m_nMemoryBytes = oFrom.m_nMemoryBytes;
            }
}

PLEXA_GRID_TEMPLATE bool PLEXA_GRID::bReplaceWindow(const TYIntegerBox<int>& oNewWindow)
{
    uint32_t anCounts[3] = {0, 0, 0};
    uint32_t nTotal = 0;
    if (!bBrickCounts(oNewWindow, anCounts, &nTotal))
        return false;
    CBrick* paNew = paNewBrickArray(nTotal);
    if (!paNew)
        return false;
    const T tBorder = tBorderValue();
    for (uint32_t i = 0; i < nTotal; ++i)
    {
        paNew[i].m_poAllocator = m_poAllocator;
        paNew[i].SetConstantUnlocked(tBorder);
    }
    // Moving a brick exchanges its grain array and state with a new one of the same
    // allocator: nothing is allocated, nothing can fail.
    ExchangeBricksInto(paNew, oNewWindow, anCounts);
    delete[] m_paBricks;
    InstallWindow(oNewWindow, paNew);
    return true;
}

// ---- Simplify ----

PLEXA_GRID_TEMPLATE
template <class FBrick>
void PLEXA_GRID::SimplifyGrid(IYActionProgress* poProgress, bool bShrink, uint64_t nFieldBytes,
                              FBrick&& fnBrick)
{
    // Bricks with stale statistics are analysed a slab of grains per item of a parallel
    // loop; the last item of a brick to finish collapses its uniform grains and sums the
    // brick. Slabs whose grains are all current cost only a look at their flags. The bricks
    // go to the loop in runs, so that progress follows the work and a large grid never holds
    // more than a run's bookkeeping. A slab is four grain rows, a quarter of a layer of a
    // brick's grains, so that slabs where a surface lies flat do not leave the other
    // threads waiting.
    constexpr uint32_t nGrainsPerTask = 64;
    constexpr uint32_t nWords = CBrick::nUniformWords;
    struct SBrickWork
    {
        CBrick* poBrick = nullptr;
        uint64_t anUniform[nWords] = {};
        std::atomic<uint32_t> nLayersLeft{nBrickGrains / nGrainsPerTask};
    };
    constexpr uint32_t nLayers = nBrickGrains / nGrainsPerTask;
    constexpr uint32_t nRunBricks = 64;
    std::unique_ptr<SBrickWork[]> paWork(new SBrickWork[std::max(1u, std::min(m_nBricks, nRunBricks))]);
    std::atomic<bool> bFailed{false};
    uint32_t nWork = 0;
    auto RunWork = [&]
    {
        YForEachItem(*YThreadPool::poGlobal(), nWork * nLayers,
                     [&](uint32_t nItem)
                     {
                         SBrickWork& oWork = paWork[nItem / nLayers];
                         const uint32_t g = (nItem % nLayers) * nGrainsPerTask;
                         try
                         {
                             oWork.poBrick->AnalyzeGrains(g, g + nGrainsPerTask, oWork.anUniform);
                             if (oWork.nLayersLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
                                 oWork.poBrick->FinishSimplify(oWork.anUniform);
                         }
                         catch (const std::bad_alloc&)
                         {
                             bFailed = true;
                         }
                     });
        for (uint32_t w = 0; w < nWork; ++w)
        {
            std::fill_n(paWork[w].anUniform, nWords, uint64_t(0));
            paWork[w].nLayersLeft.store(nLayers, std::memory_order_relaxed);
        }
        nWork = 0;
    };
    for (uint32_t i = 0; i < m_nBricks; ++i)
    {
        CBrick& oBrick = m_paBricks[i];
        if (!oBrick.m_paGrains)
        {
            CScopedReadLock oLock(oBrick.m_oLock);
            oBrick.m_bFresh = false;
            oBrick.m_nMemoryBytes = CBrick::nConstantBytes();
        }
        else if (!oBrick.m_bStatisticsValid)
        {
            paWork[nWork++].poBrick = &oBrick;
            if (nWork == nRunBricks)
                RunWork();
        }
        if (poProgress && (i % 16) == 0)
            poProgress->ActionProgress(m_nBricks > 1 ? float(i) / float(m_nBricks - 1) : 1.0f);
    }
    RunWork();

    m_oBoundingBox.SetEmpty();
    m_nMemoryBytes = nFieldBytes;
    // The box of the bricks that differ from the border value, in brick units: shrinking
    // to it keeps every voxel reading what it read before.
    TYIntegerBox<int> oKeep;
    const T tBorder = tBorderValue();
    uint32_t n = 0;
    for (uint32_t bz = 0; bz < m_nBricksZ; ++bz)
        for (uint32_t by = 0; by < m_nBricksY; ++by)
            for (uint32_t bx = 0; bx < m_nBricksX; ++bx, ++n)
            {
                const CBrick& oBrick = m_paBricks[n];
                const TY3IntVector<int> vecOrigin(m_oDataWindow.vecMin.x + int(256 * bx),
                                                  m_oDataWindow.vecMin.y + int(256 * by),
                                                  m_oDataWindow.vecMin.z + int(256 * bz));
                if (Grid::bBoxNonEmpty(oBrick.oOccupiedBox()))
                    Grid::IncludeBox(m_oBoundingBox, oBrick.oOccupiedBox(), vecOrigin);
                fnBrick(oBrick, vecOrigin);
                m_nMemoryBytes += oBrick.m_nMemoryBytes;
                if (oBrick.m_paGrains || oBrick.tConstant() != tBorder)
                    Grid::IncludeBox(oKeep, TYIntegerBox<int>({0, 0, 0}, {1, 1, 1}),
                                     TY3IntVector<int>(int(bx), int(by), int(bz)));
            }

    if (bFailed)
    {
        YSetError(QStringLiteral("Simplify: Out of memory"));
        return;
    }

    if (bShrink && Grid::bBoxNonEmpty(m_oDataWindow))
    {
        TYIntegerBox<int> oNew;
        if (Grid::bBoxNonEmpty(oKeep))
        {
            for (int i = 0; i < 3; ++i)
            {
                oNew.vecMin[i] = m_oDataWindow.vecMin[i] + 256 * oKeep.vecMin[i];
                oNew.vecMax[i] = m_oDataWindow.vecMin[i] + 256 * oKeep.vecMax[i];
            }
        }
        else
            oNew = TYIntegerBox<int>(m_oDataWindow.vecMin,
                                     m_oDataWindow.vecMin + TY3IntVector<int>(256, 256, 256));
        if (oNew != m_oDataWindow)
        {
            uint32_t anCounts[3] = {0, 0, 0};
            uint32_t nTotal = 0;
            bBrickCounts(oNew, anCounts, &nTotal);
            CBrick* paNew = paNewBrickArray(nTotal);
            if (!paNew)
            {
                YSetError(QStringLiteral("Simplify: Out of memory"));
                return;
            }
            ExchangeBricksInto(paNew, oNew, anCounts);
            delete[] m_paBricks;
            InstallWindow(oNew, paNew);
        }
    }
    // Compaction moves blocks under every brick's feet.
    CChangeOfAllBricks oChange(*this);
    m_poAllocator->bCompact();
}

PLEXA_GRID_TEMPLATE
PLEXA_GRID::CChangeOfAllBricks::CChangeOfAllBricks(const TSparseGrid& oGrid)
    : m_paBricks(oGrid.m_paBricks), m_nBricks(oGrid.m_nBricks)
{
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].m_oLock.BeginChange();
}

PLEXA_GRID_TEMPLATE void PLEXA_GRID::CChangeOfAllBricks::End()
{
    for (uint32_t i = 0; i < m_nBricks; ++i)
        m_paBricks[i].m_oLock.EndChange();
    m_nBricks = 0;
}

#undef PLEXA_GRID
#undef PLEXA_GRID_TEMPLATE

} // namespace Kv
