/*
 * Creates, copies, queries, grows and swaps the sparse density field, whose window is split into
 * bricks of 256 voxels a side and those into grains of 16. A brick or grain without data stands
 * for one constant value, and the queries use this, together with the inside counts, to settle
 * large regions before looking at voxels. Bricks hold a pointer to the field's allocator, so
 * copying, failure handling and swapping must keep bricks and allocator paired. The window only
 * grows, in whole bricks, and both growing methods end in bSetDataWindow.
 */
#include "DensityField/DensityField.h"

#include "Concurrency/BrickLock.h"
#include "Concurrency/ForEachItem.h"
#include "FieldKernels.h"
#include "Runtime/Error.h"
#include "SparseGrid/GrainPageReuse.h"
#include "SparseGrid/GridWalk.h"
#include "SparseGrid/SparseGridImpl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <thread>

namespace Kv
{

// The grid's operations for densities are compiled here, with the statistics hooks below.
template class TSparseGrid<TDensity, SDensityGrainStatistics, SDensityBrickStatistics>;

namespace
{
// Boxes are half open, so an axis whose maximum equals its minimum already makes the box empty.
bool bIsEmptyBox(const TYIntegerBox<int>& oBox)
{
    return !(oBox.vecMax.x > oBox.vecMin.x && oBox.vecMax.y > oBox.vecMin.y && oBox.vecMax.z > oBox.vecMin.z);
}

// An empty box would still stretch the result, which is why the callers test the data window
// before they join it.
TYIntegerBox<int> oUnion(const TYIntegerBox<int>& oA, const TYIntegerBox<int>& oB)
{
    return TYIntegerBox<int>(oA.vecMin.vecComponentMin(oB.vecMin), oA.vecMax.vecComponentMax(oB.vecMax));
}
} // namespace

CDensityField::CDensityField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize)
    : TDensityGrid(oBox, oVoxelSize)
{
}

// Copies the layout first, then clones the allocator, then pairs each new brick with its source
// brick. Running out of memory while cloning or pairing does not throw: the object ends up cleared
// to 0 with the source's window, and the error is set.
CDensityField::CDensityField(const CDensityField& oSource)
    : TDensityGrid(oSource.m_oVoxelSize), m_oIsoBoundingBox(oSource.m_oIsoBoundingBox),
      m_fVoxelizationBias(oSource.m_fVoxelizationBias), m_nAboveHalfDensityVoxels(0)
{
    m_oDataWindow = oSource.m_oDataWindow;
    m_oBoundingBox = oSource.m_oBoundingBox;
    m_rcDataWindowXY = oSource.m_rcDataWindowXY;
    m_nBricksX = oSource.m_nBricksX;
    m_nBricksY = oSource.m_nBricksY;
    m_nBricksZ = oSource.m_nBricksZ;
    m_nBricks = oSource.m_nBricks;
    m_nMemoryBytes = oSource.m_nMemoryBytes;
    m_poAllocator = new CGrainAllocator(*oSource.m_poAllocator);
    // A clone that could not be completed is only noted here. The brick array and its allocator
    // pointers are still set up, because the recovery at the end needs them.
    bool bOk = m_poAllocator->bValid();
    try
    {
        m_paBricks = new CBrick[m_nBricks];
    }
    catch (...)
    {
        // This class's destructor does not run when its constructor throws, so the clone has to be
        // deleted here. The pointer is nulled because the base part is still destroyed afterwards.
        m_poAllocator->ClearCloneMarks();
        delete m_poAllocator;
        m_poAllocator = nullptr;
        throw;
    }
    // Has to come before the contents are copied, so that the new bricks work with the clone and
    // not without an allocator.
    GiveBricksTheAllocator();

    if (bOk)
    {
        // The bricks are paired on the pool, each item writing only its own brick: a large
        // copy is faster, and the grain records do not all end up in the caller's cache,
        // from where the next parallel operation on the copy would have to fetch them.
        bOk = GridWalk::bForEachBrick(
            *this, GridWalk::ERun::ePool,
            [&](const GridWalk::SBrick& o)
            { return m_paBricks[o.nBrick].bCopyContentsFrom(oSource.m_paBricks[o.nBrick]); });
    }
    if (bOk)
    {
        // The border brick is not part of the brick array, so it gets its allocator and its
        // contents separately.
        m_oBorderBrick.m_poAllocator = m_poAllocator;
        m_oBorderBrick.bCopyContentsFrom(oSource.m_oBorderBrick);
    }
    // Runs after the last brick has been copied, and on the failure path too, before the clone can
    // be cleared and deleted.
    m_poAllocator->ClearCloneMarks();
    if (!bOk)
    {
        YSetError("CopyDensity: Out of memory");
        ReplaceAllocatorAfterFailedCopy();
    }
}

