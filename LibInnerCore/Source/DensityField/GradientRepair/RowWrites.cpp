// The write-back of the kept writes into the copy.

#include "DensityField/GradientRepair/RowWrites.h"

#include "DensityField/FieldAccessors.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "SparseGrid/GridWalk.h"

#include <array>
#include <atomic>
#include <new>
#include <type_traits>

namespace Kv::GradientRepair
{

bool CRowWrites::bWriteInto(CDensityField& oCopy) const
{
    if (m_nY == 0 || m_nZ == 0)
        return true;
    const TY3IntVector<int> w = oCopy.oDataWindow().vecMin;
    const int gy0 = (m_B.vecMin.y - w.y) >> 4, gy1 = ((m_B.vecMax.y - 1 - w.y) >> 4) + 1;
    const int gz0 = (m_B.vecMin.z - w.z) >> 4, gz1 = ((m_B.vecMax.z - 1 - w.z) >> 4) + 1;
    const int nGY = gy1 - gy0;
    std::atomic<bool> bFailed{false};
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(nGY * (gz1 - gz0)),
                 [&](uint32_t nItem)
                 {
                     try
                     {
                         if (!bWriteGrainRow(oCopy, w, gy0 + int(nItem) % nGY, gz0 + int(nItem) / nGY))
                             bFailed = true;
                     }
                     catch (const std::bad_alloc&)
                     {
                         bFailed = true;
                     }
                 });
    return !bFailed;
}

bool CRowWrites::bWriteGrainRow(CDensityField& oCopy, const TY3IntVector<int>& w, int gy, int gz) const
{
    using CWrite = CDensityField::CWriteAccessor;
    CWrite oWriter(oCopy, CWrite::ELocks::eOpenBrickOnly);
    CWrite::COpenGrain oGrain;
    uint32_t nOpen = UINT32_MAX;
    const int y0 = std::max(m_B.vecMin.y, w.y + gy * 16), y1 = std::min(m_B.vecMax.y, w.y + gy * 16 + 16);
    const int z0 = std::max(m_B.vecMin.z, w.z + gz * 16), z1 = std::min(m_B.vecMax.z, w.z + gz * 16 + 16);
    const TYIntegerBox<int> oRows({m_B.vecMin.x, y0, z0}, {m_B.vecMax.x, y1, z1});
    // The rows with writes and what of them is left: the bricks come in rising x, and of each
    // row's writes, per sweep, the bricks before took the first ones in rising x, from the
    // front of the forward writes (x rising), from the back of the backward ones (x falling).
    // A row all of whose writes are done leaves the list.
    struct SRowLeft
    {
        const SWrite *pForward, *pForwardEnd, *pBackward, *pBackwardBegin;
        uint32_t nRowGrain, nRowVoxel; // the row's first grain in a brick and its first voxel in it
    };
    std::array<SRowLeft, 256> aoLeft;
    size_t nLeft = 0;
    for (int z = z0; z < z1; ++z)
        for (int y = y0; y < y1; ++y)
        {
            const std::span<const SWrite> aForward = aRowInBox(0, y, z), aBackward = aRowInBox(1, y, z);
            if (aForward.empty() && aBackward.empty())
                continue;
            // The row's grains and voxels differ from its first ones in x alone.
            aoLeft[nLeft++] = {aForward.data(),
                               aForward.data() + aForward.size(),
                               aBackward.data() + aBackward.size(),
                               aBackward.data(),
                               Grid::nGrainNumber(0, uint32_t(y - w.y), uint32_t(z - w.z)),
                               Grid::nVoxelNumber(0, uint32_t(y - w.y), uint32_t(z - w.z))};
        }
    if (nLeft == 0)
        return true;
    return GridWalk::bForEachBrick(
        oCopy, oRows, GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& oPlace)
        {
            const int xHi = w.x + int(256 * oPlace.vecCell.x) + 256;
            for (size_t i = 0; i < nLeft;)
            {
                SRowLeft& o = aoLeft[i];
                const uint32_t nRowGrain = oPlace.nBrick << 12 | o.nRowGrain;
                // The writes from p on below xHi, p moving up (or down, reading p[-1], for the
                // backward ones), a grain at a time: its grain opened once for all it takes.
                auto bWriteBelow = [&](const SWrite*& p, const SWrite* pStop, auto kDown)
                {
                    constexpr bool bDown = decltype(kDown)::value;
                    constexpr ptrdiff_t iAt = bDown ? -1 : 0, iStep = bDown ? -1 : 1;
                    while (p != pStop && p[iAt].x < xHi)
                    {
                        const uint32_t rx = uint32_t(p[iAt].x - w.x);
                        if ((nRowGrain | ((rx >> 4) & 15)) != nOpen)
                        {
                            nOpen = nRowGrain | ((rx >> 4) & 15);
                            oGrain = oWriter.oOpenGrain(oPlace.nBrick, nOpen & 4095);
                        }
                        // A brick's grains end at or before xHi.
                        const int xGrainEnd = p[iAt].x - int(rx & 15) + 16;
                        do
                        {
                            if (!oGrain.bSetValue(o.nRowVoxel | (uint32_t(p[iAt].x - w.x) & 15), p[iAt].t))
                                return false;
                            p += iStep;
                        } while (p != pStop && p[iAt].x < xGrainEnd);
                    }
                    return true;
                };
                if (!bWriteBelow(o.pForward, o.pForwardEnd, std::false_type()) ||
                    !bWriteBelow(o.pBackward, o.pBackwardBegin, std::true_type()))
                    return false;
                if (o.pForward == o.pForwardEnd && o.pBackward == o.pBackwardBegin)
                    o = aoLeft[--nLeft];
                else
                    ++i;
            }
            return true;
        });
}

} // namespace Kv::GradientRepair
