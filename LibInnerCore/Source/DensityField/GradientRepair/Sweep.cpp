// The sweeps of the gradient repair: the values of the voxels the search found, blocks of rows
// in parallel as soon as the blocks before them are done.

#include "DensityField/GradientRepair/Sweep.h"

#include "DensityField/GradientRepair/RowWrites.h"
#include "DensityField/GradientRepair/SweepRows.h"
#include "DensityField/GradientRepair/WriteCursor.h"

#include "Concurrency/Spin.h"
#include "Concurrency/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <vector>

namespace Kv::GradientRepair
{

namespace
{
// One sweep: the values of the voxels the search found for it. A voxel's value is its step
// over the copy's value at the neighbour it was found with, so a row needs the rows before it
// in y and in z done; blocks of rows run as soon as theirs are.
class CSweep
{
public:
    CSweep(CRowWrites& oWrites, const TYIntegerBox<int>& B, int iDir, CDensityField* poCopy)
        : m_oWrites(oWrites), m_oRows(B, iDir), m_poCopy(poCopy)
    {
    }

    bool bRun()
    {
        if (m_oRows.bEmpty())
            return !m_poCopy || m_oWrites.bWriteInto(*m_poCopy);
        const int iDir = m_oRows.iDir;
        // Blocks of nBlock x nBlock rows run as one item, row after row in scan order. A block
        // needs the block before it in y and the one before it in z; it becomes ready when
        // both are done, and the ready block nearest the start runs first.
        constexpr int nBlock = 8;
        const int nBlocksY = (m_oRows.nY + nBlock - 1) / nBlock,
                  nBlocksZ = (m_oRows.nZ + nBlock - 1) / nBlock;
        const int nBlocks = nBlocksY * nBlocksZ;
        std::vector<std::atomic<uint8_t>> anWaiting(static_cast<size_t>(nBlocks));
        for (int C = 0; C < nBlocksZ; ++C)
            for (int A = 0; A < nBlocksY; ++A)
                anWaiting[size_t(C * nBlocksY + A)].store(uint8_t((A > 0) + (C > 0)),
                                                          std::memory_order_relaxed);
        std::atomic<int> nDone{0};
        // The ready blocks, a heap with the smallest A + C on top, and the rows of grains
        // ready for the write-back, both under one lock; their counts are read without it.
        std::mutex oReadyLock;
        std::vector<int> aiReady{0};
        std::vector<uint32_t> anWritesReady;
        std::atomic<int> nReady{1}, nWritesReady{0};
        auto fnLater = [nBlocksY](int a, int b)
        { return a / nBlocksY + a % nBlocksY > b / nBlocksY + b % nBlocksY; };
        auto fnMakeReady = [&](int i)
        {
            std::lock_guard oGuard(oReadyLock);
            aiReady.push_back(i);
            std::push_heap(aiReady.begin(), aiReady.end(), fnLater);
            nReady.fetch_add(1, std::memory_order_relaxed);
        };
        auto fnBlock = [&](int A, int C)
        {
            const int c0 = C * nBlock, c1 = std::min(m_oRows.nZ, c0 + nBlock);
            const int a0 = A * nBlock, a1 = std::min(m_oRows.nY, a0 + nBlock);
            for (int c = c0; c < c1; ++c)
                for (int a = a0; a < a1; ++a)
                {
                    // The next row's voxels load while this one is done.
                    if (a + 1 < m_oRows.nY)
                        m_oWrites.Prefetch(m_oRows.iSweep, m_oRows.iStartY + iDir * (a + 1),
                                           m_oRows.iStartZ + iDir * c);
                    if (iDir > 0)
                        Row<1>(m_oRows.iStartY + a, m_oRows.iStartZ + c);
                    else
                        Row<-1>(m_oRows.iStartY - a, m_oRows.iStartZ - c);
                }
        };
        // The write-back, when the sweep is the last: a row of grains goes into the copy once
        // every block that holds rows of it is done, by a thread that finds no block ready (the
        // wavefront leaves threads idle as it starts and ends).
        CRowWrites::SGrainRows oItems{};
        std::vector<std::atomic<uint8_t>> anItemWaiting;
        std::atomic<bool> bFailed{false};
        auto fnForItemsOfBlock = [&](int i, auto&& fnItem)
        {
            const int A = i % nBlocksY, C = i / nBlocksY;
            const int a0 = A * nBlock, a1 = std::min(m_oRows.nY, a0 + nBlock) - 1;
            const int c0 = C * nBlock, c1 = std::min(m_oRows.nZ, c0 + nBlock) - 1;
            const int y0 = m_oRows.iStartY + iDir * a0, y1 = m_oRows.iStartY + iDir * a1;
            const int z0 = m_oRows.iStartZ + iDir * c0, z1 = m_oRows.iStartZ + iDir * c1;
            const uint32_t k0 = oItems.nItem(std::min(y0, y1), std::min(z0, z1)),
                           k1 = oItems.nItem(std::max(y0, y1), std::max(z0, z1));
            const uint32_t nGY = uint32_t(oItems.nGY);
            for (uint32_t kz = k0 / nGY; kz <= k1 / nGY; ++kz)
                for (uint32_t ky = k0 % nGY; ky <= k1 % nGY; ++ky)
                    fnItem(kz * nGY + ky);
        };
        if (m_poCopy)
        {
            oItems = m_oWrites.oGrainRows(*m_poCopy);
            anItemWaiting = std::vector<std::atomic<uint8_t>>(oItems.nItems());
            for (int i = 0; i < nBlocks; ++i)
                fnForItemsOfBlock(i, [&](uint32_t k)
                                  { anItemWaiting[k].fetch_add(1, std::memory_order_relaxed); });
            for (uint32_t k = 0; k < oItems.nItems(); ++k)
                if (anItemWaiting[k].load(std::memory_order_relaxed) == 0)
                    anWritesReady.push_back(k);
            nWritesReady.store(int(anWritesReady.size()), std::memory_order_relaxed);
        }
        auto fnWrite = [&](uint32_t k)
        {
            try
            {
                if (!m_oWrites.bWriteGrainRow(*m_poCopy, oItems, k))
                    bFailed = true;
            }
            catch (const std::bad_alloc&)
            {
                bFailed = true;
            }
        };
        // Rows of grains in writing while blocks are left, and how many at most: the wavefront
        // must find threads free when its blocks become ready, and writes slow the blocks
        // beside them (both wait on memory).
        std::atomic<int> nWriters{0};
        int nMostWriters = 0;
        // The next block from the heap, else the next row of grains to write (as -2 - k), else -1.
        auto iTake = [&](bool bBlocksDone)
        {
            if (nReady.load(std::memory_order_relaxed) == 0 &&
                nWritesReady.load(std::memory_order_relaxed) == 0)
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
            if (!anWritesReady.empty() &&
                (bBlocksDone || nWriters.load(std::memory_order_relaxed) < nMostWriters))
            {
                nWriters.fetch_add(1, std::memory_order_relaxed);
                const uint32_t k = anWritesReady.back();
                anWritesReady.pop_back();
                nWritesReady.fetch_sub(1, std::memory_order_relaxed);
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
                    // Every block done: what is left are rows of grains already queued.
                    const bool bBlocksDone = nDone.load(std::memory_order_acquire) == nBlocks;
                    i = iTake(bBlocksDone);
                    if (i <= -2)
                    {
                        fnWrite(uint32_t(-2 - i));
                        nWriters.fetch_sub(1, std::memory_order_relaxed);
                        i = -1;
                        continue;
                    }
                    if (i < 0)
                    {
                        if (bBlocksDone)
                            break;
                        // Ready blocks come within a block's time; a short spin, then a yield.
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
                const int A = i % nBlocksY, C = i / nBlocksY;
                fnBlock(A, C);
                // A block made ready runs next on the same thread, which has its rows at hand.
                int iNext = -1;
                if (A + 1 < nBlocksY && anWaiting[size_t(i + 1)].fetch_sub(1) == 1)
                    iNext = i + 1;
                if (C + 1 < nBlocksZ && anWaiting[size_t(i + nBlocksY)].fetch_sub(1) == 1)
                {
                    if (iNext < 0)
                        iNext = i + nBlocksY;
                    else
                        fnMakeReady(i + nBlocksY);
                }
                if (m_poCopy)
                    fnForItemsOfBlock(i,
                                      [&](uint32_t k)
                                      {
                                          if (anItemWaiting[k].fetch_sub(1) == 1)
                                          {
                                              std::lock_guard oGuard(oReadyLock);
                                              anWritesReady.push_back(k);
                                              nWritesReady.fetch_add(1, std::memory_order_relaxed);
                                          }
                                      });
                nDone.fetch_add(1, std::memory_order_release);
                i = iNext;
            }
        };
        YThreadPool* poPool = YThreadPool::poGlobal();
        const int nTasks = YThreadPool::bOnWorker() ? 1 : std::min<int>(nBlocks, int(poPool->nThreadCount()));
        nMostWriters = nTasks / 2;
        for (int k = 1; k < nTasks; ++k)
            poPool->AddWork(fnWork);
        fnWork();
        poPool->WaitForWork(false);
        return !bFailed;
    }

private:
    // The values of the voxels the sweep in the direction iDir rescales in row (y, z).
    template <int iDir> void Row(int y, int z)
    {
        constexpr int iSweep = iDir > 0 ? 0 : 1;
        const double* pd = nullptr;
        const std::span<SWrite> at = m_oWrites.aRowToFill(iSweep, y, z, pd);
        if (at.empty())
            return;
        // The row's voxels go in the sweep's order, and so do the columns they look up: this
        // sweep's writes lie in that order, the earlier one's (x rising) against it. The sweep
        // visits no row on the box's face behind it, so the rows behind lie in the box.
        using CThis = TWriteCursor<iDir, true>;
        using CEarlier = TWriteCursor<iDir, (iDir > 0)>;
        CThis oYBack(m_oWrites.aRowInBox(iSweep, y - iDir, z)),
            oZBack(m_oWrites.aRowInBox(iSweep, y, z - iDir));
        // What the earlier sweep rescaled in the row and in the rows before it (the forward
        // sweep has none).
        CEarlier oEarlier, oYBackEarlier, oZBackEarlier;
        if constexpr (iSweep > 0)
        {
            oEarlier = CEarlier(m_oWrites.aRowInBox(0, y, z));
            oYBackEarlier = CEarlier(m_oWrites.aRowInBox(0, y - iDir, z));
            oZBackEarlier = CEarlier(m_oWrites.aRowInBox(0, y, z - iDir));
        }
        // The copy's value at x of a row behind: what this sweep rescaled there, else what the
        // earlier one did (this sweep has not reached this row yet), else the source's.
        auto tCopy = [](CThis& oThis, CEarlier& oPrior, int x, TDensity tSource)
        {
            TDensity t = tSource;
            if (!oThis.bAt(x, t))
                oPrior.bAt(x, t);
            return t;
        };
        for (size_t k = 0; k < at.size(); ++k)
        {
            const int x = at[k].x;
            const uint8_t nCode = at[k].nCode;
            double dBase = 32767.0;
            if (nCode == 0)
            {
                // The voxel before it in the row: rescaled just now, or as the earlier sweep left it.
                const int xBefore = x - iDir;
                TDensity t = at[k].t;
                if (k > 0 && at[k - 1].x == xBefore)
                    t = at[k - 1].t;
                else
                    oEarlier.bAt(xBefore, t);
                dBase = double(t);
            }
            else if (nCode == 1)
                dBase = double(tCopy(oYBack, oYBackEarlier, x, at[k].t));
            else if (nCode == 2)
                dBase = double(tCopy(oZBack, oZBackEarlier, x, at[k].t));
            // Rounded to the nearest density, halves up, and clamped: on [0, 65535] the
            // conversion's truncation is the floor, and below 0 or above 65535 both give the
            // bound (the step is finite: a voxel rescaled has a candidate of another density).
            at[k].t = TDensity(std::clamp(pd[k] + dBase + 0.5, 0.0, 65535.0));
        }
    }

    CRowWrites& m_oWrites;
    const SSweepRows m_oRows;
    CDensityField* const m_poCopy; // where the last sweep writes all rescaled voxels, else nullptr
};
} // namespace

bool bRunSweep(CRowWrites& oWrites, const TYIntegerBox<int>& B, int iDir, CDensityField* poCopy)
{
    return CSweep(oWrites, B, iDir, poCopy).bRun();
}

} // namespace Kv::GradientRepair