void CDensityField::ReplaceAllocatorAfterFailedCopy()
{
    // Blocks adopted so far go back to the clone; then the clone, which may lack pages or
    // hold blocks nobody owns, is replaced by a fresh allocator.
    Clear(0);
    // Nulled between delete and new, so that an exception from the allocation does not leave a
    // pointer to freed memory.
    delete m_poAllocator;
    m_poAllocator = nullptr;
    m_poAllocator = new CGrainAllocator(2);
    // The bricks and the border brick still point to the deleted allocator until they are given
    // the new one.
    GiveBricksTheAllocator();
    m_oBorderBrick.m_poAllocator = m_poAllocator;
}

// The hand-over object is built before the storage is released and lives until the end of the
// body, so it spans the whole release.
CDensityField::~CDensityField()
{
    // Nobody reads this field any more: its pages may serve the next fields as they are.
    const CGrainPageHandOver oHandOver(m_poAllocator);
    ReleaseStorage();
}

void CDensityField::Clear(TDensity tValue)
{
    TDensityGrid::Clear(tValue);
    // A field with one value everywhere has no gradients that could be out of date.
    m_bGradientsValid = true;
}

// Inside means a density of at least tHalfDensity. In the walk's function true means go on, so the
// result is true only when no brick objected. The cheapest evidence is tried first: fresh bricks,
// valid counts, constants, and voxels last.
bool CDensityField::bIsEmpty() const
{
    // A brick that holds an inside voxel ends the walk.
    return GridWalk::bForEachBrick(*this, GridWalk::ERun::eHere,
                                   [&](const GridWalk::SBrick& o)
                                   {
                                       const uint32_t i = o.nBrick;
                                       const CBrick& oBrick = m_paBricks[i];
                                       if (oBrick.bFresh())
                                           return true;
                                       // Counts are used only when marked valid. Stale ones are
                                       // not recomputed here; the brick is examined directly
                                       // instead.
                                       if (oBrick.m_bStatisticsValid)
                                       {
                                           if (oBrick.iInsideCount() != 0)
                                               return false;
                                           return true;
                                       }
                                       if (!oBrick.paGrains())
                                       {
                                           if (oBrick.tConstant() >= tHalfDensity)
                                               return false;
                                           return true;
                                       }
                                       // The brick's own count is stale, but single grains may
                                       // still have valid ones, which saves scanning their voxels.
                                       for (uint32_t g = 0; g < nBrickGrains; ++g)
                                       {
                                           const CGrain& oGrain = oBrick.paGrains()[g];
                                           if (oGrain.bFresh())
                                               continue;
                                           if (oGrain.m_bStatisticsValid)
                                           {
                                               if (oGrain.iInsideCount() != 0)
                                                   return false;
                                           }
                                           else if (oGrain.m_pData)
                                           {
                                               // The only case that has to read voxels: a grain
                                               // with data whose count is stale.
                                               if (FieldKernels::bAnyAboveHalf(oGrain.pData()))
                                                   return false;
                                           }
                                           else if (oGrain.tConstant() >= tHalfDensity)
                                           {
                                               return false;
                                           }
                                       }
                                       return true;
                                   });
}

