#pragma once

// The order in which a sweep's blocks of rows run on the pool: a wavefront over a grid of
// blocks, each after the one before it in y and the one before it in z and after the first
// tasks it waits for, and side tasks that wait for some of the blocks and fill the time the
// wavefront leaves threads idle.

#include "Concurrency/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Kv::GradientRepair
{

// One run's record, shared by its threads: what each block and side task still waits for,
// the ready blocks and side tasks, and what a thread takes next. A ready block comes before
// anything else, the one nearest the start first, then the first tasks in their order; a side
// task goes only to a thread that finds neither, and while blocks are left to at most half of
// the threads: the wavefront must find threads free when its blocks become ready, and side
// tasks slow the blocks beside them (both wait on memory).
class CWavefront
{
public:
    enum class ETake
    {
        eNothing,
        eBlock,
        eFirst,
        eSide,
        eDone
    };
    struct STake
    {
        ETake e;
        uint32_t n;
    };

    CWavefront(int nY, int nZ, uint32_t nFirst, uint32_t nSides, int nThreads);

    int nBlocks() const { return m_nBlocks; }

    // The blocks' waits for first tasks, listed in two rounds over the blocks: counted, then
    // placed once PlaceFirstWaits has made room; then the side tasks' waits for blocks.
    void CountFirstWait(int i, uint32_t k);
    void PlaceFirstWaits();
    void PlaceFirstWait(int i, uint32_t k);
    void CountSideWait(uint32_t k);
    // Once the waits are listed: what is ready before anything ran.
    void Start();

    // What the calling thread does next; eDone once every block is done and nothing is left
    // that this thread may take.
    STake oTake();
    // First task k ran: the blocks it held back may become ready.
    void FirstDone(uint32_t k);
    // A side task ran.
    void SideDone();
    // Block i ran: the blocks after it lose a wait. The one that became ready first is
    // returned for this thread to run next (it has its rows at hand), or -1.
    int iReleaseAfter(int i);
    // Block i let go of side task k.
    void SideWaitedFor(uint32_t k);
    // Block i is done, after its successors and side tasks were let go.
    void BlockDone();
    // A thread found nothing to take: ready blocks come within a block's time, so a short
    // spin, then a yield.
    static void Idle(int& nSpins);

private:
    void MakeReady(int i);
    void BlockWaitedFor(int i);
    bool bBlockFirst(int i, int j) const { return i / m_nY + i % m_nY > j / m_nY + j % m_nY; }
    STake oTakeReadyBlock();
    STake oTakeSide(bool bBlocksDone);

    int m_nY, m_nZ, m_nBlocks;
    uint32_t m_nFirst;
    int m_nMostInSides;
    // What each block waits for (the blocks before it and a few first tasks), and the blocks
    // each first task lets go, from m_anWaitingOn[m_anWaitingStart[k]] on.
    std::vector<std::atomic<uint8_t>> m_anWaiting;
    std::vector<uint32_t> m_anWaitingStart, m_anWaitingOn, m_anPlaced;
    // A side task waits for at most a few blocks.
    std::vector<std::atomic<uint8_t>> m_anSideWaiting;
    // The ready blocks, a heap with the smallest A + C on top, and the ready side tasks, both
    // under one lock; their counts are read without it. The first tasks go in turn.
    std::mutex m_oReadyLock;
    std::vector<int> m_aiReady;
    std::vector<uint32_t> m_anSidesReady;
    std::atomic<int> m_nReady{0}, m_nSidesReady{0}, m_nDone{0}, m_nInSides{0};
    std::atomic<uint32_t> m_nNextFirst{0};
};

// Runs fnBlock(A, C) for every block of an nY x nZ grid once blocks (A - 1, C) and (A, C - 1)
// are done and every task k < nFirst for which fnFirstOf(i, fnWaited) calls fnWaited(k), with
// i = C * nY + A, ran fnFirst(k); and fnSide(k) for every side task k < nSides once every block
// i for which fnSidesOf(i, fnWaiter) calls fnWaiter(k) is done. Returns when all are done, in
// the order CWavefront gives. On a pool worker everything runs on the calling thread.
template <class FFirst, class FFirstOf, class FBlock, class FSidesOf, class FSide>
void RunWavefront(int nY, int nZ, uint32_t nFirst, FFirst&& fnFirst, FFirstOf&& fnFirstOf, FBlock&& fnBlock,
                  uint32_t nSides, FSidesOf&& fnSidesOf, FSide&& fnSide)
{
    if (nY * nZ == 0)
    {
        for (uint32_t k = 0; k < nFirst; ++k)
            fnFirst(k);
        for (uint32_t k = 0; k < nSides; ++k)
            fnSide(k);
        return;
    }
    YThreadPool* poPool = YThreadPool::poGlobal();
    const int nTasks = YThreadPool::bOnWorker() ? 1 : std::min<int>(nY * nZ, int(poPool->nThreadCount()));
    CWavefront o(nY, nZ, nFirst, nSides, nTasks);
    for (int i = 0; i < o.nBlocks(); ++i)
        fnFirstOf(i, [&](uint32_t k) { o.CountFirstWait(i, k); });
    o.PlaceFirstWaits();
    for (int i = 0; i < o.nBlocks(); ++i)
        fnFirstOf(i, [&](uint32_t k) { o.PlaceFirstWait(i, k); });
    for (int i = 0; i < o.nBlocks(); ++i)
        fnSidesOf(i, [&](uint32_t k) { o.CountSideWait(k); });
    o.Start();
    auto fnWork = [&]
    {
        for (int i = -1, nSpins = 0;;)
        {
            if (i < 0)
            {
                const CWavefront::STake t = o.oTake();
                if (t.e == CWavefront::ETake::eDone)
                    break;
                if (t.e == CWavefront::ETake::eFirst)
                {
                    fnFirst(t.n);
                    o.FirstDone(t.n);
                    continue;
                }
                if (t.e == CWavefront::ETake::eSide)
                {
                    fnSide(t.n);
                    o.SideDone();
                    continue;
                }
                if (t.e == CWavefront::ETake::eNothing)
                {
                    CWavefront::Idle(nSpins);
                    continue;
                }
                i = int(t.n);
            }
            fnBlock(i % nY, i / nY);
            const int iNext = o.iReleaseAfter(i);
            fnSidesOf(i, [&](uint32_t k) { o.SideWaitedFor(k); });
            o.BlockDone();
            i = iNext;
        }
    };
    for (int k = 1; k < nTasks; ++k)
        poPool->AddWork(fnWork);
    fnWork();
    poPool->WaitForWork(false);
}

} // namespace Kv::GradientRepair
