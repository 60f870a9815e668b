/*
 * Reduces a density field to one state per grain and derives from it the stretches of x that a
 * repair sweep has to look at. The constructor fills the states of the whole grid, FlagRowOfGrains
 * compares each grain of a row with its six face neighbours, and Runs turns the stored flags into
 * intervals clipped to the caller's range. Runs does no flagging itself, so a row of grains must
 * be flagged before its runs are asked for.
 */
#include "DensityField/GradientRepair/ActiveGrains.h"

#include "Concurrency/ThreadPool.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>

namespace Kv::GradientRepair
{

CActiveGrains::CActiveGrains(const CDensityField& oField)
    : m_vecMin(oField.oDataWindow().vecMin), m_nX(int(oField.nBricksX()) * 16),
      m_nY(int(oField.nBricksY()) * 16), m_nZ(int(oField.nBricksZ()) * 16)
{
    constexpr int32_t iBlock = -1;
    m_aiState.resize(size_t(m_nX) * size_t(m_nY) * size_t(m_nZ));
    GridWalk::bForEachGrain(oField, GridWalk::ERun::ePool,
                            [&](const GridWalk::SGrain& o, const CDensityField::CGrain& oGrain)
                            {
                                const int x = int(o.vecBrick.x * 16 + o.vecCell.x);
                                const int y = int(o.vecBrick.y * 16 + o.vecCell.y);
                                const int z = int(o.vecBrick.z * 16 + o.vecCell.z);
                                // Each grain has its own element, so the pool's threads write here
                                // without a lock.
                                m_aiState[nIndex(x, y, z)] =
                                    oGrain.bHasData() ? iBlock : int32_t(oGrain.tConstant());
                            });
    m_iBorder = int32_t(oField.tBorderValue());
    m_anFlags.assign(m_aiState.size(), 0);
    m_anFlagged.resize(m_aiState.size());
    m_anFlaggedCount.assign(size_t(m_nY) * size_t(m_nZ), 0);
}

void CActiveGrains::FlagRowOfGrains(int gy, int gz)
{
    if (gy < 0 || gz < 0 || gy >= m_nY || gz >= m_nZ)
        return;
    constexpr int32_t iBlock = -1;
    auto iState = [&](int x, int y, int z)
    {
        // Past the bricks the border's constant stands in, so an outer grain equal to it gets no
        // flag on that side.
        if (x < 0 || y < 0 || z < 0 || x >= m_nX || y >= m_nY || z >= m_nZ)
            return m_iBorder;
        return m_aiState[nIndex(x, y, z)];
    };
    const size_t nRow = size_t(gz) * size_t(m_nY) + size_t(gy);
    int* const pFlagged = m_anFlagged.data() + nRow * size_t(m_nX);
    int nFlagged = 0;
    for (int x = 0; x < m_nX; ++x)
    {
        const int32_t t = iState(x, gy, gz);
        // A grain of constant 0 with a block at x + 1 and zeros on its other sides gets nHighX
        // alone. A block needs no face bits, as its whole row is taken anyway.
        const uint8_t f =
            t == iBlock
                ? nBlock
                : uint8_t((iState(x - 1, gy, gz) != t) * nLowX | (iState(x + 1, gy, gz) != t) * nHighX |
                          (iState(x, gy - 1, gz) != t) * nLowY | (iState(x, gy + 1, gz) != t) * nHighY |
                          (iState(x, gy, gz - 1) != t) * nLowZ | (iState(x, gy, gz + 1) != t) * nHighZ);
        m_anFlags[nRow * size_t(m_nX) + size_t(x)] = f;
        // Rows of voxels step only over the grains with flags, most of a row having none.
        if (f)
            pFlagged[nFlagged++] = x;
    }
    m_anFlaggedCount[nRow] = nFlagged;
}

void CActiveGrains::Runs(const SRowKey& o, int xLo, int xHi, int iDir,
                         std::vector<std::pair<int, int>>& aRuns) const
{
    aRuns.clear();
    if (o.nRow == SIZE_MAX || xHi <= xLo)
        return;
    const size_t nRow = o.nRow;
    const uint8_t* pRow = m_anFlags.data() + nRow * size_t(m_nX);
    // Rounds outward to whole grains: with the window's corner at 0, [5, 33) gives gLo 0 and gHi
    // 3.
    const int gLo = int(std::max<int64_t>(0, (int64_t(xLo) - m_vecMin.x) >> 4));
    const int gHi = int(std::min<int64_t>(m_nX, ((int64_t(xHi) - m_vecMin.x) + 15) >> 4));
    const int* pFlagged = m_anFlagged.data() + nRow * size_t(m_nX);
    const int* pFlaggedEnd = pFlagged + m_anFlaggedCount[nRow];
    const bool bForward = iDir > 0;
    const int iFace = bForward ? 0 : 15;
    const uint8_t nWhole = o.nWhole;
    const uint8_t nFaceX = bForward ? nLowX : nHighX;
    for (; pFlagged != pFlaggedEnd && *pFlagged < gHi; ++pFlagged)
    {
        const int g = *pFlagged;
        if (g < gLo)
            continue;
        const uint8_t f = pRow[g];
        int x0 = m_vecMin.x + g * 16, x1 = x0 + 16;
        if (!(f & nWhole))
        {
            if (!(f & nFaceX))
                continue;
            // For grain 2 from corner 0 this leaves [32, 33) forward and [47, 48) backward.
            x0 += iFace, x1 = x0 + 1;
        }
        x0 = std::max(x0, xLo), x1 = std::min(x1, xHi);
        if (x0 >= x1)
            continue;
        // Grains come in rising x, so only the last run can touch: [16, 32) and [32, 48) become
        // [16, 48).
        if (!aRuns.empty() && aRuns.back().second == x0)
            aRuns.back().second = x1;
        else
            aRuns.emplace_back(x0, x1);
    }
}

} // namespace Kv::GradientRepair
