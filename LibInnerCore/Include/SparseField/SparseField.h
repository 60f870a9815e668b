#pragma once

// The density field's sparse grid for other value types: bricks of 256^3 voxels made of
// grains of 16^3 voxels, constant bricks and grains that store one value, grain blocks
// from the field's own allocator (element size sizeof(T)), a read-write lock per brick,
// and a border brick whose constant stands for every position outside the data window.
// Non-zero plays the part of the density field's "inside". TSum is the type in which
// values are summed for means.
//
// Instantiated for unsigned char (the flood fill's mark field), for 32-bit colours summed
// per channel (colour layers for slice exports), for unsigned 32-bit values (the
// convolution's accumulation field) and for int (the chamfer distances of the offset and
// merge passes).

#include "Concurrency/ReadWriteMutex.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "SparseField/32BitColor.h"
#include "SparseField/ComponentSum.h"
#include "SparseGrid/GrainAllocator.h"
#include "SparseGrid/VoxelSize.h"

#include <memory>

#include <cstdint>

class IYActionProgress;

namespace Kv
{

template <typename T> class TZSlice;

template <typename T, typename TSum> class TSparseField
{
public:
    static constexpr uint32_t nGrainVoxels = 4096;
    static constexpr uint32_t nBrickGrains = 4096;

    // 16^3 values: a constant, or 4096 values in voxel-number order in a block.
    class CGrain : public SGrainBlock
    {
    public:
        CGrain() = default;
        // A grain that takes its blocks from the allocator.
        explicit CGrain(CGrainAllocator* poAllocator) : m_poAllocator(poAllocator) {}
        ~CGrain();
        CGrain(const CGrain&) = delete;
        CGrain& operator=(const CGrain&) = delete;

        T* pData() const { return static_cast<T*>(m_pData); }
        bool bHasData() const { return m_pData != nullptr; }
        // All voxels v; the block, if any, goes back to the allocator.
        void SetToConstantValue(const T& tValue);
        // Gives the grain a block (filled with the constant when bFill); false when the
        // allocator cannot supply one, the grain unchanged.
        bool bAllocate(bool bFill);
        // The two grains exchange their values and statistics; false, both unchanged, when
        // a grain of another allocator needs a block its allocator cannot supply. No locks.
        bool bSwapContentsWith(CGrain* poOther);

        // The grain's state, kept by the grid and read here: the value of every voxel while
        // the grain has no block (its mean after Simplify while it has one); fresh: no value
        // written yet; the box of voxels that differ from 0, current while the statistics
        // are valid.
        const T& tConstant() const { return m_tConstant; }
        bool bFresh() const { return m_bFresh; }
        bool bStatisticsValid() const { return m_bStatisticsValid; }
        const TYIntegerBox<unsigned char>& oOccupiedBox() const { return m_oOccupiedBox; }
        CGrainAllocator* poAllocator() const { return m_poAllocator; }
        // For writers that change the block's values directly: the next Simplify looks again.
        void InvalidateStatistics() { m_bStatisticsValid = false; }
        // The same for a writer that gave a fresh grain its values itself.
        void MarkWritten()
        {
            m_bFresh = false;
            m_bStatisticsValid = false;
        }

    private:
        friend class TSparseField;

        CGrainAllocator* m_poAllocator = nullptr;
        T m_tConstant{};
        bool m_bStatisticsValid = true;
        bool m_bFresh = true;
        TYIntegerBox<unsigned char> m_oOccupiedBox;
    };

    // 256^3 values: a constant, or 4096 grains.
    class CBrick
    {
    public:
        CBrick() = default;
        ~CBrick();
        CBrick(const CBrick&) = delete;
        CBrick& operator=(const CBrick&) = delete;

        bool bHasGrains() const { return m_paGrains != nullptr; }
        const T& tConstant() const { return m_oConstantGrain.tConstant(); }
        CGrain& oGrain(uint32_t nGrain) { return m_paGrains ? m_paGrains[nGrain] : m_oConstantGrain; }
        const CGrain& oGrain(uint32_t nGrain) const
        {
            return m_paGrains ? m_paGrains[nGrain] : m_oConstantGrain;
        }

        // Under the brick's write lock: drops the grains; all voxels v.
        void SetToConstantValue(const T& tValue);
        // The same for a caller that holds the write lock or owns the field alone.
        void SetConstantUnlocked(const T& tValue);
        // Under the brick's write lock; false when storage cannot be had.
        bool bSetValue(const TY3IntVector<unsigned int>& vecLocal, T tValue);
        // Gives a constant brick its 4096 grains, each constant with the brick's value; no
        // lock. False when the grain array cannot be created.
        bool bAllocate();
        // The same under the name the grid's write rule calls.
        bool bTryAllocate() { return bAllocate(); }
        // Takes the source's values, statistics and flags (the memory estimate stays); a
        // clone of the source's allocator in progress takes over the source's blocks. False
        // when storage runs out. No locks besides the constant case's write lock.
        bool bCopyContentsFrom(const CBrick* poSource);

        // The brick's state, kept by the grid and read here, as the grain's; changed: written
        // since it was last looked at. The memory figure is current after Simplify.
        bool bFresh() const { return m_bFresh; }
        bool bStatisticsValid() const { return m_bStatisticsValid; }
        bool bChanged() const { return m_bChanged; }
        const TYIntegerBox<unsigned short int>& oOccupiedBox() const { return m_oOccupiedBox; }
        uint64_t nMemoryBytes() const { return m_nMemoryBytes; }
        CGrainAllocator* poAllocator() const { return m_poAllocator; }
        // The grain array while the brick has grains, else nullptr.
        CGrain* paGrains() const { return m_paGrains; }
        YReadWriteMutex& oLock() const { return m_oLock; }
        // For writers that change grains directly: the next Simplify looks again.
        void InvalidateStatistics() { m_bStatisticsValid = false; }
        void MarkChanged() { m_bChanged = true; }
        // Test seam: the flags that writers and Simplify keep, set, so that a test can start
        // from a state it cannot reach through writes alone.
        void SetFlagsForTest(bool bChanged, bool bStatisticsValid)
        {
            m_bChanged = bChanged;
            m_bStatisticsValid = bStatisticsValid;
        }

    private:
        friend class TSparseField;
        // Brick job of the field's Simplify: grain statistics, means and boxes under the read
        // lock, collapsing uniform grains and the uniform brick under the write lock.
        void Simplify();

        CGrainAllocator* m_poAllocator = nullptr;
        CGrain* m_paGrains = nullptr;
        CGrain m_oConstantGrain;
        TYIntegerBox<unsigned short int> m_oOccupiedBox;
        uint64_t m_nMemoryBytes = 0;
        bool m_bChanged = false;
        bool m_bStatisticsValid = true;
        bool m_bFresh = true;
        mutable YReadWriteMutex m_oLock;
    };

    // Over the box expanded to whole bricks; every brick fresh with constant 0. Raises
    // std::bad_alloc for a window too large to address.
    TSparseField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize);
    virtual ~TSparseField();
    TSparseField(const TSparseField&) = delete;
    TSparseField& operator=(const TSparseField&) = delete;

