#pragma once

// The walks over a grid's bricks and grains: every loop over bricks or grains goes through
// them, so that where a brick or grain lies, which of them a box meets, how the work goes to
// the pool, the shared failure flag and the wait for the tasks are written once.
//
//   GridWalk::bForEachBrick(oGrid, eRun, fnBrick)          every brick
//   GridWalk::bForEachBrick(oGrid, oBox, eRun, fnBrick)    the bricks a voxel box meets
//   GridWalk::bForEachGrain(oGrid, eRun, fnGrain, fnKeep)  every grain (a constant brick's
//                                                          4096 are its constant grain)
//
// fnBrick(const SBrick&) and fnGrain(const SGrain&, const CGrain&) answer true to go on and
// false for a failure (out of memory, say); they may also answer nothing. A failure, or
// std::bad_alloc out of a call, sets the walk's failure flag: no further call starts, and the
// walk answers false. ERun::eHere calls them on the calling thread in brick-number order
// (grains in grain-number order within a brick); ERun::ePool calls them from the pool's
// workers and the calling thread in any order, ERun::eWorkers from the workers alone (the
// calling thread queues and waits); either returns once every call is done, also when one
// threw. A grain walk on the pool gives every grain an item of its own when the grid has
// few bricks for the pool's threads, cuts every brick into runs of grains while the bricks
// alone would give few items per thread, and else gives every brick an item.
//
// The walks only say where: the calls read through the grid's const calls and its read
// accessor, and write through its write accessor (TWriteAccessor), which opens grains for
// writing and applies the write rule.

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Runtime/ActionProgress.h"
#include "SparseGrid/GridLayout.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

namespace Kv::GridWalk
{

// Where the walk stands: a brick, its coordinates in the grid and its first voxel.
struct SBrick
{
    uint32_t nBrick;
    TY3IntVector<unsigned int> vecCell;
    TY3IntVector<int> vecOrigin;
};

// A grain: its brick, its number and coordinates in the brick, and its first voxel.
struct SGrain
{
    uint32_t nBrick;
    uint32_t nGrain;
    TY3IntVector<unsigned int> vecBrick;
    TY3IntVector<unsigned int> vecCell;
    TY3IntVector<int> vecOrigin;

