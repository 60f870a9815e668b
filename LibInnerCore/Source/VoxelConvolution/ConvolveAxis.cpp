// One job of an axis pass: the lines along the axis through one brick column, 16 lines at a
// time (a bundle), each bundle gathered into tiles of 16 positions x 16 lines, filtered and
// written back into the accumulation field.
#include "VoxelConvolution/ConvolutionBase.h"

#include "Concurrency/ThreadPool.h"
#include "Simd/BlockKernels.h"
#include "VoxelConvolution/LineFilters.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Kv
{

namespace
{

constexpr uint32_t nTileValues = 256;

uint32_t nWidened(TDensity t)
{
    return (uint32_t(t) << 16) | ((t & 1) ? 0xFFFFu : 0u);
}

// Which cross axis the 16 lines of a bundle run across, and which one its rows do.
int iLineAxis(EYAxis eAxis)
{
    return eAxis == eYAxisX ? 1 : 0;
}
int iRowAxis(EYAxis eAxis)
{
    return eAxis == eYAxisZ ? 1 : 2;
}

} // namespace

void CConvolutionBase::ConvolveAxis(EYAxis eAxis, const TYIntegerBox<int>& oColumn)
{
    const unsigned nWorker = YThreadPool::iCurrentThreadIndex();
    uint32_t* pA = nullptr;
    SLineItem* paItems = nullptr;
    // A thread beyond the slots (the pool grew meanwhile) works in buffers of its own.
    std::vector<uint32_t> anOwnBuffer;
    std::vector<SLineItem> aoOwnItems;
    const size_t nBufferValues = (size_t(2) * 16 * m_nLineLength * sizeof(uint32_t) + 63) / 64 * 16;
    if (nWorker < m_nWorkerSlots)
    {
        pA = m_pLineBuffers + nBufferValues * nWorker;
        paItems = m_pLineItems + size_t(m_nLineLength) * nWorker;
    }
    else
    {
        try
        {
            anOwnBuffer.resize(nBufferValues + 16);
            aoOwnItems.resize(m_nLineLength);
        }
        catch (const std::bad_alloc&)
        {
            m_bAccumulationFailed.store(true);
            return;
        }
        pA = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(anOwnBuffer.data()) + 63) &
                                         ~uintptr_t(63));
        paItems = aoOwnItems.data();
    }
    uint32_t* pB = pA + size_t(16) * m_nLineLength;

    const int a = int(eAxis), la = iLineAxis(eAxis), ra = iRowAxis(eAxis);
    const CDensityField& oSource = *m_poSource;
    TAccumulator& oAcc = *m_poAccumulator;
    const TYIntegerBox<int> oWindow = oSource.oDataWindow();
    const uint32_t G = uint32_t(oWindow.vecMax[a] - oWindow.vecMin[a]) / 16;
    // Brick coordinates of the column across the axis.
    TY3IntVector<unsigned int> vecBrick;
    vecBrick[la] = unsigned((oColumn.vecMin[la] - oWindow.vecMin[la]) / 256);
    vecBrick[ra] = unsigned((oColumn.vecMin[ra] - oWindow.vecMin[ra]) / 256);

    // The column's bricks are this job's alone: its grains are written without the bricks'
    // locks, each brick opened once.
    TAccumulator::CWriteAccessor oAccWrite(oAcc, TAccumulator::CWriteAccessor::ELocks::eOpenBrickOnly);
    // The line items outlive the job (a worker's slot): their grains close with it.
    struct SCloseItems
    {
        SLineItem* paItems;
        uint32_t n;
        ~SCloseItems()
        {
            for (uint32_t j = 0; j < n; ++j)
                paItems[j].oAccumulated.Close();
        }
    } oClose{paItems, G};
    for (uint32_t gr = 0; gr < 16; ++gr)
        for (uint32_t gl = 0; gl < 16; ++gl)
        {
            // Gather the grains of the patch along the axis, opened for writing.
            for (uint32_t j = 0; j < G; ++j)
            {
                TY3IntVector<unsigned int> vecB = vecBrick, vecG;
                vecB[a] = j / 16;
                vecG[a] = j & 15;
                vecG[la] = gl;
                vecG[ra] = gr;
                const uint32_t nBrick = oAcc.nBrickNumber(vecB.x, vecB.y, vecB.z);
                const uint32_t nGrain = vecG.x | (vecG.y << 4) | (vecG.z << 8);
                SLineItem& o = paItems[j];
                o.oAccumulated = oAccWrite.oOpenGrain(nBrick, nGrain);
                if (!o.oAccumulated.bOpenBrick())
                {
                    m_bAccumulationFailed.store(true);
                    return;
                }
                // The X pass reads the densities; the others the accumulation itself.
                o.pData = eAxis == eYAxisX ? static_cast<const void*>(&oSource.oBrick(nBrick).oGrain(nGrain))
                                           : static_cast<const void*>(&o.oAccumulated.oGrain());
            }
            for (uint32_t r = 0; r < 16; ++r)
            {
                TY3IntVector<int> vecLine0;
                vecLine0[a] = oWindow.vecMin[a];
                vecLine0[la] = oColumn.vecMin[la] + int(16 * gl);
                vecLine0[ra] = oColumn.vecMin[ra] + int(16 * gr + r);
                ConvolveBundle(eAxis, vecLine0, paItems, pA, pB, r);
                if (m_bAccumulationFailed.load(std::memory_order_relaxed))
                    return;
            }
        }
}