    // Every brick, then the border brick, becomes constant v.
    void Clear(const T& tValue);
    // Collapses uniform grains and bricks, recomputes boxes, means and memory estimates (one
    // pool job per brick), optionally shrinks the window to the bricks that differ from the
    // border value (a single brick at the window minimum when none does), and compacts the
    // allocator. "Simplify: Out of memory" when the shrunken brick array cannot be had
    // (the window then stays). Needs the field alone.
    void Simplify(IYActionProgress* poProgress, bool bShrink);
    // Re-grids the brick array to cover the box (expanded to whole bricks): bricks inside both
    // keep their contents, new ones take the border value, the others are dropped. The new
    // array is made whole before anything moves, so a failure (false, "bSetBrickBox: Out of
    // memory") leaves the field as it was. Needs the field alone.
    bool bSetBrickBox(const TYIntegerBox<int>& oBox);
    // Test seam: asked before the new brick array is made; false makes that fail. Returns the
    // previous gate.
    using FBrickArrayGate = bool (*)();
    static FBrickArrayGate pfnSetBrickArrayGate(FBrickArrayGate pfnGate);
    // The border value outside the window; read under the brick's read lock.
    T tGetValue(const TY3IntVector<int>& vecPos) const;
    // False outside the window or when storage cannot be had.
    bool bSetValue(const TY3IntVector<int>& vecPos, T tValue);
    // The n values of the row that starts at vecPos and runs along x (the border value
    // outside the window), a grain's run at a time. No locks: for phases in which nobody
    // writes the field.
    void GetRowUnlocked(const TY3IntVector<int>& vecPos, int n, T* atValues) const;
    // The grain that holds a position: the constant grain of a constant brick, the border
    // brick's outside the window. No locks: for phases in which nobody writes the field.
    const CGrain& oGrainAt(const TY3IntVector<int>& vecPos) const;