    // Its first voxel relative to its brick.
    TY3IntVector<int> vecOffset() const { return Grid::vecGrainOffset(nGrain); }
};

enum class ERun
{
    eHere,    // on the calling thread, in order
    ePool,    // on the pool's workers and the calling thread, in any order
    eWorkers, // on the pool's workers alone (work that uses a worker's own slot), in any order
};

// Every grain is walked.
struct SKeepAll
{
    template <class TGrain> bool operator()(const TGrain&) const { return true; }
};
// Grains (and bricks) that hold nothing but 0 are left out.
struct SKeepNonZero
{
    template <class TGrain> bool operator()(const TGrain& o) const
    {
        return o.bHasData() || !(o.tConstant() == typename TGrain::TValue{});
    }
};

// Whether a grain walk on the pool gives every grain an item of its own: the grid has too few
// bricks to keep two thirds of the pool's threads busy.
template <class TGrid> bool bGrainItems(const TGrid& oGrid)
{
    return oGrid.nBricks() <= (2 * YThreadPool::poGlobal()->nThreadCount()) / 3;
}

// The runs of consecutive grains a grain walk on the pool cuts each of nBricks bricks into:
// enough for 64 items per thread (an item that finds a slow thread or a late start then holds
// up little), one run a brick once the bricks are that many.
inline uint32_t nGrainRunsPerBrick(uint32_t nBricks)
{
    const uint64_t nWanted = 64 * (uint64_t(YThreadPool::poGlobal()->nThreadCount()) + 1);
    uint32_t nRuns = 1;
    while (nRuns < Grid::nBrickGrains && uint64_t(nBricks) * nRuns < nWanted)
        nRuns *= 2;
    return nRuns;
}

namespace Detail
{
// A call's answer as the walk reads it: false only for a failure.
template <class F, class... A> bool bCall(F& fn, A&&... aArgs)
{
    if constexpr (std::is_void_v<std::invoke_result_t<F&, A...>>)
    {
        fn(std::forward<A>(aArgs)...);
        return true;
    }
    else
        return bool(fn(std::forward<A>(aArgs)...));
}

template <class TGrid> SBrick oBrickPlace(const TGrid& oGrid, uint32_t n)
{
    const uint32_t nX = oGrid.nBricksX(), nY = oGrid.nBricksY();
    const TY3IntVector<unsigned int> vecCell(n % nX, (n / nX) % nY, n / (nX * nY));
    const TY3IntVector<int>& vecMin = oGrid.oDataWindow().vecMin;
    return SBrick{n, vecCell,
                  TY3IntVector<int>(vecMin.x + 256 * int(vecCell.x), vecMin.y + 256 * int(vecCell.y),
                                    vecMin.z + 256 * int(vecCell.z))};
}

inline SGrain oGrainPlace(const SBrick& oBrick, uint32_t g)
{
    const TY3IntVector<unsigned int> vecCell(g & 15, (g >> 4) & 15, g >> 8);
    return SGrain{oBrick.nBrick, g, oBrick.vecCell, vecCell,
                  oBrick.vecOrigin +
                      TY3IntVector<int>(16 * int(vecCell.x), 16 * int(vecCell.y), 16 * int(vecCell.z))};
}

// Runs fnItem(i) for i in [0, n) as the walk says, with the failure flag. The calling thread
// reports progress for every nEvery-th item it runs.
template <class F>
bool bRunItems(ERun eRun, uint32_t nItems, F&& fnItem, IYActionProgress* poProgress = nullptr,
               uint32_t nEvery = 1)
{
    std::atomic<bool> bFailed{false};
    const std::thread::id oCaller = std::this_thread::get_id();
    auto fnGuarded = [&](uint32_t i)
    {
        if (bFailed.load(std::memory_order_relaxed))
            return;
        if (poProgress && i % nEvery == 0 && std::this_thread::get_id() == oCaller)
            poProgress->ActionProgress(nItems > 1 ? float(i) / float(nItems - 1) : 1.0f);
        try
        {
            if (!fnItem(i))
                bFailed.store(true, std::memory_order_relaxed);
        }
        catch (const std::bad_alloc&)
        {
            bFailed.store(true, std::memory_order_relaxed);
        }
    };
    if (eRun == ERun::eHere)
    {
        for (uint32_t i = 0; i < nItems && !bFailed.load(std::memory_order_relaxed); ++i)
            fnGuarded(i);
    }
    else if (eRun == ERun::ePool)
        YForEachItem(*YThreadPool::poGlobal(), nItems, fnGuarded);
    else
    {
        // Queued tasks refer to this frame: whatever leaves the loop waits for them first.
        YThreadPool* poPool = YThreadPool::poGlobal();
        struct SWaitOnExit
        {
            YThreadPool* poPool;
            ~SWaitOnExit() { poPool->WaitForWork(false); }
        } oWait{poPool};
        for (uint32_t i = 0; i < nItems && !bFailed.load(std::memory_order_relaxed); ++i)
            poPool->AddSynchronousWork([&fnGuarded, i] { fnGuarded(i); });
    }
    return !bFailed.load();
}
} // namespace Detail

// Every brick of the grid; progress (optional) follows the bricks.
template <class TGrid, class FBrick>
bool bForEachBrick(const TGrid& oGrid, ERun eRun, FBrick&& fnBrick, IYActionProgress* poProgress = nullptr)
{
    return Detail::bRunItems(
        eRun, oGrid.nBricks(),
        [&](uint32_t n) { return Detail::bCall(fnBrick, Detail::oBrickPlace(oGrid, n)); }, poProgress);
}

// The bricks of the grid that a voxel box meets (half-open), in brick-number order.
template <class TGrid, class FBrick>
bool bForEachBrick(const TGrid& oGrid, const TYIntegerBox<int>& oBox, ERun eRun, FBrick&& fnBrick,
                   IYActionProgress* poProgress = nullptr)
{
    const TYIntegerBox<int> oWindow = oGrid.oDataWindow();
    int64_t anLo[3], anHi[3];
    for (int a = 0; a < 3; ++a)
    {
        const int64_t nLo = std::max<int64_t>(oBox.vecMin[a], oWindow.vecMin[a]);
        const int64_t nHi = std::min<int64_t>(oBox.vecMax[a], oWindow.vecMax[a]);
        if (nHi <= nLo)
            return true;
        anLo[a] = (nLo - oWindow.vecMin[a]) >> 8;
        anHi[a] = (nHi - oWindow.vecMin[a] + 255) >> 8;
    }
    std::vector<uint32_t> anBricks;
    anBricks.reserve(size_t((anHi[0] - anLo[0]) * (anHi[1] - anLo[1]) * (anHi[2] - anLo[2])));
    for (int64_t bz = anLo[2]; bz < anHi[2]; ++bz)
        for (int64_t by = anLo[1]; by < anHi[1]; ++by)
            for (int64_t bx = anLo[0]; bx < anHi[0]; ++bx)
                anBricks.push_back(oGrid.nBrickNumber(uint32_t(bx), uint32_t(by), uint32_t(bz)));
    return Detail::bRunItems(
        eRun, uint32_t(anBricks.size()),
        [&](uint32_t i) { return Detail::bCall(fnBrick, Detail::oBrickPlace(oGrid, anBricks[i])); },
        poProgress);
}

// Every brick of the grid, in nRuns runs of neighbouring bricks in brick-number order (the
// last run takes what is left), a run an item: fnBrick(const SBrick&, run) for each brick of
// a run in order, then fnRunEnd(run). For work that batches bricks, with state per run.
template <class TGrid, class FBrick, class FRunEnd>
bool bForEachBrickInRuns(const TGrid& oGrid, uint32_t nRuns, ERun eRun, FBrick&& fnBrick, FRunEnd&& fnRunEnd)
{
    const uint32_t nBricks = oGrid.nBricks();
    nRuns = std::max(1u, std::min(nRuns, nBricks));
    const uint32_t nPerRun = nBricks / nRuns;
    return Detail::bRunItems(eRun, nBricks ? nRuns : 0,
                             [&](uint32_t r)
                             {
                                 const uint32_t nFirst = r * nPerRun;
                                 const uint32_t nEnd = r + 1 == nRuns ? nBricks : nFirst + nPerRun;
                                 for (uint32_t n = nFirst; n < nEnd; ++n)
                                     if (!Detail::bCall(fnBrick, Detail::oBrickPlace(oGrid, n), r))
                                         return false;
                                 return Detail::bCall(fnRunEnd, r);
                             });
}

// Every grain of the grid that fnKeep keeps (a constant brick stands for 4096 copies of its
// constant grain; fnKeep sees that grain once for the whole brick).
template <class TGrid, class FGrain, class FKeep = SKeepAll>
bool bForEachGrain(const TGrid& oGrid, ERun eRun, FGrain&& fnGrain, FKeep fnKeep = {},
                   IYActionProgress* poProgress = nullptr)
{
    std::vector<uint32_t> anBricks;
    for (uint32_t n = 0; n < oGrid.nBricks(); ++n)
    {
        const auto& oBrick = oGrid.oBrick(n);
        if (oBrick.bHasGrains() || fnKeep(oBrick.oGrain(0)))
            anBricks.push_back(n);
    }
    auto fnOne = [&](const SBrick& oPlace, uint32_t g)
    {
        const auto& oGrain = oGrid.oBrick(oPlace.nBrick).oGrain(g);
        return !fnKeep(oGrain) || Detail::bCall(fnGrain, Detail::oGrainPlace(oPlace, g), oGrain);
    };
    if (eRun == ERun::ePool && bGrainItems(oGrid))
        return Detail::bRunItems(
            eRun, uint32_t(anBricks.size()) * Grid::nBrickGrains,
            [&](uint32_t i) {
                return fnOne(Detail::oBrickPlace(oGrid, anBricks[i / Grid::nBrickGrains]),
                             i % Grid::nBrickGrains);
            },
            poProgress, Grid::nBrickGrains);
    const uint32_t nRuns = eRun == ERun::ePool ? nGrainRunsPerBrick(uint32_t(anBricks.size())) : 1;
    if (nRuns > 1)
    {
        const uint32_t nRunGrains = Grid::nBrickGrains / nRuns;
        return Detail::bRunItems(
            eRun, uint32_t(anBricks.size()) * nRuns,
            [&](uint32_t i)
            {
                const SBrick oPlace = Detail::oBrickPlace(oGrid, anBricks[i / nRuns]);
                const uint32_t nFirst = (i % nRuns) * nRunGrains;
                for (uint32_t g = nFirst; g < nFirst + nRunGrains; ++g)
                    if (!fnOne(oPlace, g))
                        return false;
                return true;
            },
            poProgress, nRuns);
    }
    return Detail::bRunItems(
        eRun, uint32_t(anBricks.size()),
        [&](uint32_t i)
        {
            const SBrick oPlace = Detail::oBrickPlace(oGrid, anBricks[i]);
            for (uint32_t g = 0; g < Grid::nBrickGrains; ++g)
                if (!fnOne(oPlace, g))
                    return false;
            return true;
        },
        poProgress);
}

} // namespace Kv::GridWalk
