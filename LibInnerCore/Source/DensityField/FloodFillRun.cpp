/*
 * Marks regions of a density field by sweeping a work list of bricks until no brick has work left,
 * and can change the densities on the way. Each pass seeds the list from brick priorities. Every
 * sweep then refreshes and sorts the list, settles constant bricks at once and fills bricks with
 * grains on the thread pool. A change queues the neighbour bricks for the next sweep, so the list
 * runs empty once changes stop. Work list and queued flags are touched only between pool loops, on
 * the calling thread, and need no lock. Preparation has to succeed before the passes run.
 */
#include "FloodFillRun.h"
#include "GridStorageAliases.h"

#include "SparseGrid/GridWalk.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "Runtime/Error.h"

#include <algorithm>

namespace Kv
{

using namespace FloodFillSteps;

namespace
{

void ReportOutOfMemory()
{
    YSetError(QStringLiteral("FloodFill: Out of memory"));
}

} // namespace

// Returns an empty pointer on failure. A mask passed in is written in place and returned, even if
// the run later stops halfway.
std::shared_ptr<TMask> FloodFill::poFill(CDensityField& oField, ILogic* poLogic, ENeighborhood eNeighborhood,
                                         unsigned int nPasses, unsigned char tOutsideMark,
                                         std::shared_ptr<TMask> poMask)
{
    CFillRun oRun(oField, poLogic, eNeighborhood);
    if (!oRun.bPrepare(tOutsideMark, std::move(poMask)))
        return {};
    return oRun.poRun(nPasses);
}

// The neighbour count is capped at 26, the length of the changed flags in a brick job.
CFillRun::CFillRun(CDensityField& oField, ILogic* poLogic, ENeighborhood eNeighborhood)
    : m_oField(oField), m_poLogic(poLogic), m_eNeighborhood(eNeighborhood),
      m_nNeighbors(std::min<unsigned int>(eNeighborhood, 26)),
      m_vecGrid(oField.nBricksX(), oField.nBricksY(), oField.nBricksZ()), m_poPool(YThreadPool::poGlobal())
{
}

bool CFillRun::bPrepare(unsigned char tOutsideMark, std::shared_ptr<TMask> poMask)
{
    if (!m_poLogic)
    {
        YSetError(QStringLiteral("FloodFill: No fill logic"));
        return false;
    }
    try
    {
        if (!poMask)
        {
            // The outside mark goes only into a mask made here; a mask passed in keeps its own
            // border value.
            poMask = std::make_shared<TMask>(m_oField.oDataWindow(), m_oField.oVoxelSize());
            poMask->SetBorderValue(tOutsideMark);
        }
    }
    catch (const std::bad_alloc&)
    {
        ReportOutOfMemory();
        return false;
    }
    // The fill addresses mask and field by one brick grid.
    if (poMask->oDataWindow().vecMin != m_oField.oDataWindow().vecMin ||
        poMask->oDataWindow().vecMax != m_oField.oDataWindow().vecMax)
    {
        YSetError(QStringLiteral("FloodFill: The mask does not cover the field's data window"));
        return false;
    }
    m_poMask = std::move(poMask);
    try
    {
        m_aWork.reserve(m_oField.nBricks());
    }
    catch (const std::bad_alloc&)
    {
        ReportOutOfMemory();
        return false;
    }
    if (!m_oRecords.bReserve(m_oField.nBricks()))
    {
        ReportOutOfMemory();
        return false;
    }
    return true;
}

// The mask carries over from pass to pass. With zero passes it comes back as prepared.
std::shared_ptr<TMask> CFillRun::poRun(unsigned int nPasses)
{
    for (unsigned int nPass = 0; nPass < nPasses; ++nPass)
    {
        SeedPass(nPass);
        while (!m_aWork.empty())
            if (!bSweep(nPass))
                return {};
    }
    return m_poMask;
}

TY3IntVector<unsigned int> CFillRun::vecBrickPosition(uint32_t i) const
{
    // Inverse of x + nX * (y + nY * z). With nX = 4 and nY = 3, brick 17 gives x = 1, y = 4 % 3 =
    // 1 and z = 17 / 12 = 1.
    const uint32_t nX = m_oField.nBricksX(), nY = m_oField.nBricksY();
    return TY3IntVector<unsigned int>(i % nX, (i / nX) % nY, i / (nX * nY));
}

void CFillRun::BrickView(uint32_t i, CBrickView& oView, unsigned int nPass)
{
    const TY3IntVector<unsigned int> vecPos = vecBrickPosition(i);
    oView.m_poDensity = &m_oField.oBrick(i);
    oView.m_poMask = &m_poMask->oBrick(i);
    InitView(oView, 2, 2, oView.m_poMask->tConstant(), oView.m_poDensity->tConstant(), m_nNeighbors, nPass);
    m_oField.GetBrickNeighbours(vecPos, oView.m_apoDensity, m_nNeighbors);
    m_poMask->GetBrickNeighborhood(vecPos, oView.m_apoMask, m_nNeighbors);
}

// The priority 0 is a placeholder: the queued flag makes RefreshPriorities compute the real one
// before the next sort. A negative index means there is no brick in that direction.
void CFillRun::QueueNeighbour(uint32_t i, int d)
{
    const int32_t j = m_oRecords.piNeighbors(i, vecBrickPosition(i), m_vecGrid)[d];
    if (j < 0 || m_oRecords.abQueued[uint32_t(j)])
        return;
    m_aWork.push_back({uint32_t(j), 0});
    m_oRecords.abQueued[uint32_t(j)] = 1;
}

void CFillRun::SeedPass(unsigned int nPass)
{
    GridWalk::bForEachBrick(m_oField, GridWalk::ERun::eHere,
                            [&](const GridWalk::SBrick& o)
                            {
                                TMask::CBrick& oMaskBrick = SMask::oBrick(*m_poMask, o.nBrick);
                                // Must come before BrickView, which reads the mask brick's
                                // constant.
                                if (nPass == 0 && oMaskBrick.bFresh() && !oMaskBrick.bHasGrains())
                                    SMask::SetToConstantValue(oMaskBrick, 0);
                                CBrickView oView;
                                BrickView(o.nBrick, oView, nPass);
                                // Seeds leave the queued flag at 0, so their first sweep uses this
                                // priority without computing it again.
                                if (const unsigned int nPriority = m_poLogic->nPriority(oView))
                                    m_aWork.push_back({o.nBrick, nPriority});
                            });
}

bool CFillRun::bSweep(unsigned int nPass)
{
    if (m_poLogic->bAbort())
        return false;
    RefreshPriorities(nPass);
    SortByPriority(m_aWork);
    std::vector<SEntry> aSweep;
    // Leaves m_aWork empty, so bricks queued during this sweep wait for the next one.
    aSweep.swap(m_aWork);
    std::vector<SBrickJob> aJobs = aDecideConstantBricks(aSweep, nPass);
    if (m_poLogic->bOrderFree() && !aJobs.empty())
        FillGrainRounds(aJobs, nPass);
    else
        FillBrickRounds(aJobs, nPass);
    // Tested before the abort, so that running out of memory is reported; an abort ends the run
    // without an error.
    if (m_bFailed.load())
    {
        ReportOutOfMemory();
        return false;
    }
    if (!aJobs.empty() && m_poLogic->bAbort())
        return false;
    for (const SBrickJob& oJob : aJobs)
        for (unsigned int d = 0; d < m_nNeighbors; ++d)
            if (oJob.abChanged[d])
                QueueNeighbour(oJob.nIndex, int(d));
    return true;
}

void CFillRun::RefreshPriorities(unsigned int nPass)
{
    for (SEntry& oEntry : m_aWork)
        if (m_oRecords.abQueued[oEntry.nIndex])
        {
            CBrickView oView;
            BrickView(oEntry.nIndex, oView, nPass);
            oEntry.nPriority = m_poLogic->nPriority(oView);
            // Cleared before the sweep, so a change made during it can queue this brick again.
            m_oRecords.abQueued[oEntry.nIndex] = 0;
        }
}

std::vector<CFillRun::SBrickJob> CFillRun::aDecideConstantBricks(std::vector<SEntry>& aSweep,
                                                                 unsigned int nPass)
{
    std::vector<SBrickJob> aJobs;
    // Work is taken from the back, where the highest priority lies, up to the first 0. Of the
    // priorities 0, 2, 5 it handles 5, then 2, and drops the 0.
    while (!aSweep.empty() && aSweep.back().nPriority != 0)
    {
        const uint32_t i = aSweep.back().nIndex;
        aSweep.pop_back();
        CDensityField::CBrick& oBrick = SDensity::oBrick(m_oField, i);
        if (oBrick.bHasGrains())
        {
            aJobs.push_back(SBrickJob{i, {}});
            continue;
        }
        // Built only now, because bricks decided earlier in this loop may have changed what this
        // one sees.
        CBrickView oView;
        BrickView(i, oView, nPass);
        DecideBrick(*m_poLogic, oView, m_nNeighbors, nPass);
        TMask::CBrick& oMaskBrick = SMask::oBrick(*m_poMask, i);
        // The decision lands in the view, so comparing it with the stored constants shows whether
        // anything changed. An unchanged brick queues nothing, which lets the fill end.
        const bool bMarkChanged = oView.m_tMark != oMaskBrick.tConstant();
        const bool bDensityChanged = oView.m_tDensity != oBrick.tConstant();
        if (bMarkChanged)
            SMask::SetToConstantValue(oMaskBrick, oView.m_tMark);
        if (bDensityChanged)
            SDensity::SetToConstantValue(oBrick, oView.m_tDensity);
        // A constant brick changes as a whole, so every direction is affected.
        if (bMarkChanged || bDensityChanged)
            for (unsigned int d = 0; d < m_nNeighbors; ++d)
                QueueNeighbour(i, int(d));
    }
    return aJobs;
}

// Two different bricks of equal parity lie at least 2 apart on some axis, so bricks filled
// together never touch, not even at a corner. Brick (2, 3, 5) gives 0 | 2 | 4 = 6 and runs in
// round 6; its neighbour (3, 3, 5) waits for round 7.
void CFillRun::FillBrickRounds(std::vector<SBrickJob>& aJobs, unsigned int nPass)
{
    std::vector<SBrickJob*> apoRound;
    apoRound.reserve(aJobs.size());
    for (uint32_t nParity = 0; nParity < 8 && !aJobs.empty(); ++nParity)
    {
        apoRound.clear();
        for (SBrickJob& oJob : aJobs)
        {
            const TY3IntVector<unsigned int> vecPos = vecBrickPosition(oJob.nIndex);
            if (((vecPos.x & 1) | ((vecPos.y & 1) << 1) | ((vecPos.z & 1) << 2)) == nParity)
                apoRound.push_back(&oJob);
        }
        // The calling thread fills bricks too; a round ends when its last brick is done.
        YForEachItem(*m_poPool, uint32_t(apoRound.size()),
                     [&](uint32_t k)
                     {
                         // Each item writes the flags of its own job; the failure flag is shared
                         // and therefore atomic.
                         SBrickJob& oJob = *apoRound[k];
                         FillBrick(m_oField, oJob.abChanged, vecBrickPosition(oJob.nIndex), m_poMask.get(),
                                   m_poLogic, m_eNeighborhood, nPass, &m_bFailed);
                     });
    }
}

std::shared_ptr<TMask> CDensityField::poFloodFill(IFloodFillLogic* poLogic, ENeighborhood eNeighborhood,
                                                  unsigned int nPasses, unsigned char tOutsideMark,
                                                  std::shared_ptr<TMask> poMask)
{
    return FloodFill::poFill(*this, poLogic, eNeighborhood, nPasses, tOutsideMark, std::move(poMask));
}

} // namespace Kv