// Narrows the box to a voxel range inside the window, then descends from bricks to grains to
// voxels and stops at the first hit. Constant solid bricks and grains count as soon as their cube
// overlaps the box, while in a grain with data a solid voxel's centre must lie in the box.
bool CDensityField::bHasSolidInBox(const TYAxisAlignedBox<float>& oBox) const
{
    const float fVpu = m_oVoxelSize.m_fVoxelsPerUnit;
    const float fS = m_oVoxelSize.m_fVoxelSize;
    int64_t anLo[3], anHi[3];
    for (int i = 0; i < 3; ++i)
    {
        // Voxel i has its centre at (i + 0.5) times the voxel size, hence the half. With 2 voxels
        // per unit, a box from 1 to 2 gives the range 1..4. Voxel 1, centred at 0.75, is still in
        // it and is rejected later by the exact test.
        const double dLo = std::floor(double(fVpu * oBox.vecMin[i]) - 0.5);
        const double dHi = std::ceil(double(fVpu * oBox.vecMax[i]) - 0.5);
        // Limits huge coordinates before the cast, because converting a double beyond the range of
        // int64_t is undefined.
        anLo[i] = int64_t(std::clamp(dLo, -4e18, 4e18));
        anHi[i] = int64_t(std::clamp(dHi, -4e18, 4e18));
        anLo[i] = std::max<int64_t>(anLo[i], m_oDataWindow.vecMin[i]);
        anHi[i] = std::min<int64_t>(anHi[i], m_oDataWindow.vecMax[i]);
        if (anLo[i] >= anHi[i])
            return false;
        // Relative to the window from here on, so the values are not negative and the shifts below
        // find bricks and grains directly.
        anLo[i] -= m_oDataWindow.vecMin[i];
        anHi[i] -= m_oDataWindow.vecMin[i];
    }
    // Rounding outwards can hide a slightly inverted box: with 2 voxels per unit, 1.4 to 1.3 still
    // gives the range 2..3.
    if (!(oBox.vecMax.x >= oBox.vecMin.x && oBox.vecMax.y >= oBox.vecMin.y && oBox.vecMax.z >= oBox.vecMin.z))
        return false;

    // The comparisons are strict, so a cube that merely touches the box does not overlap it. The
    // start is the centre of the cube's first voxel, not its outer corner.
    auto bCubeOverlaps = [&oBox](const float afStart[3], float fEdge)
    {
        for (int i = 0; i < 3; ++i)
            if (!(afStart[i] + fEdge > oBox.vecMin[i] && afStart[i] < oBox.vecMax[i]))
                return false;
        return true;
    };

    // The lower end rounds down and the upper end rounds up: a range of 300..520 gives bricks 1
    // and 2.
    const int64_t nBzLo = anLo[2] >> 8, nBzHi = (anHi[2] + 255) >> 8;
    const int64_t nByLo = anLo[1] >> 8, nByHi = (anHi[1] + 255) >> 8;
    const int64_t nBxLo = anLo[0] >> 8, nBxHi = (anHi[0] + 255) >> 8;
    for (int64_t bz = nBzLo; bz < nBzHi; ++bz)
        for (int64_t by = nByLo; by < nByHi; ++by)
            for (int64_t bx = nBxLo; bx < nBxHi; ++bx)
            {
                const CBrick& oBrick = m_paBricks[nBrickNumber(uint32_t(bx), uint32_t(by), uint32_t(bz))];
                if (oBrick.iInsideCount() == 0)
                    continue;
                const int64_t anB[3] = {bx, by, bz};
                float afStart[3];
                for (int i = 0; i < 3; ++i)
                    afStart[i] = (float(256 * anB[i] + m_oDataWindow.vecMin[i]) + 0.5f) * fS;
                if (!bCubeOverlaps(afStart, 256 * fS))
                    continue;
                // No grains means one value throughout, and the count above is not zero, so the
                // whole brick is solid.
                if (!oBrick.paGrains())
                    return true;
                // Grains of this brick inside the touched range, in brick-local grain units.
                int64_t anGLo[3], anGHi[3];
                for (int i = 0; i < 3; ++i)
                {
                    // For brick 1 and the range 300..520 this gives 18 - 16 = 2 and 32 - 16 = 16,
                    // so grains 2 to 15 of the brick are visited.
                    anGLo[i] = std::max<int64_t>(anLo[i] >> 4, anB[i] * 16) - anB[i] * 16;
                    anGHi[i] = std::min<int64_t>((anHi[i] + 15) >> 4, anB[i] * 16 + 16) - anB[i] * 16;
                }
                for (int64_t gz = anGLo[2]; gz < anGHi[2]; ++gz)
                    for (int64_t gy = anGLo[1]; gy < anGHi[1]; ++gy)
                        for (int64_t gx = anGLo[0]; gx < anGHi[0]; ++gx)
                        {
                            const CGrain& oGrain = oBrick.paGrains()[gx + 16 * gy + 256 * gz];
                            if (oGrain.iInsideCount() == 0)
                                continue;
                            const int64_t anG[3] = {gx, gy, gz};
                            float afGrain[3];
                            for (int i = 0; i < 3; ++i)
                                afGrain[i] = afStart[i] + float(16 * anG[i]) * fS;
                            if (!bCubeOverlaps(afGrain, 16 * fS))
                                continue;
                            // The same reasoning one level down: a constant grain with a nonzero
                            // count is solid throughout.
                            if (!oGrain.m_pData)
                                return true;
                            // Voxels of the grain inside the range, window-relative.
                            int64_t anVLo[3], anVHi[3];
                            for (int i = 0; i < 3; ++i)
                            {
                                // The grain's first voxel, relative to the window. The loops keep
                                // these coordinates because the voxel's centre is computed from
                                // them as well.
                                const int64_t nBase = anB[i] * 256 + anG[i] * 16;
                                anVLo[i] = std::max(anLo[i], nBase);
                                anVHi[i] = std::min(anHi[i], nBase + 16);
                            }
                            const TDensity* pt = oGrain.pData();
                            for (int64_t z = anVLo[2]; z < anVHi[2]; ++z)
                                for (int64_t y = anVLo[1]; y < anVHi[1]; ++y)
                                    for (int64_t x = anVLo[0]; x < anVHi[0]; ++x)
                                    {
                                        if (pt[nVoxelNumber(uint32_t(x), uint32_t(y), uint32_t(z))] <
                                            tHalfDensity)
                                            continue;
                                        const TY3Vector<float> vecCentre(
                                            (float(x + m_oDataWindow.vecMin.x) + 0.5f) * fS,
                                            (float(y + m_oDataWindow.vecMin.y) + 0.5f) * fS,
                                            (float(z + m_oDataWindow.vecMin.z) + 0.5f) * fS);
                                        if (oBox.bContains(vecCentre))
                                            return true;
                                    }
                        }
            }
    return false;
}

