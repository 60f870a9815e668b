// The sweeps of the gradient repair: the values of the voxels the search found, blocks of rows
// in parallel as soon as the blocks before them are done; the last one also writes them into
// the copy.

#include "DensityField/GradientRepair/Sweep.h"

#include "DensityField/GradientRepair/CandidateSearch.h"
#include "DensityField/GradientRepair/RowWrites.h"
#include "DensityField/GradientRepair/SweepRows.h"
#include "DensityField/GradientRepair/Wavefront.h"
#include "DensityField/GradientRepair/WriteCursor.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <span>

namespace Kv::GradientRepair
{

namespace
{
// One sweep: the values of the voxels the search found for it. A voxel's value is its step
// over the copy's value at the neighbour it was found with, so a row needs the rows before it
// in y and in z done; blocks of rows run as soon as theirs are. The sweeps read no field, so
// the last one writes a row of grains into the copy as soon as it is done with its rows.
class CSweep
{
public:
    CSweep(CRowWrites& oWrites, const TYIntegerBox<int>& B, int iDir, CDensityField* poCopy,
           CRescaledVoxelSearch* poSearch)
        : m_oWrites(oWrites), m_oRows(B, iDir), m_poCopy(poCopy), m_poSearch(poSearch)
    {
    }

    bool bRun()
    {
        if (m_oRows.bEmpty())
            return (!m_poSearch || m_poSearch->bSearchAll()) &&
                   (!m_poCopy || m_oWrites.bWriteInto(*m_poCopy));
        const int iDir = m_oRows.iDir;
        // Blocks of nBlock x nBlock rows run as one item, row after row in scan order. A block
        // needs the block before it in y and the one before it in z.
        constexpr int nBlock = 8;
        const int nBlocksY = (m_oRows.nY + nBlock - 1) / nBlock,
                  nBlocksZ = (m_oRows.nZ + nBlock - 1) / nBlock;
        std::atomic<bool> bFailed{false};
        auto fnBlock = [&](int A, int C)
        {
            // (A failed search left rows unset.)
            if (bFailed.load(std::memory_order_relaxed))
                return;
            const int c0 = C * nBlock, c1 = std::min(m_oRows.nZ, c0 + nBlock);
            const int a0 = A * nBlock, a1 = std::min(m_oRows.nY, a0 + nBlock);
            for (int c = c0; c < c1; ++c)
                for (int a = a0; a < a1; ++a)
                {
                    // The next row's voxels load while this one is done (a row of the block:
                    // the search may not be done with the next block's).
                    if (a + 1 < a1)
                        m_oWrites.Prefetch(m_oRows.iSweep, m_oRows.iStartY + iDir * (a + 1),
                                           m_oRows.iStartZ + iDir * c);
                    if (iDir > 0)
                        Row<1>(m_oRows.iStartY + a, m_oRows.iStartZ + c);
                    else
                        Row<-1>(m_oRows.iStartY - a, m_oRows.iStartZ - c);
                }
        };
        // The write-back, when the sweep is the last: a row of grains goes into the copy once
        // every block that holds rows of it is done (the rows of grains of a block's corners
        // and those between them).
        const SGrainRows oItems = m_poCopy ? m_oWrites.oGrainRows(*m_poCopy) : SGrainRows{};
        auto fnItemsOfBlock = [&](int i, auto&& fnItem)
        {
            if (!m_poCopy)
                return;
            const int A = i % nBlocksY, C = i / nBlocksY;
            const int a0 = A * nBlock, a1 = std::min(m_oRows.nY, a0 + nBlock) - 1;
            const int c0 = C * nBlock, c1 = std::min(m_oRows.nZ, c0 + nBlock) - 1;
            oItems.ForEachItemOver(m_oRows.iStartY + iDir * a0, m_oRows.iStartZ + iDir * c0,
                                   m_oRows.iStartY + iDir * a1, m_oRows.iStartZ + iDir * c1, fnItem);
        };
        // The search, when the sweep is the first: a block waits for the search of its rows
        // and of the rows before them.
        auto fnSearchOfBlock = [&](int i, auto&& fnTask)
        {
            if (!m_poSearch)
                return;
            const int A = i % nBlocksY, C = i / nBlocksY;
            const int y0 = m_oRows.iStartY + iDir * (A * nBlock - 1),
                      y1 = m_oRows.iStartY + iDir * (std::min(m_oRows.nY, A * nBlock + nBlock) - 1);
            const int z0 = m_oRows.iStartZ + iDir * (C * nBlock - 1),
                      z1 = m_oRows.iStartZ + iDir * (std::min(m_oRows.nZ, C * nBlock + nBlock) - 1);
            m_poSearch->oTasks().ForEachItemOver(y0, z0, y1, z1, fnTask);
        };
        auto fnSearch = [&](uint32_t k)
        {
            if (!m_poSearch->bSearch(k))
                bFailed = true;
        };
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
        RunWavefront(nBlocksY, nBlocksZ, m_poSearch ? m_poSearch->oTasks().nItems() : 0, fnSearch,
                     fnSearchOfBlock, fnBlock, oItems.nItems(), fnItemsOfBlock, fnWrite);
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
    CDensityField* const m_poCopy;          // where the last sweep writes all rescaled voxels, else nullptr
    CRescaledVoxelSearch* const m_poSearch; // the search the first sweep runs, else nullptr
};
} // namespace

bool bRunSweep(CRowWrites& oWrites, const TYIntegerBox<int>& B, int iDir, CDensityField* poCopy,
               CRescaledVoxelSearch* poSearch)
{
    return CSweep(oWrites, B, iDir, poCopy, poSearch).bRun();
}

} // namespace Kv::GradientRepair
