#pragma once

// Which voxels of a field the gradient repair may change, grain by grain.

#include "DensityField/DensityField.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Kv::GradientRepair
{

// Which voxels of a field the repair may change. A voxel whose three neighbours behind it in a
// sweep hold its own density is left as it is, so in a constant grain only the voxels on a face
// toward a neighbour of another value may change (a grain with a block, another constant, or the
// border outside the bricks), and only in the sweep that has that face behind it. Each grain
// keeps whether it holds a block and which of its faces meet another value, worked out a row of
// grains at a time by the task that searches its rows.
class CActiveGrains
{
public:
    explicit CActiveGrains(const CDensityField& oField);
    // Works out the flags of the row of grains (gy, gz) (counted from the window's corner), for
    // the rows of voxels in it to have their runs; nothing outside the bricks. Rows of grains
    // apart may be flagged at once.
    void FlagRowOfGrains(int gy, int gz);
    // What the runs of a row depend on: its row of grains (SIZE_MAX outside the bricks) and the
    // flags that give a grain's whole row, which tell whether the row lies on a grain face
    // behind the sweep. Rows of one row of grains off its faces have the same runs.
    struct SRowKey
    {
        size_t nRow = SIZE_MAX;
        uint8_t nWhole = 0;
        bool operator==(const SRowKey&) const = default;
    };
    SRowKey oRowKey(int y, int z, int iDir) const
    {
        const int64_t ry = int64_t(y) - m_vecMin.y, rz = int64_t(z) - m_vecMin.z;
        // Rows outside the bricks read the border alone.
        if (ry < 0 || rz < 0 || ry >= int64_t(m_nY) * 16 || rz >= int64_t(m_nZ) * 16)
            return {};
        const bool bForward = iDir > 0;
        const int iFace = bForward ? 0 : 15;
        return {size_t(rz >> 4) * size_t(m_nY) + size_t(ry >> 4),
                uint8_t(((ry & 15) == iFace ? (bForward ? nLowY : nHighY) : 0) |
                        ((rz & 15) == iFace ? (bForward ? nLowZ : nHighZ) : 0) | nBlock)};
    }

    // The runs [x0, x1) of the rows of key o within [xLo, xHi) whose voxels the sweep in the
    // direction iDir may change: whole grains with a block; of a constant grain its whole row
    // when the row lies on a face behind the sweep that meets another value, else its first
    // voxel in the sweep's order when its face behind in x does.
    void Runs(const SRowKey& o, int xLo, int xHi, int iDir, std::vector<std::pair<int, int>>& aRuns) const;

private:
    static constexpr uint8_t nLowX = 1, nHighX = 2, nLowY = 4, nHighY = 8, nLowZ = 16, nHighZ = 32,
                             nBlock = 64;

    size_t nIndex(int x, int y, int z) const
    {
        return (size_t(z) * size_t(m_nY) + size_t(y)) * size_t(m_nX) + size_t(x);
    }

    TY3IntVector<int> m_vecMin;
    int m_nX, m_nY, m_nZ; // grains along each axis
    // Each grain's constant, or -1 where it holds a block; the border's constant.
    std::vector<int32_t> m_aiState;
    int32_t m_iBorder = 0;
    std::vector<uint8_t> m_anFlags;
    // The grains with flags per row of grains (y, z), x rising: m_anFlaggedCount[z * m_nY + y]
    // of them from m_anFlagged[(z * m_nY + y) * m_nX] on.
    std::vector<int> m_anFlagged;
    std::vector<int> m_anFlaggedCount;
};

} // namespace Kv::GradientRepair