// Moves the field to a larger window. False means the window was refused and nothing changed,
// while lack of memory for the bricks is thrown as bad_alloc, so callers have to tell the two
// apart.
bool CDensityField::bSetDataWindow(const TYIntegerBox<int>& oNewWindow)
{
    const bool bNewEmpty = bIsEmptyBox(oNewWindow);
    const bool bOldEmpty = bIsEmptyBox(m_oDataWindow);
    if ((bNewEmpty && bOldEmpty) || oNewWindow == m_oDataWindow)
        return true;
    if (!CVoxelSize::bIsSaneDataWindow(oNewWindow))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        // A window that is not brick aligned, or that would drop bricks, would misplace or
        // lose voxels: refuse it.
        if ((oNewWindow.vecMin[i] & 255) != 0 || (oNewWindow.vecMax[i] & 255) != 0)
            return false;
        // An empty old window has no bricks to lose, so the new one may then lie anywhere.
        if (!bOldEmpty && (oNewWindow.vecMin[i] > m_oDataWindow.vecMin[i] ||
                           oNewWindow.vecMax[i] < m_oDataWindow.vecMax[i]))
            return false;
    }
    // The counts serve only as a test that the new window can be counted; they are not used
    // afterwards.
    uint32_t anCounts[3] = {0, 0, 0};
    uint32_t nTotal = 0;
    if (!bBrickCounts(oNewWindow, anCounts, &nTotal))
        return false;

    // A brick array that cannot be had is the out-of-memory exception of the window change.
    if (!bReplaceWindow(oNewWindow))
        throw std::bad_alloc();
    return true;
}

