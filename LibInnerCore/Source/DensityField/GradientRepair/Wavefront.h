#pragma once

// The order in which a sweep's blocks of rows run on the pool: a wavefront over a grid of
// blocks, each after the one before it in y and the one before it in z, and side tasks that
// wait for some of the blocks and fill the time the wavefront leaves threads idle.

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
// are done, and fnSide(k) for every side task k < nSides once every block i = C * nY + A for
// which fnSidesOf(i, fnWaiter) calls fnWaiter(k) is done; returns when all are done. The ready
// block nearest the start runs first; a side task runs only on a thread that finds no block
// ready, and while blocks are left on at most half of the threads: the wavefront must find
// threads free when its blocks become ready, and side tasks slow the blocks beside them (both
// wait on memory). On a pool worker everything runs on the calling thread, blocks first.
template <class FBlock, class FSidesOf, class FSide>
void RunWavefront(int nY, int nZ, FBlock&& fnBlock, uint32_t nSides, FSidesOf&& fnSidesOf, FSide&& fnSide)
{
    const int nBlocks = nY * nZ;
    if (nBlocks == 0)
    {
        for (uint32_t k = 0; k < nSides; ++k)
            fnSide(k);
        return;
    }
    std::vector<std::atomic<uint8_t>> anWaiting(static_cast<size_t>(nBlocks));
    for (int C = 0; C < nZ; ++C)
        for (int A = 0; A < nY; ++A)
            anWaiting[size_t(C * nY + A)].store(uint8_t((A > 0) + (C > 0)), std::memory_order_relaxed);
    // A side task waits for at most a few blocks.
    std::vector<std::atomic<uint8_t>> anSideWaiting(nSides);
    for (int i = 0; i < nBlocks; ++i)
        fnSidesOf(i, [&](uint32_t k) { anSideWaiting[k].fetch_add(1, std::memory_order_relaxed); });
    // The ready blocks, a heap with the smallest A + C on top, and the ready side tasks, both
    // under one lock; their counts are read without it.
    std::mutex oReadyLock;
    std::vector<int> aiReady{0};
    std::vector<uint32_t> anSidesReady;
    for (uint32_t k = 0; k < nSides; ++k)
        if (anSideWaiting[k].load(std::memory_order_relaxed) == 0)
            anSidesReady.push_back(k);
    std::atomic<int> nReady{1}, nSidesReady{int(anSidesReady.size())}, nDone{0}, nInSides{0};
    YThreadPool* poPool = YThreadPool::poGlobal();
    const int nTasks = YThreadPool::bOnWorker() ? 1 : std::min<int>(nBlocks, int(poPool->nThreadCount()));
    const int nMostInSides = nTasks / 2;
    auto fnLater = [nY](int a, int b) { return a / nY + a % nY > b / nY + b % nY; };
    auto fnMakeReady = [&](int i)
    {
        std::lock_guard oGuard(oReadyLock);
        aiReady.push_back(i);
        std::push_heap(aiReady.begin(), aiReady.end(), fnLater);
        nReady.fetch_add(1, std::memory_order_relaxed);
    };
    auto fnSideReady = [&](uint32_t k)
    {
        if (anSideWaiting[k].fetch_sub(1) != 1)
            return;
        std::lock_guard oGuard(oReadyLock);
        anSidesReady.push_back(k);
        nSidesReady.fetch_add(1, std::memory_order_relaxed);
    };
    // The next block from the heap, else a side task k as -2 - k, else -1.
    auto iTake = [&](bool bBlocksDone)
    {
        if (nReady.load(std::memory_order_relaxed) == 0 && nSidesReady.load(std::memory_order_relaxed) == 0)
            return -1;
        std::lock_guard oGuard(oReadyLock);
        if (!aiReady.empty())
        {
            std::pop_heap(aiReady.begin(), aiReady.end(), fnLater);
            const int i = aiReady.back();
            aiReady.pop_back();
            nReady.fetch_sub(1, std::memory_order_relaxed);
            return i;
        }
        if (!anSidesReady.empty() && (bBlocksDone || nInSides.load(std::memory_order_relaxed) < nMostInSides))
        {
            nInSides.fetch_add(1, std::memory_order_relaxed);
            const uint32_t k = anSidesReady.back();
            anSidesReady.pop_back();
            nSidesReady.fetch_sub(1, std::memory_order_relaxed);
            return -2 - int(k);
        }
        return -1;
    };
    auto fnWork = [&]
    {
        for (int i = -1, nSpins = 0;;)
        {
            if (i < 0)
            {
                // Once every block is done, the side tasks left are all queued.
                const bool bBlocksDone = nDone.load(std::memory_order_acquire) == nBlocks;
                i = iTake(bBlocksDone);
                if (i <= -2)
                {
                    fnSide(uint32_t(-2 - i));
                    nInSides.fetch_sub(1, std::memory_order_relaxed);
                    i = -1;
                    continue;
                }
                if (i < 0)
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