void CConvolutionBase::ConvolveBundle(EYAxis eAxis, const TY3IntVector<int>& vecLine0, SLineItem* paItems,
                                      uint32_t* pA, uint32_t* pB, uint32_t nRow)
{
    (void)vecLine0;
    const TYIntegerBox<int> oWindow = m_poSource->oDataWindow();
    const int a = int(eAxis);
    const uint32_t G = uint32_t(oWindow.vecMax[a] - oWindow.vecMin[a]) / 16;
    alignas(64) uint32_t anWide[nTileValues];

    // Load tiles 1..G; tile 0 and G + 1 stand for the grains before and after the window.
    uint32_t f = 0, l = 0;
    for (uint32_t j = 1; j <= G; ++j)
    {
        uint32_t* pTile = pA + size_t(j) * nTileValues;
        bool bEmpty = true;
        if (eAxis == eYAxisX)
        {
            const auto* poGrain = static_cast<const CDensityField::CGrain*>(paItems[j - 1].pData);
            if (poGrain->bHasData())
            {
                const TDensity* pPlane = poGrain->pData() + 256 * nRow;
                if (YSimd::bAnyNonZero512(pPlane))
                {
                    YSimd::WidenTileU16ToU32(anWide, pPlane);
                    YSimd::TransposeTileU32(pTile, anWide);
                    bEmpty = false;
                }
            }
            else if (poGrain->tConstant() != 0)
            {
                YSimd::FillU32x256(pTile, nWidened(poGrain->tConstant()));
                bEmpty = false;
            }
        }
        else
        {
            const auto* poGrain = static_cast<const TAccumulator::CGrain*>(paItems[j - 1].pData);
            if (poGrain->bHasData())
            {
                if (eAxis == eYAxisY)
                    std::memcpy(pTile, poGrain->pData() + 256 * nRow, nTileValues * sizeof(uint32_t));
                else
                    YSimd::CopyTileInU32Strided(pTile, poGrain->pData() + 16 * nRow, 256);
                bEmpty = !YSimd::bAnyNonZero1K(pTile);
            }
            else if (poGrain->tConstant() != 0)
            {
                YSimd::FillU32x256(pTile, poGrain->tConstant());
                bEmpty = false;
            }
        }
        paItems[j - 1].bEmpty = bEmpty;
        if (!bEmpty)
        {
            if (f == 0)
                f = j;
            l = j;
        }
    }

    // The filtered range [lo, nLast] in tiles; nothing to filter leaves it empty.
    uint32_t lo = 1, nLast = 0;
    if (f != 0)
    {
        uint32_t nSumWidths = 0;
        for (const int32_t w : m_aBoxWidths)
            nSumWidths += uint32_t(w);
        const uint32_t H = (nSumWidths + 15) / 16;
        for (uint32_t j = (f > H ? f - H : 0); j < f; ++j)
            std::memset(pA + size_t(j) * nTileValues, 0, nTileValues * sizeof(uint32_t));
        for (uint32_t j = l + 1; j <= std::min(G + 1, l + H); ++j)
            std::memset(pA + size_t(j) * nTileValues, 0, nTileValues * sizeof(uint32_t));
        for (uint32_t j = f + 1; j < l; ++j)
            if (paItems[j - 1].bEmpty)
                std::memset(pA + size_t(j) * nTileValues, 0, nTileValues * sizeof(uint32_t));

        const bool bKernel = !m_aKernel.empty();
        const uint32_t nPasses = bKernel ? 1 : m_nPasses;
        uint32_t S = 0;
        for (uint32_t p = 0; p < nPasses; ++p)
        {
            const uint32_t w = uint32_t(m_aBoxWidths[p]);
            S += w;
            lo = uint32_t(std::max<int64_t>(0, int64_t(16) * f - S) / 16);
            const uint32_t hi = uint32_t(std::max<int64_t>(0, int64_t(16) * (G + 1 - l) - S) / 16);
            nLast = G + 1 - hi;
            const uint32_t nPositions = (nLast - lo + 1) * 16;
            uint32_t* pFrom = pA + size_t(lo) * nTileValues;
            uint32_t* pTo = pB + size_t(lo) * nTileValues;
            if (bKernel)
                ConvolveLine(pTo, pFrom, nPositions, m_aKernel.data(), uint32_t(m_aKernel.size()), 1);
            else
                BoxBlurLine(pTo, pFrom, nPositions, w);
            if (p == 0)
            {
                if (lo > 0)
                    std::memset(pB, 0, size_t(lo) * nTileValues * sizeof(uint32_t));
                if (nLast < G + 1)
                    std::memset(pB + size_t(nLast + 1) * nTileValues, 0,
                                size_t(G + 1 - nLast) * nTileValues * sizeof(uint32_t));
            }
            std::swap(pA, pB);
        }
    }

    // Write back grains 1..G; grains outside the range get 0.
    for (uint32_t j = 1; j <= G; ++j)
    {
        TAccumulator::CWriteAccessor::COpenGrain& oOpen = paItems[j - 1].oAccumulated;
        const uint32_t* pTile = pA + size_t(j) * nTileValues;
        const bool bInRange = j >= lo && j <= nLast;
        const bool bUniform = !bInRange || !YSimd::bAnyNotEqualFirstU32x256(pTile);
        const uint32_t nValue = bInRange ? pTile[0] : 0;
        if (bUniform && !oOpen.oGrain().bHasData() && oOpen.oGrain().tConstant() == nValue)
            continue;
        // A grain that gets its block keeps its former value on the planes of other rows.
        uint32_t* pData = oOpen.ptBlock();
        if (!pData)
        {
            m_bAccumulationFailed.store(true);
            return;
        }
        if (eAxis == eYAxisZ)
        {
            if (bUniform)
                for (uint32_t z = 0; z < 16; ++z)
                    std::fill_n(pData + 256 * z + 16 * nRow, 16, nValue);
            else
                YSimd::CopyTileOutU32Strided(pData + 16 * nRow, pTile, 256);
        }
        else
        {
            uint32_t* pPlane = pData + 256 * nRow;
            if (bUniform)
                YSimd::FillU32x256(pPlane, nValue);
            else if (eAxis == eYAxisX)
                YSimd::TransposeTileU32(pPlane, pTile);
            else
                std::memcpy(pPlane, pTile, nTileValues * sizeof(uint32_t));
        }
    }
}

} // namespace Kv
