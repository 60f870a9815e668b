#pragma once

// The sparse grid every voxel field of the engine is: the window of voxels it covers (brick
// aligned), its bricks (x fastest), the border brick whose constant stands for every
// position outside the window, the grain allocator its bricks and grains take their blocks
// from, the box of voxels that differ from 0 and the memory figure (both current after
// Simplify), and its voxel size. T is the value type; SGrainStats and SBrickStats are the
// statistics the value type adds to grains and bricks, with the hooks the grid calls:
//
//   SGrainStats: TOwner (the field class, which may use the grid's own calls), TSum (the type
//       grain constants are summed in), void SetConstantStatistics(const T&) (a grain that is
//       all one value), bool bAnalyzeBlock(block, next block or nullptr, T* pMean,
//       TYIntegerBox<unsigned char>* pOccupied) (Simplify's look at a block: true when all
//       values are equal, else the mean, the box of values that differ from 0 and its own
//       statistics), static AddToSum(TSum&, const T&) and static T tMeanOf4096(const TSum&).
//   SBrickStats: SetConstantStatistics(const T&), ClearStatistics(), IncludeGrain(const
//       SGrainStats&, grain offset in the brick); optionally nConstantBrickBytes and
//       nAllocatedBrickBytes, the memory figures of a brick (else the records' sizes).
//
// The operations every grid shares live here once: reads and writes of single voxels (the
// write rule of SparseGrid/WriteRule.h), rows, neighbourhoods, Simplify, window changes.
// Loops over voxels go through the accessors (SparseGrid/GridAccessors.h), loops over bricks
// and grains through the walks (SparseGrid/GridWalk.h).
//
// Locks: every brick has a recursive read-write lock; a thread holding the read lock may take
// the write lock. Reads of single voxels take no lock (they check the brick's change stamp).
// The grid record itself has no lock: window changes, Simplify and whole-grid copies need the
// grid alone.

#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "SparseGrid/BrickCore.h"
#include "SparseGrid/GrainAllocator.h"
#include "SparseGrid/GrainCore.h"
#include "SparseGrid/GridLayout.h"
#include "SparseGrid/LockFreeRead.h"
#include "SparseGrid/VoxelSize.h"

#include <atomic>
#include <cstdint>

class IYActionProgress;

