#pragma once

// The order in which a sweep's blocks of rows run on the pool: a wavefront over a grid of
// blocks, each after the one before it in y and the one before it in z and after the first
// tasks it waits for, and side tasks that wait for some of the blocks and fill the time the
// wavefront leaves threads idle.

#include "Concurrency/Spin.h"
#include "Concurrency/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Kv::GradientRepair
{

// Runs fnBlock(A, C) for every block of an nY x nZ grid once blocks (A - 1, C) and (A, C - 1)
// are done and every task k < nFirst for which fnFirstOf(i, fnWaited) calls fnWaited(k), with
// i = C * nY + A, ran fnFirst(k); and fnSide(k) for every side task k < nSides once every block
// i for which fnSidesOf(i, fnWaiter) calls fnWaiter(k) is done. Returns when all are done. A
// ready block runs before anything else, the one nearest the start first, then the first tasks
// in their order; a side task runs only on a thread that finds neither, and while blocks are
// left on at most half of the threads: the wavefront must find threads free when its blocks
// become ready, and side tasks slow the blocks beside them (both wait on memory). On a pool
// worker everything runs on the calling thread.
template <class FFirst, class FFirstOf, class FBlock, class FSidesOf, class FSide>
void RunWavefront(int nY, int nZ, uint32_t nFirst, FFirst&& fnFirst, FFirstOf&& fnFirstOf, FBlock&& fnBlock,
                  uint32_t nSides, FSidesOf&& fnSidesOf, FSide&& fnSide)
{
    const int nBlocks = nY * nZ;
    if (nBlocks == 0)
    {
        for (uint32_t k = 0; k < nFirst; ++k)
            fnFirst(k);
        for (uint32_t k = 0; k < nSides; ++k)
            fnSide(k);
        return;
    }
    // What each block waits for (a few first tasks at most), and the blocks each first task
    // lets go, from anWaitingOn[anWaitingStart[k]] on.
    std::vector<std::atomic<uint8_t>> anWaiting(static_cast<size_t>(nBlocks));
    std::vector<uint32_t> anWaitingStart(size_t(nFirst) + 1, 0), anWaitingOn;
    for (int i = 0; i < nBlocks; ++i)
    {
        uint8_t n = uint8_t((i % nY > 0) + (i / nY > 0));
        fnFirstOf(i,
                  [&](uint32_t k)
                  {
                      ++n;
                      ++anWaitingStart[k + 1];
                  });
        anWaiting[size_t(i)].store(n, std::memory_order_relaxed);
    }
    for (uint32_t k = 0; k < nFirst; ++k)
        anWaitingStart[k + 1] += anWaitingStart[k];
    anWaitingOn.resize(anWaitingStart.back());
    {
        std::vector<uint32_t> anFilled(anWaitingStart.begin(), anWaitingStart.end() - 1);
        for (int i = 0; i < nBlocks; ++i)
            fnFirstOf(i, [&](uint32_t k) { anWaitingOn[anFilled[k]++] = uint32_t(i); });
    }
    // A side task waits for at most a few blocks.
    std::vector<std::atomic<uint8_t>> anSideWaiting(nSides);
    for (int i = 0; i < nBlocks; ++i)
        fnSidesOf(i, [&](uint32_t k) { anSideWaiting[k].fetch_add(1, std::memory_order_relaxed); });
    // The ready blocks, a heap with the smallest A + C on top, and the ready side tasks, both
    // under one lock; their counts are read without it. The first tasks go in turn.
    std::mutex oReadyLock;
    auto fnLater = [nY](int a, int b) { return a / nY + a % nY > b / nY + b % nY; };
    std::vector<int> aiReady;
    for (int i = 0; i < nBlocks; ++i)
        if (anWaiting[size_t(i)].load(std::memory_order_relaxed) == 0)
            aiReady.push_back(i);
    std::make_heap(aiReady.begin(), aiReady.end(), fnLater);
    std::vector<uint32_t> anSidesReady;
    for (uint32_t k = 0; k < nSides; ++k)
        if (anSideWaiting[k].load(std::memory_order_relaxed) == 0)
            anSidesReady.push_back(k);
    std::atomic<int> nReady{int(aiReady.size())}, nSidesReady{int(anSidesReady.size())}, nDone{0},
        nInSides{0};
    std::atomic<uint32_t> nNextFirst{0};
    YThreadPool* poPool = YThreadPool::poGlobal();
    const int nTasks = YThreadPool::bOnWorker() ? 1 : std::min<int>(nBlocks, int(poPool->nThreadCount()));
    const int nMostInSides = nTasks / 2;
    auto fnMakeReady = [&](int i)
    {
        std::lock_guard oGuard(oReadyLock);
        aiReady.push_back(i);
        std::push_heap(aiReady.begin(), aiReady.end(), fnLater);
        nReady.fetch_add(1, std::memory_order_relaxed);
    };
    auto fnBlockWaitedFor = [&](int i)
    {
        if (anWaiting[size_t(i)].fetch_sub(1) == 1)
            fnMakeReady(i);
    };
    auto fnSideReady = [&](uint32_t k)
    {
        if (anSideWaiting[k].fetch_sub(1) != 1)
            return;
        std::lock_guard oGuard(oReadyLock);
        anSidesReady.push_back(k);
        nSidesReady.fetch_add(1, std::memory_order_relaxed);
    };
    // What a thread takes next: a block, a first task or a side task, or nothing.
    enum class ETake
    {
        eNothing,
        eBlock,
        eFirst,
        eSide
    };
    struct STake
    {
        ETake e;
        uint32_t n;
    };
    auto oTake = [&](bool bBlocksDone) -> STake
    {
        if (nReady.load(std::memory_order_relaxed) > 0)
        {
            std::lock_guard oGuard(oReadyLock);
            if (!aiReady.empty())
            {
                std::pop_heap(aiReady.begin(), aiReady.end(), fnLater);
                const int i = aiReady.back();
                aiReady.pop_back();
                nReady.fetch_sub(1, std::memory_order_relaxed);
                return {ETake::eBlock, uint32_t(i)};
            }
        }
        if (nNextFirst.load(std::memory_order_relaxed) < nFirst)
            if (const uint32_t k = nNextFirst.fetch_add(1, std::memory_order_relaxed); k < nFirst)
                return {ETake::eFirst, k};
        if (nSidesReady.load(std::memory_order_relaxed) == 0)
            return {ETake::eNothing, 0};
        std::lock_guard oGuard(oReadyLock);
        if (!anSidesReady.empty() && (bBlocksDone || nInSides.load(std::memory_order_relaxed) < nMostInSides))
        {
            nInSides.fetch_add(1, std::memory_order_relaxed);
            const uint32_t k = anSidesReady.back();
            anSidesReady.pop_back();
            nSidesReady.fetch_sub(1, std::memory_order_relaxed);
            return {ETake::eSide, k};
        }
        return {ETake::eNothing, 0};
    };
    auto fnWork = [&]
    {
        for (int i = -1, nSpins = 0;;)
        {
            if (i < 0)
            {
                // Once every block is done, what is left are the first tasks no block waits for
                // and the side tasks already queued.
                const bool bBlocksDone = nDone.load(std::memory_order_acquire) == nBlocks;
                const STake o = oTake(bBlocksDone);
                if (o.e == ETake::eFirst)
                {
                    fnFirst(o.n);
                    for (uint32_t j = anWaitingStart[o.n]; j < anWaitingStart[o.n + 1]; ++j)
                        fnBlockWaitedFor(int(anWaitingOn[j]));
                    continue;
                }
                if (o.e == ETake::eSide)
                {
                    fnSide(o.n);
                    nInSides.fetch_sub(1, std::memory_order_relaxed);
                    continue;
                }
                if (o.e == ETake::eNothing)
                {
                    if (bBlocksDone)
                        break;
                    // Ready blocks come within a block's time: a short spin, then a yield.
                    if (++nSpins < 64)
                        YSpin::Pause();
                    else
                    {
                        nSpins = 0;
                        std::this_thread::yield();
                    }
                    continue;
                }
                i = int(o.n);
            }
            const int A = i % nY, C = i / nY;
            fnBlock(A, C);
            // A block made ready runs next on the same thread, which has its rows at hand.
            int iNext = -1;
            if (A + 1 < nY && anWaiting[size_t(i + 1)].fetch_sub(1) == 1)
                iNext = i + 1;
            if (C + 1 < nZ && anWaiting[size_t(i + nY)].fetch_sub(1) == 1)
            {
                if (iNext < 0)
                    iNext = i + nY;
                else
                    fnMakeReady(i + nY);
            }
            fnSidesOf(i, fnSideReady);
            nDone.fetch_add(1, std::memory_order_release);
            i = iNext;
        }
    };
    for (int k = 1; k < nTasks; ++k)
        poPool->AddWork(fnWork);
    fnWork();
    poPool->WaitForWork(false);
}

} // namespace Kv::GradientRepair