    // Neighbours in the first nCount directions of the direction table
    // (SparseGrid/Neighborhood.h) across grain and brick borders; outside the window the
    // border brick, its constant grain and its value. No locks.
    void GetBrickNeighborhood(const TY3IntVector<unsigned int>& vecBrick, CBrick** apoBricks,
                              unsigned int nCount);
    void GetGrainNeighborhood(const TY3IntVector<unsigned int>& vecBrick,
                              const TY3IntVector<unsigned int>& vecGrain, CGrain** apoGrains,
                              unsigned int nCount);
    void GetVoxelNeighborhood(const TY3IntVector<unsigned int>& vecBrick,
                              const TY3IntVector<unsigned int>& vecGrain,
                              const TY3IntVector<unsigned int>& vecVoxel, T* atValues,
                              unsigned int nCount) const;

    // The layer at voxel height z over the window's XY rectangle (the reused slice when its
    // rectangle matches); only the part inside the clip is written. A layer outside the
    // window reads the border value. Colour and integer fields.
    std::shared_ptr<TZSlice<T>> poGetZSlice(int z, std::shared_ptr<TZSlice<T>> poReuse,
                                            const TYIntegerRect<int>* prcClip = nullptr) const;
    // Writes the part of the slice inside the clip (default: the window's rectangle) into
    // layer z, brick by brick under each brick's write lock, keeping bricks and grains that
    // the values leave unchanged constant. A layer outside the window writes nothing. False
    // when some grain's storage could not be had (that grain keeps its constant). Integer
    // fields.
    bool SetZSlice(int z, const TZSlice<T>& oSlice, const TYIntegerRect<int>* prcClip = nullptr);
    // The layer at a fractional height, each channel blended between the two nearest layers.
    std::shared_ptr<TZSlice<T>> poGetZSlice(float fHeight, std::shared_ptr<TZSlice<T>> poReuse) const;

    CBrick& oBrick(uint32_t nBrick) { return m_paBricks[nBrick]; }
    const CBrick& oBrick(uint32_t nBrick) const { return m_paBricks[nBrick]; }
    // The number of the brick at brick coordinates inside the grid (x fastest).
    uint32_t nBrickNumber(uint32_t bx, uint32_t by, uint32_t bz) const
    {
        return bx + m_nBricksX * (by + m_nBricksY * bz);
    }

    CGrainAllocator* m_poAllocator = nullptr;
    CBrick* m_paBricks = nullptr;
    CBrick m_oBorderBrick;
    TYIntegerBox<int> m_oDataWindow;
    TYIntegerBox<int> m_oBoundingBox;
    CVoxelSize m_oVoxelSize;
    TYIntegerRect<int> m_rcDataWindowXY;
    uint32_t m_nBricksX = 0;
    uint32_t m_nBricksY = 0;
    uint32_t m_nBricksZ = 0;
    uint32_t m_nBricks = 0;
    uint64_t m_nMemoryBytes = 0;

private:
    // The brick at brick coordinates, or the border brick outside the grid (coordinates
    // compared unsigned, so a step below 0 is outside).
    CBrick* poBrickAtCell(uint32_t bx, uint32_t by, uint32_t bz) const;
};

using TColorSum = TComponentSum<S32BitColor, unsigned char, unsigned int, 4>;

extern template class TSparseField<unsigned char, unsigned int>;
extern template class TSparseField<S32BitColor, TColorSum>;
// The convolution's accumulation field: 32-bit fixed-point values summed in 64 bits.
extern template class TSparseField<unsigned int, unsigned long long>;
extern template class TSparseField<int, long long>;

} // namespace Kv