// Grows the window so that at least the given margin lies around the bounding box. A bounding box
// of 10..300 with a margin of 20 asks for -10..320, which whole bricks cover as -256..512. Without
// a bounding box there is nothing to surround, and the call succeeds.
bool CDensityField::EnsureGutter(const TY3IntVector<int>& vecMargin)
{
    if (bIsEmptyBox(m_oBoundingBox))
        return true;
    TYIntegerBox<int> oTarget;
    for (int i = 0; i < 3; ++i)
    {
        // Computed in 64 bits, since a bound near the limits of int plus its margin would
        // overflow.
        const int64_t nLo = int64_t(m_oBoundingBox.vecMin[i]) - vecMargin[i];
        const int64_t nHi = int64_t(m_oBoundingBox.vecMax[i]) + vecMargin[i];
        // 0x7FFFFF00 is the largest multiple of 256 an int can hold, so rounding up to a brick
        // edge cannot overflow.
        oTarget.vecMin[i] = int(std::clamp<int64_t>(nLo, std::numeric_limits<int>::min(), 0x7FFFFF00));
        oTarget.vecMax[i] = int(std::clamp<int64_t>(nHi, std::numeric_limits<int>::min(), 0x7FFFFF00));
    }
    oTarget = CVoxelSize::oExpandToBricks(oTarget);
    // Joined with the present window because bSetDataWindow refuses one that would drop bricks.
    if (!bIsEmptyBox(m_oDataWindow))
        oTarget = oUnion(oTarget, m_oDataWindow);
    return bSetDataWindow(oTarget);
}

// A box already covered by the window gives the same window again, which bSetDataWindow accepts
// without any work.
bool CDensityField::ExpandToContain(const TYIntegerBox<int>& oBox)
{
    TYIntegerBox<int> oTarget = CVoxelSize::oExpandToBricks(oBox);
    if (!bIsEmptyBox(m_oDataWindow))
        oTarget = oUnion(oTarget, m_oDataWindow);
    return bSetDataWindow(oTarget);
}

// Exchanges pointers and layout, not voxels, so the cost does not depend on the size of the
// fields. Allocator and bricks must change sides together, because the bricks point to the
// allocator that owns their blocks. A null pointer or the field itself is ignored.
void CDensityField::SwapContents(std::shared_ptr<CDensityField> poOther)
{
    if (!poOther || poOther.get() == this)
        return;
    CDensityField& oOther = *poOther;
    std::swap(m_poAllocator, oOther.m_poAllocator);
    std::swap(m_paBricks, oOther.m_paBricks);
    std::swap(m_oDataWindow, oOther.m_oDataWindow);
    std::swap(m_oBoundingBox, oOther.m_oBoundingBox);
    std::swap(m_oIsoBoundingBox, oOther.m_oIsoBoundingBox);
    std::swap(m_oVoxelSize, oOther.m_oVoxelSize);
    std::swap(m_rcDataWindowXY, oOther.m_rcDataWindowXY);
    std::swap(m_nBricksX, oOther.m_nBricksX);
    std::swap(m_nBricksY, oOther.m_nBricksY);
    std::swap(m_nBricksZ, oOther.m_nBricksZ);
    std::swap(m_nBricks, oOther.m_nBricks);
    // Border values are exchanged by value, and this side's is saved first because the next line
    // overwrites it.
    const TDensity tMine = tBorderValue();
    m_oBorderBrick.SetToConstantValue(oOther.tBorderValue());
    oOther.m_oBorderBrick.SetToConstantValue(tMine);
    // The border bricks keep their own allocator pointers; they never hold grains.
    m_oBorderBrick.m_poAllocator = m_poAllocator;
    oOther.m_oBorderBrick.m_poAllocator = oOther.m_poAllocator;
    // Drops this call's hold on the other field. If it was the last one, the field is destroyed
    // here along with the contents it has just received, so oOther must not be used afterwards.
    poOther.reset();
}

} // namespace Kv