namespace Kv
{

template <typename T, typename SGrainStats, typename SBrickStats> class TSparseGrid : public Grid::SShape
{
    template <typename> friend struct Grid::TStorage;
    template <typename> friend class TReadAccessor;
    template <typename> friend class TWriteAccessor;

public:
    using TValue = T;
    using CGrain = TGridGrain<T, SGrainStats>;
    using CBrick = TGridBrick<T, SGrainStats, SBrickStats>;

    TSparseGrid(const TSparseGrid&) = delete;
    TSparseGrid& operator=(const TSparseGrid&) = delete;

    TYIntegerBox<int> oDataWindow() const { return m_oDataWindow; }
    // The window's rectangle in x and y.
    const TYIntegerRect<int>& rcDataWindowXY() const { return m_rcDataWindowXY; }
    TYIntegerBox<int> oBoundingBox() const { return m_oBoundingBox; }
    uint64_t nMemoryBytes() const { return m_nMemoryBytes; }
    CGrainAllocator* poAllocator() const { return m_poAllocator; }
    const CVoxelSize& oVoxelSize() const { return m_oVoxelSize; }
    void SetVoxelSize(const CVoxelSize& oVoxelSize) { m_oVoxelSize = oVoxelSize; }

    uint32_t nBricks() const { return m_nBricks; }
    uint32_t nBricksX() const { return m_nBricksX; }
    uint32_t nBricksY() const { return m_nBricksY; }
    uint32_t nBricksZ() const { return m_nBricksZ; }
    const CBrick& oBrick(uint32_t nBrick) const { return m_paBricks[nBrick]; }
    // The brick that stands for every position outside the window.
    const CBrick& oBorderBrick() const { return m_oBorderBrick; }
    const T& tBorderValue() const { return m_oBorderBrick.tConstant(); }
    // The first voxel of brick n.
    TY3IntVector<int> vecBrickOrigin(uint32_t n) const
    {
        return TY3IntVector<int>(m_oDataWindow.vecMin.x + 256 * int(n % m_nBricksX),
                                 m_oDataWindow.vecMin.y + 256 * int((n / m_nBricksX) % m_nBricksY),
                                 m_oDataWindow.vecMin.z + 256 * int(n / (m_nBricksX * m_nBricksY)));
    }
    // The number of the brick at brick coordinates inside the grid (x fastest).
    uint32_t nBrickNumber(uint32_t bx, uint32_t by, uint32_t bz) const
    {
        return bx + m_nBricksX * (by + m_nBricksY * bz);
    }

    // Every brick, then the border brick, becomes constant v (under each brick's write lock).
    void Clear(const T& tValue);
    // Every position outside the window reads v.
    void SetBorderValue(const T& tValue) { m_oBorderBrick.SetToConstantValue(tValue); }

    // The value at a position; the border value outside the window. No lock: the brick's
    // change stamp tells whether a writer came in between, and then it reads under the
    // brick's read lock. Inline, and few instructions on the way: random reads miss the
    // caches, and how many of their misses overlap depends on how many reads fit into the
    // processor's window of instructions in flight.
    T tGetValue(const TY3IntVector<int>& vecPos) const
    {
        // Relative to the window and compared unsigned: a position below it wraps above.
        const uint32_t rx = uint32_t(vecPos.x) - uint32_t(m_oDataWindow.vecMin.x);
        const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
        const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
        // The window is whole bricks: the brick coordinates against the brick counts are the
        // window test, one branch for the three axes, and the brick's number follows from
        // them with the layer's stride a product of the counts alone (both products of the
        // position side by side, not one after the other).
        const uint32_t bx = rx >> 8, by = ry >> 8, bz = rz >> 8;
        if (int(bx >= m_nBricksX) | int(by >= m_nBricksY) | int(bz >= m_nBricksZ))
            return tBorderValue();
        const CBrick& oBrick = m_paBricks[bx + m_nBricksX * by + (m_nBricksX * m_nBricksY) * bz];
        // Most reads meet no change: they cost no locked instruction, so that the cache
        // misses of successive reads overlap.
        T t{};
        if (bStableRead(oBrick, rx, ry, rz, &t)) [[likely]]
            return t;
        return tLockedRead(oBrick, TY3IntVector<unsigned int>(rx & 255, ry & 255, rz & 255));
    }
    // The same without any lock or check: for phases in which nobody writes the grid.
    T tGetValueUnsafe(const TY3IntVector<int>& vecPos) const;
    // Under the brick's write lock, by the write rule; false outside the window or when a
    // grain block cannot be had.
    bool bSetValue(const TY3IntVector<int>& vecPos, const T& tValue);
    // The n values of the row that starts at vecPos and runs along x (the border value
    // outside the window), a grain's run at a time. No locks.
    void GetRowUnlocked(const TY3IntVector<int>& vecPos, int n, T* atValues) const;
    // The grain that holds a position: the constant grain of a constant brick, the border
    // brick's outside the window. No locks.
    const CGrain& oGrainAt(const TY3IntVector<int>& vecPos) const;
    // Where a voxel lies: its value, its place in its grain, its grain, the grain's place in
    // its brick, the brick and the brick's coordinates (each optional). Outside the window:
    // the border value, the border brick and its constant grain. Pointers stay valid until
    // the brick's state next changes.
    void LocateVoxel(const TY3IntVector<int>& vecPos, const T** pptValue, TY3IntVector<int>* pvecVoxelInGrain,
                     const CGrain** ppoGrain, TY3IntVector<int>* pvecGrainInBrick, const CBrick** ppoBrick,
                     TY3IntVector<int>* pvecBrick) const;

    // Neighbours in the first nCount directions of the direction table
    // (SparseGrid/Neighborhood.h), across grain and brick borders; outside the window the
    // border brick, its constant grain and its value stand in. No locks: for phases in which
    // nobody writes the grid.
    void GetBrickNeighbours(const TY3IntVector<unsigned int>& vecBrick, const CBrick** apoBricks,
                            unsigned int nCount) const;
    void GetGrainNeighbours(const TY3IntVector<unsigned int>& vecBrick,
                            const TY3IntVector<unsigned int>& vecGrain, const CGrain** apoGrains,
                            unsigned int nCount) const;
    void GetVoxelNeighbourValues(const TY3IntVector<unsigned int>& vecBrick,
                                 const TY3IntVector<unsigned int>& vecGrain,
                                 const TY3IntVector<unsigned int>& vecVoxel, T* atValues,
                                 unsigned int nCount) const;

    // Test seam: asked before every new brick array (Simplify's shrinking, window changes);
    // false makes that allocation fail. Returns the previous gate.
    using FBrickArrayGate = bool (*)();
    static FBrickArrayGate pfnSetBrickArrayGate(FBrickArrayGate pfnGate);
    // The brick covering a position inside the window (nullptr outside).
    const CBrick* poBrickAt(const TY3IntVector<int>& vecPos) const
    {
        return bInWindow(vecPos) ? &m_paBricks[nBrickOf(vecPos, nullptr)] : nullptr;
    }
    // Test seam: the window (and the brick counts it implies) that a reorder of the brick
    // array leaves to its caller.
    void SetWindowForTest(const TYIntegerBox<int>& oWindow) { SetWindow(oWindow); }

    CVoxelSize m_oVoxelSize;

protected:
    // An empty grid of that voxel size, for a field that fills the record itself (a copy).
    explicit TSparseGrid(const CVoxelSize& oVoxelSize) : m_oVoxelSize(oVoxelSize) {}
    // Over the box expanded to whole bricks; every brick fresh with constant 0. Raises
    // std::bad_alloc for a window too large to address or bricks that cannot be had.
    TSparseGrid(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize);
    // Every brick of the array takes its blocks from the grid's allocator.
    void GiveBricksTheAllocator()
    {
        for (uint32_t i = 0; i < m_nBricks; ++i)
            m_paBricks[i].m_poAllocator = m_poAllocator;
    }
    // The bricks go, then the allocator with its pages (ReleaseStorage).
    ~TSparseGrid();
    void ReleaseStorage();

    // Collapses uniform grains and bricks and recomputes statistics and boxes (a slab of a
    // brick's grains per item of a parallel loop), optionally shrinks the window to the
    // bricks that read otherwise than the border value (one brick at the window minimum when
    // none does), and compacts the allocator. fnBrick(brick, first voxel) sees every brick
    // once the statistics are current, for the totals of the field. nFieldBytes is the
    // field record's share of the memory figure. "Simplify: Out of memory" when a task or
    // the shrunken brick array ran out of memory (the window then stays). Needs the grid
    // alone. (Template: SparseGrid/SparseGridImpl.h.)
    template <class FBrick>
    void SimplifyGrid(IYActionProgress* poProgress, bool bShrink, uint64_t nFieldBytes, FBrick&& fnBrick);
    // The bricks for a new brick-aligned window: bricks inside both keep their contents,
    // new ones take the border value, the others are dropped. False (the grid unchanged)
    // when the brick array cannot be had. Needs the grid alone.
    bool bReplaceWindow(const TYIntegerBox<int>& oNewWindow);
    // A new brick array (the gate asked first); nullptr when it cannot be had.
    static CBrick* paNewBrickArray(uint64_t nBricks);
    // Brick counts of a brick-aligned window; false when the total cannot be addressed.
    static bool bBrickCounts(const TYIntegerBox<int>& oWindow, uint32_t anCounts[3], uint32_t* pnTotal);
    // Moves the contents of the bricks the current and the new window share into the new
    // array (brick counts anNewCounts); the old array keeps what the exchange gave it.
    void ExchangeBricksInto(CBrick* paNew, const TYIntegerBox<int>& oNewWindow,
                            const uint32_t anNewCounts[3]);
    void InstallWindow(const TYIntegerBox<int>& oWindow, CBrick* paBricks);
    // The window and the brick counts it implies; the brick array stays.
    void SetWindow(const TYIntegerBox<int>& oWindow);

    bool bInWindow(const TY3IntVector<int>& vecPos) const
    {
        return vecPos.x >= m_oDataWindow.vecMin.x && vecPos.x < m_oDataWindow.vecMax.x &&
               vecPos.y >= m_oDataWindow.vecMin.y && vecPos.y < m_oDataWindow.vecMax.y &&
               vecPos.z >= m_oDataWindow.vecMin.z && vecPos.z < m_oDataWindow.vecMax.z;
    }
    // Brick number and local coordinates of a position inside the window.
    uint32_t nBrickOf(const TY3IntVector<int>& vecPos, TY3IntVector<unsigned int>* pvecLocal) const
    {
        const uint32_t rx = uint32_t(vecPos.x) - uint32_t(m_oDataWindow.vecMin.x);
        const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
        const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
        if (pvecLocal)
            *pvecLocal = TY3IntVector<unsigned int>(rx & 255, ry & 255, rz & 255);
        return nBrickNumber(rx >> 8, ry >> 8, rz >> 8);
    }
    // Where a row along x from vecPos lies in the window: y and z relative to it, x relative
    // to it in 64 bits (so that rows far outside it cannot wrap in), the window's width, and
    // whether y and z are inside. Row loops split it into runs of one brick where x is inside.
    struct SRowPlace
    {
        uint32_t ry, rz;
        int64_t rx;
        int64_t nWindowX;
        bool bInsideYZ;
    };
    SRowPlace oRowPlace(const TY3IntVector<int>& vecPos) const
    {
        const uint32_t ry = uint32_t(vecPos.y) - uint32_t(m_oDataWindow.vecMin.y);
        const uint32_t rz = uint32_t(vecPos.z) - uint32_t(m_oDataWindow.vecMin.z);
        return {ry, rz, int64_t(vecPos.x) - int64_t(m_oDataWindow.vecMin.x), int64_t(m_nBricksX) * nBrickEdge,
                (ry >> 8) < m_nBricksY && (rz >> 8) < m_nBricksZ};
    }
    // The brick at brick coordinates, or the border brick outside the grid (coordinates
    // compared unsigned, so a step below 0 is outside).
    CBrick* poBrickAtCell(uint32_t bx, uint32_t by, uint32_t bz) const
    {
        if (bx >= m_nBricksX || by >= m_nBricksY || bz >= m_nBricksZ)
            return const_cast<CBrick*>(&m_oBorderBrick);
        return &m_paBricks[nBrickNumber(bx, by, bz)];
    }
    // The stored value of a brick-local position, read as it is.
    static T tStoredValue(const CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal);
    // The stored value read without the brick's lock; false when a change of the brick was
    // open or began meanwhile (*pt is then meaningless).
    static bool bTryStableRead(const CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal, T* pt);
    static bool bStableRead(const CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal, T* pt)
    {
        return bStableRead(oBrick, vecLocal.x, vecLocal.y, vecLocal.z, pt);
    }
    // The same at brick-local coordinates x, y and z (bits above the brick's 0..255 ignored).
    static bool bStableRead(const CBrick& oBrick, uint32_t x, uint32_t y, uint32_t z, T* pt)
    {
        using FieldAccess::tPeek;
        YReadWriteMutex::SStamp oStamp;
        oBrick.m_oLock.TakeStampUnchecked(&oStamp);
        {
            // A change, open already or begun meanwhile, may free the records or block read
            // here; both stay mapped while the grid lives (the allocator keeps them), so a
            // stale address reads something the check below discards.
            [[maybe_unused]] FieldAccess::SIgnoreReads oIgnore;
            const CGrain* paGrains = tPeek(oBrick.m_paGrains);
            if (!paGrains)
                *pt = tPeek(oBrick.m_oConstantGrain.m_tConstant);
            else
            {
                uint32_t nVoxelMask;
                const T* ptValues = ptGrainValues(paGrains[nGrainNumber(x, y, z)], &nVoxelMask);
                *pt = tPeek(ptValues[nVoxelNumber(x, y, z) & nVoxelMask]);
            }
        }
        return oBrick.m_oLock.bStableSince(oStamp);
    }
    // Where a grain's values are read, for a reader that a brick's stamp guards: its block, or
    // its record's constant; *pnVoxelMask gets 4095 or 0 to match. Picked without a branch:
    // whether a grain has a block is as random as the positions read, and a mispredicted
    // branch would throw away the reads behind it.
    static const T* ptGrainValues(const CGrain& oGrain, uint32_t* pnVoxelMask)
    {
        const uintptr_t nData = reinterpret_cast<uintptr_t>(FieldAccess::tPeek(oGrain.m_pData));
        const uintptr_t nHasData = uintptr_t(0) - uintptr_t(nData != 0);
        *pnVoxelMask = (nGrainVoxels - 1) & uint32_t(nHasData);
        return reinterpret_cast<const T*>((nData & nHasData) |
                                          (reinterpret_cast<uintptr_t>(&oGrain.m_tConstant) & ~nHasData));
    }
    // The value under the brick's read lock, once no writer without the lock is at work.
    static T tLockedRead(const CBrick& oBrick, const TY3IntVector<unsigned int>& vecLocal);

    // A change of every brick, for work that writes bricks without their locks (field
    // booleans, the allocator's compaction); End closes it early, before anything may
    // replace the brick array.
    class CChangeOfAllBricks
    {
    public:
        explicit CChangeOfAllBricks(const TSparseGrid& oGrid);
        ~CChangeOfAllBricks() { End(); }
        CChangeOfAllBricks(const CChangeOfAllBricks&) = delete;
        CChangeOfAllBricks& operator=(const CChangeOfAllBricks&) = delete;
        void End();

    private:
        const CBrick* m_paBricks;
        uint32_t m_nBricks;
    };

    CGrainAllocator* m_poAllocator = nullptr;
    CBrick* m_paBricks = nullptr;
    CBrick m_oBorderBrick;
    TYIntegerBox<int> m_oDataWindow;
    TYIntegerBox<int> m_oBoundingBox;
    TYIntegerRect<int> m_rcDataWindowXY;
    uint32_t m_nBricksX = 0;
    uint32_t m_nBricksY = 0;
    uint32_t m_nBricksZ = 0;
    uint32_t m_nBricks = 0;
    uint64_t m_nMemoryBytes = 0;

private:
    inline static std::atomic<FBrickArrayGate> s_pfnBrickArrayGate{nullptr};
};

} // namespace Kv
