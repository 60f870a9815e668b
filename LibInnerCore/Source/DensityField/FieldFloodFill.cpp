// Flood fill of a mark field over the density field, level by level: constant bricks and
// grains are decided from their constants, allocated ones are split into their grains or
// voxels. Every level sweeps by priority and queues the neighbours of what changed.
//
// Allocated bricks of a sweep run as pool tasks in eight rounds by the parity of their
// brick coordinates, so no two neighbouring bricks are ever filled at the same time and no
// task reads cells another task writes; constant bricks are decided on the calling thread
// before the rounds start, so no task reads a brick while its state changes.

#include "Concurrency/ThreadPool.h"
#include "FloodFillCreep.h"
#include "FloodFillGrainPad.h"
#include "FloodFillRun.h"
#include "GridStorageAliases.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Kv
{

using namespace FloodFillSteps;
using Grid::nBrickGrains;
using Grid::nGrainVoxels;

namespace
{

// Copies the cells of the 16^3 block that touch the centre from direction d (or the whole
// block for the centre, d < 0) into the padded arrays.
template <class T, class TGrain> void CopyTouching(int d, const TGrain& oGrain, T* pPad)
{
    int anLo[3], anHi[3], anPad[3];
    for (int a = 0; a < 3; ++a)
    {
        // The neighbour at offset -1 touches the centre with its layer 15, which goes to pad layer
        // 0; the one at +1 with its layer 0, which goes to pad layer 17. Offset 0 takes all 16
        // cells to pad layers 1 to 16. A face neighbour thus copies 256 cells, an edge neighbour
        // 16 and a corner neighbour one.
        const int iOffset = d < 0 ? 0 : aiNeighborOffsets[d][a];
        anLo[a] = iOffset < 0 ? 15 : 0;
        anHi[a] = iOffset == 0 ? 16 : anLo[a] + 1;
        anPad[a] = iOffset < 0 ? 0 : (iOffset > 0 ? 17 : 1);
    }
    // Null for a constant grain, whose cells are then all written from its constant, so the fill
    // loops need not know which kind of neighbour they meet.
    const T* pSource = oGrain.bHasData() ? oGrain.pData() : nullptr;
    const T tConstant = oGrain.tConstant();
    for (int z = anLo[2]; z < anHi[2]; ++z)
        for (int y = anLo[1]; y < anHi[1]; ++y)
        {
            T* pRow = pPad + nPadCell(anPad[0], anPad[1] + y - anLo[1], anPad[2] + z - anLo[2]);
            // Whole rows of 16 or single cells, in sizes known here so the copies stay inline.
            if (anHi[0] - anLo[0] == 16)
            {
                if (pSource)
                    std::memcpy(pRow, pSource + nCell(0, uint32_t(y), uint32_t(z)), 16 * sizeof(T));
                else
                    std::fill_n(pRow, 16, tConstant);
            }
            else
                *pRow = pSource ? pSource[nCell(uint32_t(anLo[0]), uint32_t(y), uint32_t(z))] : tConstant;
        }
}

// Shows a logic one voxel and its neighbours. A voxel has nothing below it, so every allocation
// query answers false. Neighbours are read at fixed offsets from the centre without range checks,
// which works because the pad has a layer around the 16^3 cells. Both pointers must be set before
// a logic sees the view.
class CVoxelView final : public IView
{
public:
    bool bCenterMaskAllocated() const override { return false; }
    bool bCenterDensityAllocated() const override { return false; }
    bool bNeighborMaskAllocated(int) const override { return false; }
    bool bNeighborDensityAllocated(int) const override { return false; }
    unsigned char tNeighborMask(int i) const override { return m_ptMark[aiPadOffsets[size_t(i)]]; }
    TDensity tNeighborDensity(int i) const override { return m_ptDensity[aiPadOffsets[size_t(i)]]; }

    // The centre's cells in the padded arrays.
    const unsigned char* m_ptMark = nullptr;
    const TDensity* m_ptDensity = nullptr;
};

} // namespace

// Fills one allocated brick until no grain in it changes any more. Constant grains are decided
// here as a whole, and grains with a block go to FillGrain. abChanged[d] is set when a change must
// travel in direction d out of the brick; it is never cleared here, so the caller does that. An
// abort returns without setting the failure flag and keeps what was already written.
void FloodFillSteps::FillBrick(CDensityField& oField, bool* abChanged,
                               const TY3IntVector<unsigned int>& vecBrick, TMask* poMask, ILogic* poLogic,
                               ENeighborhood eNeighborhood, unsigned int nPass, std::atomic<bool>* pbFailed)
{
    if (poLogic->bAbort())
        return;
    // The arrays of neighbours and change flags hold 26 entries, so a larger value must not get
    // through.
    const unsigned int nNeighbors = std::min<unsigned int>(eNeighborhood, 26);
    const uint32_t nBrick = oField.nBrickNumber(vecBrick.x, vecBrick.y, vecBrick.z);
    CDensityField::CBrick& oBrick = SDensity::oBrick(oField, nBrick);
    TMask::CBrick& oMaskBrick = SMask::oBrick(*poMask, nBrick);
    SRecords oRecords;
    std::vector<SEntry> aWork;
    try
    {
        // One entry per grain suffices: the first scan adds each grain once, and abQueued keeps a
        // sweep from adding one twice, so push_back never has to grow the list.
        aWork.reserve(nBrickGrains);
    }
    catch (const std::bad_alloc&)
    {
        pbFailed->store(true);
        return;
    }
    if (!SMask::bTryAllocate(oMaskBrick) || !oRecords.bReserve(nBrickGrains))
    {
        pbFailed->store(true);
        return;
    }
    const auto fnView = [&](uint32_t g, CGrainView& oView)
    {
        const TY3IntVector<unsigned int> vecGrain = vecCell(g);
        // as_const picks the reading accessor, so looking at a grain does not go through the
        // writable one.
        oView.m_poDensity = &std::as_const(oBrick).oGrain(g);
        oView.m_poMask = &SMask::oGrain(oMaskBrick, g);
        InitView(oView, 1, 1, oView.m_poMask->tConstant(), oView.m_poDensity->tConstant(), nNeighbors, nPass);
        oField.GetGrainNeighbours(vecBrick, vecGrain, oView.m_apoDensity, nNeighbors);
        poMask->GetGrainNeighborhood(vecBrick, vecGrain, oView.m_apoMask, nNeighbors);
        // Done for every view, ahead of any decision, which is why only the density brick is left
        // to invalidate once a decision is applied.
        SMask::MarkChanged(oMaskBrick);
        SMask::InvalidateStatistics(oMaskBrick);
    };
    const auto fnPropagate = [&](uint32_t g, int d)
    {
        // A negative index means that the step from g leaves the brick; the caller then has to
        // pass it on. A grain inside is queued once, with priority 0 as a placeholder, since its
        // neighbours may still change before the sweep ends.
        const int32_t j = oRecords.piNeighbors(g, vecCell(g), s_vecBlock)[d];
        if (j < 0)
            abChanged[d] = true;
        else if (!oRecords.abQueued[uint32_t(j)])
        {
            aWork.push_back({uint32_t(j), 0});
            oRecords.abQueued[uint32_t(j)] = 1;
        }
    };
    // Priority 0 means that the logic has nothing to do for the grain, so it enters the work list
    // only after a neighbour changes.
    for (uint32_t g = 0; g < nBrickGrains; ++g)
    {
        CGrainView oView;
        fnView(g, oView);
        if (const unsigned int nPriority = poLogic->nPriority(oView))
            aWork.push_back({g, nPriority});
    }
    std::vector<SEntry> aSweep;
    aSweep.reserve(nBrickGrains);
    // Ends when a whole sweep has queued nothing, so a logic must come to rest: one that kept
    // changing its grains would keep the loop running.
    while (!aWork.empty())
    {
        if (poLogic->bAbort())
            return;
        // Queued grains get their true priority now that the last sweep is complete. Clearing the
        // flag lets them be queued again in the coming one. Entries of the first scan have no flag
        // and keep the priority they came with.
        for (SEntry& oEntry : aWork)
            if (oRecords.abQueued[oEntry.nIndex])
            {
                CGrainView oView;
                fnView(oEntry.nIndex, oView);
                oEntry.nPriority = poLogic->nPriority(oView);
                oRecords.abQueued[oEntry.nIndex] = 0;
            }
        SortByPriority(aWork);
        aSweep.swap(aWork);
        aWork.clear();
        // Taking from the back and stopping at the first 0 relies on priorities sorted in rising
        // order: of 0, 0, 2, 5 the 5 runs first, then the 2, and both zeros are dropped.
        while (!aSweep.empty() && aSweep.back().nPriority != 0)
        {
            const uint32_t g = aSweep.back().nIndex;
            aSweep.pop_back();
            CDensityField::CGrain& oGrain = SDensity::oGrain(oBrick, g);
            if (oGrain.bHasData())
            {
                // Fresh for each grain, since FillGrain only ever sets flags: reused ones would
                // repeat the last grain's changes.
                bool abGrainChanged[26] = {};
                FillGrain(oField, abGrainChanged, vecBrick, vecCell(g), poMask, poLogic, eNeighborhood, nPass,
                          pbFailed);
                // Leaves at once, because a grain that ran out of memory may have marks missing.
                if (pbFailed->load())
                    return;
                // A direction that left the grain becomes either a queued grain of this brick or a
                // change flag of the brick itself.
                for (unsigned int d = 0; d < nNeighbors; ++d)
                    if (abGrainChanged[d])
                        fnPropagate(g, int(d));
                continue;
            }
            CGrainView oView;
            // Built at the moment of the decision, not kept from the priority pass, because grains
            // handled earlier in this sweep may have changed the neighbours.
            fnView(g, oView);
            DecideGrain(*poLogic, oView, nNeighbors, nPass);
            const SConstantGrainChange oChange = oApplyDecision(oView, SMask::oGrain(oMaskBrick, g), oGrain);
            if (oChange.bDensity)
                SDensity::InvalidateStatistics(oBrick);
            // A constant grain changes on all its faces at once, so every direction is told,
            // unlike a grain with a block, which names the directions its voxels reached.
            if (oChange.bAny())
                for (unsigned int d = 0; d < nNeighbors; ++d)
                    fnPropagate(g, int(d));
        }
        aSweep.clear();
    }
}

// Fills the voxels of one grain, either in one go by a creep rule or voxel by voxel through the
// logic. The density grain must have its block and the mask brick its grains before the call.
// Reads go through a padded copy of the grain and its neighbours' touching cells; changes go into
// the blocks and the copy alike.
void FloodFillSteps::FillGrain(CDensityField& oField, bool* abChanged,
                               const TY3IntVector<unsigned int>& vecBrick,
                               const TY3IntVector<unsigned int>& vecGrain, TMask* poMask, ILogic* poLogic,
                               ENeighborhood eNeighborhood, unsigned int nPass, std::atomic<bool>* pbFailed)
{
    if (poLogic->bAbort())
        return;
    const unsigned int nNeighbors = std::min<unsigned int>(eNeighborhood, 26);
    const uint32_t nBrick = oField.nBrickNumber(vecBrick.x, vecBrick.y, vecBrick.z);
    const uint32_t g = nCell(vecGrain.x, vecGrain.y, vecGrain.z);
    CDensityField::CBrick& oBrick = SDensity::oBrick(oField, nBrick);
    TMask::CBrick& oMaskBrick = SMask::oBrick(*poMask, nBrick);
    CDensityField::CGrain& oGrain = SDensity::oGrain(oBrick, g);
    TMask::CGrain& oMaskGrain = SMask::oGrain(oMaskBrick, g);
    // Grains of one brick may run at the same time (parallel rounds), with these flags
    // cleared beforehand: only a flag still set is written.
    if (oBrick.bStatisticsValid())
        SDensity::InvalidateStatistics(oBrick);
    if (oMaskBrick.bStatisticsValid())
        SMask::InvalidateStatistics(oMaskBrick);
    // The marks are copied into the pad before any is decided, so a new block must already hold
    // valid ones.
    if (!SMask::bAllocate(oMaskGrain, true))
    {
        pbFailed->store(true);
        return;
    }
    TDensity* ptDensity = SDensity::ptBlock(oGrain);
    unsigned char* ptMark = SMask::ptBlock(oMaskGrain);
    // A logic with a creep rule decides the grain's voxels at once, without a call per voxel;
    // one whose rule decides nothing in this pass has nothing to do here.
    ILogic::SCreepRule oRule;
    oRule.nPass = nPass;
    // The logic must offer a rule for this pass and bCreepHandles must accept it for this
    // neighbourhood; otherwise the voxels are decided one at a time below.
    const bool bCreep = poLogic->bCreepRule(oRule) && bCreepHandles(oRule, nNeighbors);
    if (bCreep && oRule.tMark == 0)
        return;
    // Scratch of the pool thread, reused from grain to grain: no allocation per grain.
    thread_local std::unique_ptr<SPaddedGrain> s_poPad;
    // Shared by all calls on this thread, so a logic must not start another FillGrain from inside
    // its callbacks.
    thread_local std::vector<SEntry> s_aWork, s_aSweep;
    try
    {
        if (!s_poPad)
            s_poPad = std::make_unique<SPaddedGrain>();
        s_aWork.reserve(nGrainVoxels);
        s_aSweep.reserve(nGrainVoxels);
    }
    catch (const std::bad_alloc&)
    {
        pbFailed->store(true);
        return;
    }
    std::vector<SEntry>& aWork = s_aWork;
    std::vector<SEntry>& aSweep = s_aSweep;
    // Cleared on entry, since an abort in the middle of a sweep returns with entries still in both
    // lists.
    aWork.clear();
    aSweep.clear();
    SPaddedGrain& oPad = *s_poPad;
    // With fewer than 26 neighbours some pad cells are never copied to. Zeroing keeps the previous
    // grain's values out of them.
    std::fill_n(oPad.atDensity, nPadCells, static_cast<TDensity>(0));
    std::fill_n(oPad.atMark, nPadCells, uint8_t(0));
    CopyTouching(-1, oGrain, oPad.atDensity);
    CopyTouching(-1, oMaskGrain, oPad.atMark);
    {
        const CDensityField::CGrain* apoDensity[26];
        const TMask::CGrain* apoMask[26];
        oField.GetGrainNeighbours(vecBrick, vecGrain, apoDensity, nNeighbors);
        poMask->GetGrainNeighborhood(vecBrick, vecGrain, apoMask, nNeighbors);
        // Neighbours are copied once per call. A change in one of them later on reaches this grain
        // only when the caller runs it again.
        for (unsigned int d = 0; d < nNeighbors; ++d)
        {
            CopyTouching(int(d), *apoDensity[d], oPad.atDensity);
            CopyTouching(int(d), *apoMask[d], oPad.atMark);
        }
    }
    if (bCreep)
    {
        // The rule gets no pointer to the density block, so only the mask grain's statistics can
        // become stale.
        if (bCreepGrain(oRule, oPad, ptMark, nNeighbors, abChanged))
            SMask::InvalidateStatistics(oMaskGrain);
        return;
    }
    const auto nPad = nPadOf;
    uint8_t abQueued[nGrainVoxels] = {};
    const auto fnView = [&](uint32_t v, CVoxelView& oView)
    {
        // The voxel's own values come from the blocks and its neighbours' from the pad, so the two
        // must agree after each change.
        InitView(oView, 0, 0, ptMark[v], ptDensity[v], nNeighbors, nPass);
        const int p = nPad(v);
        oView.m_ptMark = oPad.atMark + p;
        oView.m_ptDensity = oPad.atDensity + p;
    };
    for (uint32_t v = 0; v < nGrainVoxels; ++v)
    {
        CVoxelView oView;
        fnView(v, oView);
        if (const unsigned int nPriority = poLogic->nPriority(oView))
            aWork.push_back({v, nPriority});
    }
    while (!aWork.empty())
    {
        for (SEntry& oEntry : aWork)
            if (abQueued[oEntry.nIndex])
            {
                CVoxelView oView;
                fnView(oEntry.nIndex, oView);
                oEntry.nPriority = poLogic->nPriority(oView);
                abQueued[oEntry.nIndex] = 0;
            }
        SortByPriority(aWork);
        aSweep.swap(aWork);
        aWork.clear();
        while (!aSweep.empty() && aSweep.back().nPriority != 0)
        {
            // Asked before every voxel, so an abort takes effect within a grain; voxels already
            // decided keep their new values.
            if (poLogic->bAbort())
                return;
            const uint32_t v = aSweep.back().nIndex;
            aSweep.pop_back();
            CVoxelView oView;
            fnView(v, oView);
            // The result is not used: whether anything changed is found by comparing the view with
            // the blocks.
            poLogic->bDecide(oView);
            const bool bMarkChanged = oView.m_tMark != ptMark[v];
            const bool bDensityChanged = oView.m_tDensity != ptDensity[v];
            // An unchanged voxel wakes no neighbours, which is what lets the fill come to an end.
            if (!bMarkChanged && !bDensityChanged)
                continue;
            if (bMarkChanged)
            {
                ptMark[v] = oView.m_tMark;
                // Later voxels of the same sweep see this voxel through the pad, so a missed
                // update here would have them decide on the old mark.
                oPad.atMark[nPad(v)] = oView.m_tMark;
                SMask::InvalidateStatistics(oMaskGrain);
            }
            if (bDensityChanged)
            {
                ptDensity[v] = oView.m_tDensity;
                oPad.atDensity[nPad(v)] = oView.m_tDensity;
                SDensity::InvalidateStatistics(oGrain);
            }
            // The faces of the grain that v lies on. Voxel 15 (x = 15, y = z = 0) leaves the grain
            // along +x, and without this test 15 + 1 = 16 would land on the start of the next row.
            const uint32_t nFaces = nBlockFaces(v);
            for (unsigned int d = 0; d < nNeighbors; ++d)
            {
                if (nFaces & oBlockSteps.anFaces[d])
                {
                    abChanged[d] = true;
                    continue;
                }
                // Plain index arithmetic, valid only because the face test has ruled out steps
                // that leave the grain.
                const uint32_t j = uint32_t(int32_t(v) + oBlockSteps.aiStep[d]);
                if (!abQueued[j])
                {
                    aWork.push_back({j, 0});
                    abQueued[j] = 1;
                }
            }
        }
        // What remains has priority 0; such a voxel returns only when a neighbour queues it.
        aSweep.clear();
    }
}

void CDensityField::FloodFillBrick(bool* abChanged, const TY3IntVector<unsigned int>& vecBrick, TMask* poMask,
                                   IFloodFillLogic* poLogic, ENeighborhood eNeighborhood, unsigned int nPass,
                                   std::atomic<bool>* pbFailed)
{
    FillBrick(*this, abChanged, vecBrick, poMask, poLogic, eNeighborhood, nPass, pbFailed);
}

void CDensityField::FloodFillGrain(bool* abChanged, const TY3IntVector<unsigned int>& vecBrick,
                                   const TY3IntVector<unsigned int>& vecGrain, TMask* poMask,
                                   IFloodFillLogic* poLogic, ENeighborhood eNeighborhood, unsigned int nPass,
                                   std::atomic<bool>* pbFailed)
{
    FillGrain(*this, abChanged, vecBrick, vecGrain, poMask, poLogic, eNeighborhood, nPass, pbFailed);
}

} // namespace Kv
