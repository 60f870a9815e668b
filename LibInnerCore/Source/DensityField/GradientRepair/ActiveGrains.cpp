#include "DensityField/GradientRepair/ActiveGrains.h"

#include "Concurrency/ForEachItem.h"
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
    std::vector<int32_t> aiState(size_t(m_nX) * size_t(m_nY) * size_t(m_nZ));
    GridWalk::bForEachGrain(oField, GridWalk::ERun::ePool,
                            [&](const GridWalk::SGrain& o, const CDensityField::CGrain& oGrain)
                            {
                                const int x = int(o.vecBrick.x * 16 + o.vecCell.x);
                                const int y = int(o.vecBrick.y * 16 + o.vecCell.y);
                                const int z = int(o.vecBrick.z * 16 + o.vecCell.z);
                                aiState[nIndex(x, y, z)] =
                                    oGrain.bHasData() ? iBlock : int32_t(oGrain.tConstant());
                            });
    const int32_t iBorder = int32_t(oField.tBorderValue());
    auto iState = [&](int x, int y, int z)
    {
        if (x < 0 || y < 0 || z < 0 || x >= m_nX || y >= m_nY || z >= m_nZ)
            return iBorder;
        return aiState[nIndex(x, y, z)];
    };
    m_anFlags.assign(aiState.size(), 0);
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(m_nZ),
                 [&](uint32_t nZ)
                 {
                     const int z = int(nZ);
                     for (int y = 0; y < m_nY; ++y)
                         for (int x = 0; x < m_nX; ++x)
                         {
                             const int32_t t = iState(x, y, z);
                             m_anFlags[nIndex(x, y, z)] = t == iBlock
                                                              ? nBlock
                                                              : uint8_t((iState(x - 1, y, z) != t) * nLowX |
                                                                        (iState(x + 1, y, z) != t) * nHighX |
                                                                        (iState(x, y - 1, z) != t) * nLowY |
                                                                        (iState(x, y + 1, z) != t) * nHighY |
                                                                        (iState(x, y, z - 1) != t) * nLowZ |
                                                                        (iState(x, y, z + 1) != t) * nHighZ);
                         }
                 });
    // Rows of voxels step only over the grains with flags, most of a row having none.
    m_anFlagged.clear();
    m_anFlaggedStart.assign(size_t(m_nY) * size_t(m_nZ) + 1, 0);
    for (size_t k = 0; k + 1 < m_anFlaggedStart.size(); ++k)
    {
        m_anFlaggedStart[k] = m_anFlagged.size();
        for (int x = 0; x < m_nX; ++x)
            if (m_anFlags[k * size_t(m_nX) + size_t(x)])
                m_anFlagged.push_back(x);
    }
    m_anFlaggedStart.back() = m_anFlagged.size();
}

void CActiveGrains::Runs(const SRowKey& o, int xLo, int xHi, int iDir,
                         std::vector<std::pair<int, int>>& aRuns) const
{
    aRuns.clear();
    if (o.nRow == SIZE_MAX || xHi <= xLo)
        return;
    const size_t nRow = o.nRow;
    const uint8_t* pRow = m_anFlags.data() + nRow * size_t(m_nX);
    const int gLo = int(std::max<int64_t>(0, (int64_t(xLo) - m_vecMin.x) >> 4));
    const int gHi = int(std::min<int64_t>(m_nX, ((int64_t(xHi) - m_vecMin.x) + 15) >> 4));
    const int* pFlagged = m_anFlagged.data() + m_anFlaggedStart[nRow];
    const int* pFlaggedEnd = m_anFlagged.data() + m_anFlaggedStart[nRow + 1];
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
            x0 += iFace, x1 = x0 + 1;
        }
        x0 = std::max(x0, xLo), x1 = std::min(x1, xHi);
        if (x0 >= x1)
            continue;
        if (!aRuns.empty() && aRuns.back().second == x0)
            aRuns.back().second = x1;
        else
            aRuns.emplace_back(x0, x1);
    }
}

} // namespace Kv::GradientRepair
