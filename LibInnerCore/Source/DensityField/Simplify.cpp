#include "Concurrency/BrickLock.h"
#include "DensityField/DensityField.h"

#include "Concurrency/ForEachItem.h"
#include "FieldKernels.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

namespace Kv
{

namespace
{
std::atomic<CDensityField::FAllocationGate> s_pfnBrickArrayGate{nullptr};

template <typename T, typename U>
void IncludeBox(TYIntegerBox<T>& oInto, const TYIntegerBox<U>& oBox, const TY3IntVector<int>& vecOffset)
{
    for (int i = 0; i < 3; ++i)
    {
        oInto.vecMin[i] = T(std::min<int64_t>(oInto.vecMin[i], int64_t(vecOffset[i]) + oBox.vecMin[i]));
        oInto.vecMax[i] = T(std::max<int64_t>(oInto.vecMax[i], int64_t(vecOffset[i]) + oBox.vecMax[i]));
    }
}

template <typename T> bool bBoxNonEmpty(const TYIntegerBox<T>& oBox)
{
    return oBox.vecMax.x > oBox.vecMin.x && oBox.vecMax.y > oBox.vecMin.y && oBox.vecMax.z > oBox.vecMin.z;
}
} // namespace

CDensityField::FAllocationGate CDensityField::pfnSetBrickArrayGate(FAllocationGate pfnGate)
{
    return s_pfnBrickArrayGate.exchange(pfnGate);
}

bool CDensityField::CGrain::bAnalyze(const CGrain* poNext)
{
    if (!m_pData)
    {
        m_bFresh = false;
        return false;
    }
    if (bStatisticsValid())
        return false;
    m_bStatisticsValid = true;
    FieldKernels::SGrainSummary oSummary;
    FieldKernels::AnalyzeGrain(pData(), poNext ? poNext->m_pData : nullptr, &oSummary);
    if (!oSummary.bNonUniform)
        return true;
    m_tConstant = static_cast<TDensity>(oSummary.nSum >> 12);
    m_iInsideCount = int32_t(oSummary.nInside);
    if (oSummary.nSum != 0)
        m_oOccupiedBox = TYIntegerBox<unsigned char>(
            {uint8_t(oSummary.anOccupiedMin[0]), uint8_t(oSummary.anOccupiedMin[1]),
             uint8_t(oSummary.anOccupiedMin[2])},
            {uint8_t(oSummary.anOccupiedMax[0] + 1), uint8_t(oSummary.anOccupiedMax[1] + 1),
             uint8_t(oSummary.anOccupiedMax[2] + 1)});
    else
        m_oOccupiedBox.SetEmpty();
    if (oSummary.nInside != 0)
        m_oInsideBox = TYIntegerBox<unsigned char>(
            {uint8_t(oSummary.anInsideMin[0]), uint8_t(oSummary.anInsideMin[1]),
             uint8_t(oSummary.anInsideMin[2])},
            {uint8_t(oSummary.anInsideMax[0] + 1), uint8_t(oSummary.anInsideMax[1] + 1),
             uint8_t(oSummary.anInsideMax[2] + 1)});
    else
        m_oInsideBox.SetEmpty();
    return false;
}

namespace
{

constexpr uint32_t nUniformWords = CDensityField::nBrickGrains / 64;

// Grains per analysis item: a slab of four grain rows, a quarter of a layer of a brick's
// grains, so that slabs where a surface lies flat do not leave the other threads waiting.
constexpr uint32_t nGrainsPerTask = 64;
} // namespace

void CDensityField::CGrain::Simplify(CBrick& oBrick, const CGrain* poNext)
{
    if (!bAnalyze(poNext))
        return;
    CScopedWriteLock oLock(oBrick.oLock());
    SetToConstantValue(pData()[0]);
}

void CDensityField::CBrick::AnalyzeGrains(uint32_t nFirst, uint32_t nEnd, uint64_t* anUniform)
{
    CScopedReadLock oLock(m_oLock);
    // The grain read ahead is the next one of this range only: grains beyond it may be
    // another thread's, taking or giving back their blocks meanwhile.
    for (uint32_t g = nFirst; g < nEnd; ++g)
        if (m_paGrains[g].bAnalyze(g + 1 < nEnd ? &m_paGrains[g + 1] : nullptr))
            anUniform[g >> 6] |= uint64_t(1) << (g & 63);
}

void CDensityField::CBrick::FinishSimplify(const uint64_t* anUniform)
{
    CScopedReadLock oLock(m_oLock);
    bool bAnyUniform = false;
    for (uint32_t w = 0; w < nUniformWords; ++w)
        bAnyUniform = bAnyUniform || anUniform[w] != 0;
    if (bAnyUniform)
    {
        // The upgrade to the write lock is allowed for the thread that holds the read lock.
        CScopedWriteLock oWrite(m_oLock);
        // The blocks go back a word of grains at a time, one hold of the allocator's lock
        // each; the grains then take their values as constants.
        for (uint32_t w = 0; w < nUniformWords; ++w)
        {
            SGrainBlock* apoBlocks[64];
            CGrain* apoGrains[64];
            TDensity atValues[64];
            uint32_t n = 0;
            for (uint64_t nBits = anUniform[w]; nBits != 0; nBits &= nBits - 1, ++n)
            {
                CGrain& oGrain = m_paGrains[64 * w + uint32_t(__builtin_ctzll(nBits))];
                apoBlocks[n] = apoGrains[n] = &oGrain;
                atValues[n] = oGrain.pData()[0];
            }
            if (n == 0)
                continue;
            m_poAllocator->FreeEach(apoBlocks, n);
            for (uint32_t i = 0; i < n; ++i)
                apoGrains[i]->SetToConstantValue(atValues[i]);
        }
    }

    uint64_t nMemory = sizeof(CBrick) + uint64_t(nBrickGrains) * sizeof(CGrain);
    m_bStatisticsValid = true;
    m_iInsideCount = 0;
    m_oOccupiedBox.SetEmpty();
    m_oInsideBox.SetEmpty();
    bool bUniform = true;
    uint64_t nSum = 0;
    for (uint32_t g = 0; g < nBrickGrains; ++g)
    {
        CGrain& oGrain = m_paGrains[g];
        if (oGrain.m_pData)
        {
            nMemory += 8192;
            bUniform = false;
        }
        else
        {
            oGrain.m_bFresh = false;
            if (g > 0 && oGrain.tConstant() != m_paGrains[0].tConstant())
                bUniform = false;
        }
        nSum += oGrain.tConstant();
        const TY3IntVector<int> vecOffset(int(16 * (g & 15)), int(16 * ((g >> 4) & 15)), int(16 * (g >> 8)));
        if (bBoxNonEmpty(oGrain.oOccupiedBox()))
            IncludeBox(m_oOccupiedBox, oGrain.oOccupiedBox(), vecOffset);
        if (bBoxNonEmpty(oGrain.oInsideBox()))
            IncludeBox(m_oInsideBox, oGrain.oInsideBox(), vecOffset);
        m_iInsideCount += oGrain.iInsideCount();
    }
    if (!bUniform)
    {
        m_oConstantGrain.m_tConstant = static_cast<TDensity>(nSum >> 12);
        m_nMemoryBytes = nMemory;
        return;
    }
    SetToConstantValue(m_paGrains[0].tConstant());
    m_nMemoryBytes = sizeof(CBrick);
}

void CDensityField::CBrick::Simplify()
{
    CScopedReadLock oLock(m_oLock);
    if (!m_paGrains)
    {
        m_bFresh = false;
        m_nMemoryBytes = sizeof(CBrick);
        return;
    }
    if (m_bStatisticsValid)
        return;
    uint64_t anUniform[nUniformWords] = {};
    AnalyzeGrains(0, nBrickGrains, anUniform);
    FinishSimplify(anUniform);
}

void CDensityField::Simplify(IYActionProgress* poProgress, bool bShrink)
{
    // Bricks with stale statistics are analysed a slab of grains per item of a parallel
    // loop; the last item of a brick to finish collapses its uniform grains and sums the
    // brick. Slabs whose grains are all current cost only a look at their flags. The
    // bricks go to the loop in runs, so that progress follows the work and a large field
    // never holds more than a run's bookkeeping.
    struct SBrickWork
    {
        CBrick* poBrick = nullptr;
        uint64_t anUniform[nUniformWords] = {};
        std::atomic<uint32_t> nLayersLeft{nBrickGrains / nGrainsPerTask};
    };
    constexpr uint32_t nLayers = nBrickGrains / nGrainsPerTask;
    constexpr uint32_t nRunBricks = 64;
    std::unique_ptr<SBrickWork[]> paWork(new SBrickWork[std::min(m_nBricks, nRunBricks)]);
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
            std::fill_n(paWork[w].anUniform, nUniformWords, uint64_t(0));
            paWork[w].nLayersLeft.store(nLayers, std::memory_order_relaxed);
        }
        nWork = 0;
    };
    for (uint32_t i = 0; i < m_nBricks; ++i)
    {
        CBrick& oBrick = m_paBricks[i];
        if (!oBrick.paGrains())
        {
            CScopedReadLock oLock(oBrick.m_oLock);
            oBrick.m_bFresh = false;
            oBrick.m_nMemoryBytes = sizeof(CBrick);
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
    m_oIsoBoundingBox.SetEmpty();
    m_nAboveHalfDensityVoxels = 0;
    m_nMemoryBytes = sizeof(CDensityField);
    // The box of the bricks that differ from the border value, in brick units: shrinking
    // to it keeps every voxel reading what it read before.
    TYIntegerBox<int> oKeep;
    const TDensity tBorder = tBorderValue();
    uint32_t n = 0;
    for (uint32_t bz = 0; bz < m_nBricksZ; ++bz)
        for (uint32_t by = 0; by < m_nBricksY; ++by)
            for (uint32_t bx = 0; bx < m_nBricksX; ++bx, ++n)
            {
                const CBrick& oBrick = m_paBricks[n];
                const TY3IntVector<int> vecOrigin(m_oDataWindow.vecMin.x + int(256 * bx),
                                                  m_oDataWindow.vecMin.y + int(256 * by),
                                                  m_oDataWindow.vecMin.z + int(256 * bz));
                if (bBoxNonEmpty(oBrick.oOccupiedBox()))
                    IncludeBox(m_oBoundingBox, oBrick.oOccupiedBox(), vecOrigin);
                if (bBoxNonEmpty(oBrick.oInsideBox()))
                    IncludeBox(m_oIsoBoundingBox, oBrick.oInsideBox(), vecOrigin);
                m_nAboveHalfDensityVoxels += uint64_t(oBrick.iInsideCount());
                m_nMemoryBytes += oBrick.m_nMemoryBytes;
                if (oBrick.paGrains() || oBrick.tConstant() != tBorder)
                    IncludeBox(oKeep, TYIntegerBox<int>({0, 0, 0}, {1, 1, 1}),
                               TY3IntVector<int>(int(bx), int(by), int(bz)));
            }

    if (bFailed)
    {
        YSetError("Simplify: Out of memory");
        return;
    }

    const bool bOldEmpty = !bBoxNonEmpty(m_oDataWindow);
    if (bShrink && !bOldEmpty)
    {
        TYIntegerBox<int> oNew;
        if (bBoxNonEmpty(oKeep))
        {
            for (int i = 0; i < 3; ++i)
            {
                oNew.vecMin[i] = m_oDataWindow.vecMin[i] + 256 * oKeep.vecMin[i];
                oNew.vecMax[i] = m_oDataWindow.vecMin[i] + 256 * oKeep.vecMax[i];
            }
        }
        else
        {
            oNew = TYIntegerBox<int>(m_oDataWindow.vecMin,
                                     m_oDataWindow.vecMin + TY3IntVector<int>(256, 256, 256));
        }
        if (oNew != m_oDataWindow)
        {
            const uint32_t nX = uint32_t((int64_t(oNew.vecMax.x) - oNew.vecMin.x) >> 8);
            const uint32_t nY = uint32_t((int64_t(oNew.vecMax.y) - oNew.vecMin.y) >> 8);
            const uint32_t nZ = uint32_t((int64_t(oNew.vecMax.z) - oNew.vecMin.z) >> 8);
            FAllocationGate pfnGate = s_pfnBrickArrayGate.load();
            CBrick* paNew = (pfnGate && !pfnGate()) ? nullptr : new (std::nothrow) CBrick[nX * nY * nZ];
            if (!paNew)
            {
                YSetError("Simplify: Out of memory");
                return;
            }
            const uint32_t anCounts[3] = {nX, nY, nZ};
            ExchangeBricksInto(paNew, oNew, anCounts);
            delete[] m_paBricks;
            InstallWindow(oNew, paNew);
        }
    }
    // Compaction moves blocks under every brick's feet.
    CChangeOfAllBricks oChange(*this);
    m_poAllocator->bCompact();
}

} // namespace Kv
