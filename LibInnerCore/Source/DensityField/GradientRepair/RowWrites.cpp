// The write-back of the kept writes into the copy.

#include "DensityField/GradientRepair/RowWrites.h"

#include "DensityField/FieldAccessors.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "SparseGrid/GridWalk.h"

#include <array>
#include <atomic>
#include <climits>
#include <new>
#include <type_traits>

namespace Kv::GradientRepair
{

bool CRowWrites::bWriteGrainRow(CDensityField& oCopy, const SGrainRows& o, uint32_t nItem) const
{
    return bWriteGrainRowAt(oCopy, o.w, o.gy(nItem), o.gz(nItem));
}

bool CRowWrites::bWriteInto(CDensityField& oCopy) const
{
    const SGrainRows o = oGrainRows(oCopy);
    std::atomic<bool> bFailed{false};
    YForEachItem(*YThreadPool::poGlobal(), o.nItems(),
                 [&](uint32_t nItem)
                 {
                     try
                     {
                         if (!bWriteGrainRow(oCopy, o, nItem))
                             bFailed = true;
                     }
                     catch (const std::bad_alloc&)
                     {
                         bFailed = true;
                     }
                 });
    return !bFailed;
}

bool CRowWrites::bWriteGrainRowAt(CDensityField& oCopy, const TY3IntVector<int>& w, int gy, int gz) const
{
    using CWrite = CDensityField::CWriteAccessor;
    CWrite oWriter(oCopy, CWrite::ELocks::eOpenBrickOnly);
    const int y0 = std::max(m_B.vecMin.y, w.y + gy * 16), y1 = std::min(m_B.vecMax.y, w.y + gy * 16 + 16);
    const int z0 = std::max(m_B.vecMin.z, w.z + gz * 16), z1 = std::min(m_B.vecMax.z, w.z + gz * 16 + 16);
    const TYIntegerBox<int> oRows({m_B.vecMin.x, y0, z0}, {m_B.vecMax.x, y1, z1});
    // The rows with writes and what of them is left: the bricks come in rising x, and of each
    // row's writes, per sweep, the grains before took the first ones in rising x, from the
    // front of the forward writes (x rising), from the back of the backward ones (x falling).
    // A row all of whose writes are done leaves the list.
    struct SRowLeft
    {
        const SWrite *pForward, *pForwardEnd, *pBackward, *pBackwardBegin;
        uint32_t nRowVoxel; // the row's first voxel in a grain
    };
    std::array<SRowLeft, 256> aoLeft;
    size_t nLeft = 0;
    for (int z = z0; z < z1; ++z)
        for (int y = y0; y < y1; ++y)
        {
            const std::span<const SWrite> aForward = aRowInBox(0, y, z), aBackward = aRowInBox(1, y, z);
            if (aForward.empty() && aBackward.empty())
                continue;
            // The row's voxels differ from its first one in x alone.
            aoLeft[nLeft++] = {aForward.data(), aForward.data() + aForward.size(),
                               aBackward.data() + aBackward.size(), aBackward.data(),
                               Grid::nVoxelNumber(0, uint32_t(y - w.y), uint32_t(z - w.z))};
        }
    if (nLeft == 0)
        return true;
    // The rows share their grains, which differ from the first one of a brick in x alone.
    const uint32_t nRowGrain = Grid::nGrainNumber(0, uint32_t(y0 - w.y), uint32_t(z0 - w.z));
    return GridWalk::bForEachBrick(
        oCopy, oRows, GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& oPlace)
        {
            // The rows left by the grain of the brick that holds their next write: each grain
            // is opened once for the writes of every row in it, and a row is looked at only
            // in the grains where it has writes.
            constexpr uint16_t nNone = 0xFFFF;
            std::array<uint16_t, 16> anFirst;
            anFirst.fill(nNone);
            std::array<uint16_t, 256> anNextInGrain;
            const int xBrick = w.x + int(256 * oPlace.vecCell.x);
            auto Place = [&](uint16_t i)
            {
                const SRowLeft& o = aoLeft[i];
                const int xForward = o.pForward != o.pForwardEnd ? o.pForward->x : INT_MAX;
                const int xBackward = o.pBackward != o.pBackwardBegin ? o.pBackward[-1].x : INT_MAX;
                const int x = std::min(xForward, xBackward);
                // (Taken in 64 bits: a row with no writes left has x at INT_MAX, and a brick
                // may start below 0.)
                if (int64_t(x) - xBrick >= 256)
                    return;
                const size_t g = size_t(std::max(0, x - xBrick) >> 4);
                anNextInGrain[i] = anFirst[g];
                anFirst[g] = i;
            };
            // The rows whose writes are all done leave the list.
            for (size_t i = 0; i < nLeft;)
                if (aoLeft[i].pForward == aoLeft[i].pForwardEnd &&
                    aoLeft[i].pBackward == aoLeft[i].pBackwardBegin)
                    aoLeft[i] = aoLeft[--nLeft];
                else
                    Place(uint16_t(i++));
            for (uint32_t g = 0; g < 16; ++g)
            {
                if (anFirst[g] == nNone)
                    continue;
                const int xGrainEnd = xBrick + int(16 * g) + 16;
                CWrite::COpenGrain oGrain = oWriter.oOpenGrain(oPlace.nBrick, nRowGrain | g);
                for (uint16_t i = anFirst[g]; i != nNone;)
                {
                    SRowLeft& o = aoLeft[i];
                    // The writes from p on in the grain, p moving up (or down, reading p[-1], for
                    // the backward ones); forward before backward.
                    auto bWriteBelow = [&](const SWrite*& p, const SWrite* pStop, auto kDown)
                    {
                        constexpr bool bDown = decltype(kDown)::value;
                        constexpr ptrdiff_t iAt = bDown ? -1 : 0, iStep = bDown ? -1 : 1;
                        for (; p != pStop && p[iAt].x < xGrainEnd; p += iStep)
                            if (!oGrain.bSetValue(o.nRowVoxel | (uint32_t(p[iAt].x - w.x) & 15), p[iAt].t))
                                return false;
                        return true;
                    };
                    if (!bWriteBelow(o.pForward, o.pForwardEnd, std::false_type()) ||
                        !bWriteBelow(o.pBackward, o.pBackwardBegin, std::true_type()))
                        return false;
                    const uint16_t iNext = anNextInGrain[i];
                    // Its next write lies in a later grain, or in a later brick.
                    Place(i);
                    i = iNext;
                }
            }
            return true;
        });
}

} // namespace Kv::GradientRepair
