#pragma once

// The storage of a grid for the code of the grid folders (SparseGrid, DensityField,
// SparseField) that is not the grid's own class: writable bricks, grains and blocks, the
// bricks' locks and the marks that tell Simplify what changed. Code elsewhere reads a grid
// through its const calls and writes it through its accessors and walks; the layer check
// refuses this header outside the grid folders (tests use it to set up states).

#include "SparseGrid/SparseGrid.h"

namespace Kv::Grid
{

template <class TGrid> struct TStorage
{
    using CBrick = typename TGrid::CBrick;
    using CGrain = typename TGrid::CGrain;
    using T = typename TGrid::TValue;
    // A change of a brick's contents by a writer without its lock (BrickCore.h).
    using CChange = typename CBrick::CChange;
    // A change of every brick by writers without their locks (SparseGrid.h).
    using CChangeOfAllBricks = typename TGrid::CChangeOfAllBricks;

    static CBrick& oBrick(TGrid& o, uint32_t n) { return o.m_paBricks[n]; }
    // The brick that holds a position of the window, and the position inside it.
    static bool bInWindow(const TGrid& o, const TY3IntVector<int>& vecPos) { return o.bInWindow(vecPos); }
    static uint32_t nBrickOf(const TGrid& o, const TY3IntVector<int>& vecPos,
                             TY3IntVector<unsigned int>* pvecLocal)
    {
        return o.nBrickOf(vecPos, pvecLocal);
    }
    // The window and the box of the occupied voxels, for moves that turn or mirror the whole
    // grid: the window set again brings its brick counts along.
    static void SetWindow(TGrid& o, const TYIntegerBox<int>& oWindow) { o.SetWindow(oWindow); }
    static TYIntegerBox<int>& oBoundingBox(TGrid& o) { return o.m_oBoundingBox; }
    static CBrick& oBorderBrick(TGrid& o) { return o.m_oBorderBrick; }
    static CGrain* paGrains(const CBrick& o) { return o.m_paGrains; }
    static CGrain& oGrain(CBrick& o, uint32_t g) { return o.oGrain(g); }
    static T* ptBlock(const CGrain& o) { return o.ptBlock(); }
    static YReadWriteMutex& oLock(const CBrick& o) { return o.m_oLock; }

    // Marks: a grain or brick written (its statistics stale, a brick also changed).
    static void MarkWritten(CGrain& o) { o.MarkWritten(); }
    static void InvalidateStatistics(CGrain& o) { o.InvalidateStatistics(); }
    static void MarkWritten(CBrick& o) { o.MarkWritten(); }
    static void MarkChanged(CBrick& o) { o.MarkChanged(); }
    static void InvalidateStatistics(CBrick& o) { o.InvalidateStatistics(); }

    // The grain's and brick's own operations (GrainCore.h, BrickCore.h).
    static void SetToConstantValue(CGrain& o, const T& t) { o.SetToConstantValue(t); }
    static bool bAllocate(CGrain& o, bool bFill) { return o.bAllocate(bFill); }
    static bool bCopyContentsFrom(CGrain& o, const CGrain& oSource) { return o.bCopyContentsFrom(oSource); }
    static void CopyCurrentGrainStreaming(CGrain& o, const CGrain& oSource)
    {
        o.CopyCurrentGrainStreaming(oSource);
    }
    static bool bSwapContents(CGrain& o, CGrain& oOther) { return o.bSwapContents(oOther); }
    static void SetAllocator(CGrain& o, CGrainAllocator* po) { o.m_poAllocator = po; }
    static TYIntegerBox<unsigned char>& oOccupiedBox(CGrain& o) { return o.m_oOccupiedBox; }
    template <class TBrick> static void Simplify(CGrain& o, TBrick& oBrick, const CGrain* poNext)
    {
        o.Simplify(oBrick, poNext);
    }

    static void SetToConstantValue(CBrick& o, const T& t) { o.SetToConstantValue(t); }
    static void SetConstantUnlocked(CBrick& o, const T& t) { o.SetConstantUnlocked(t); }
    static bool bAllocate(CBrick& o) { return o.bAllocate(); }
    static bool bTryAllocate(CBrick& o) { return o.bTryAllocate(); }
    static bool bOpenGrainsUnlocked(CBrick& o) { return o.bOpenGrainsUnlocked(); }
    static bool bCopyContentsFrom(CBrick& o, const CBrick& oSource) { return o.bCopyContentsFrom(oSource); }
    static bool bSwapContents(CBrick& o, CBrick& oOther) { return o.bSwapContents(oOther); }
    static TYIntegerBox<unsigned short int>& oOccupiedBox(CBrick& o) { return o.m_oOccupiedBox; }
    static void AnalyzeGrains(CBrick& o, uint32_t nFirst, uint32_t nEnd, uint64_t* anUniform)
    {
        o.AnalyzeGrains(nFirst, nEnd, anUniform);
    }
    static void FinishSimplify(CBrick& o, const uint64_t* anUniform) { o.FinishSimplify(anUniform); }
    static void Simplify(CBrick& o) { o.Simplify(); }
    static CGrainAllocator* poAllocator(const CBrick& o) { return o.m_poAllocator; }
};

} // namespace Kv::Grid
