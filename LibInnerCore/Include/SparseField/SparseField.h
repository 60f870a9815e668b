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
#include "SparseGrid/BrickCore.h"
#include "SparseGrid/GrainAllocator.h"
#include "SparseGrid/GrainCore.h"
#include "SparseGrid/SparseGridCore.h"
#include "SparseGrid/VoxelSize.h"

#include <memory>

#include <cstdint>

class IYActionProgress;

namespace Kv
{

template <typename T> class TZSlice;

template <typename T, typename TSum> class TSparseField;
template <typename T, typename TSum> class TSparseBrick;

// 16^3 values: a constant, or 4096 values in voxel-number order in a block.
template <typename T, typename TSum> class TSparseGrain : public TGrainCore<T>
{
    using Core = TGrainCore<T>;

public:
    using Core::bHasData;
    using Core::pData;
    using Core::tConstant;
    using CGrain = TSparseGrain;

    TSparseGrain() = default;
    // A grain that takes its blocks from the allocator.
    explicit TSparseGrain(CGrainAllocator* poAllocator) : Core(poAllocator) {}
    ~TSparseGrain();

    // All voxels v; the block, if any, goes back to the allocator.
    void SetToConstantValue(const T& tValue);
    // Gives the grain a block (filled with the constant when bFill); false when the
    // allocator cannot supply one, the grain unchanged.
    bool bAllocate(bool bFill);
    // The two grains exchange their values and statistics; false, both unchanged, when
    // a grain of another allocator needs a block its allocator cannot supply. No locks.
    bool bSwapContentsWith(TSparseGrain* poOther);

private:
    friend class TSparseField<T, TSum>;
    friend class TSparseBrick<T, TSum>;
    using Core::m_bFresh;
    using Core::m_bStatisticsValid;
    using Core::m_nPage;
    using Core::m_nSlot;
    using Core::m_oOccupiedBox;
    using Core::m_pData;
    using Core::m_poAllocator;
    using Core::m_tConstant;
};

// 256^3 values: a constant, or 4096 grains.
template <typename T, typename TSum>
class TSparseBrick : public TBrickCore<TSparseGrain<T, TSum>, SNoStatistics>
{
    using Core = TBrickCore<TSparseGrain<T, TSum>, SNoStatistics>;

public:
    using CGrain = TSparseGrain<T, TSum>;
    using CBrick = TSparseBrick;
    using Core::bFresh;
    using Core::bHasGrains;
    using Core::oGrain;
    using Core::oOccupiedBox;
    using Core::paGrains;
    using Core::tConstant;

    TSparseBrick() = default;
    ~TSparseBrick();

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

private:
    friend class TSparseField<T, TSum>;
    using Core::m_bChanged;
    using Core::m_bFresh;
    using Core::m_bStatisticsValid;
    using Core::m_nMemoryBytes;
    using Core::m_oConstantGrain;
    using Core::m_oLock;
    using Core::m_oOccupiedBox;
    using Core::m_paGrains;
    using Core::m_poAllocator;
    // Brick job of the field's Simplify: grain statistics, means and boxes under the read
    // lock, collapsing uniform grains and the uniform brick under the write lock.
    void Simplify();
};

// The grid core (SparseGrid/SparseGridCore.h) for values of type T, plus their sums.
template <typename T, typename TSum> class TSparseField : public TSparseGridCore<TSparseBrick<T, TSum>>
{
    using Core = TSparseGridCore<TSparseBrick<T, TSum>>;

public:
    static constexpr uint32_t nGrainVoxels = Grid::nGrainVoxels;
    static constexpr uint32_t nBrickGrains = Grid::nBrickGrains;
    using CGrain = TSparseGrain<T, TSum>;
    using CBrick = TSparseBrick<T, TSum>;
    using Core::nBrickNumber;
    using Core::oBrick;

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

    // Every position outside the window reads v.
    void SetBorderValue(const T& tValue) { m_oBorderBrick.SetToConstantValue(tValue); }

    CVoxelSize m_oVoxelSize;

protected:
    using Core::m_nBricks;
    using Core::m_nBricksX;
    using Core::m_nBricksY;
    using Core::m_nBricksZ;
    using Core::m_nMemoryBytes;
    using Core::m_oBorderBrick;
    using Core::m_oBoundingBox;
    using Core::m_oDataWindow;
    using Core::m_paBricks;
    using Core::m_poAllocator;
    using Core::m_rcDataWindowXY;
    using Core::poBrickAtCell;
};

using TColorSum = TComponentSum<S32BitColor, unsigned char, unsigned int, 4>;

// The flood fill's marks, colours summed per channel, the convolution's accumulation field
// (32-bit fixed-point values summed in 64 bits) and chamfer distances.
#define PLEXA_SPARSE_FIELD_EXTERN(T, TSum)                                                                   \
    extern template class TSparseGrain<T, TSum>;                                                             \
    extern template class TSparseBrick<T, TSum>;                                                             \
    extern template class TSparseField<T, TSum>;
PLEXA_SPARSE_FIELD_EXTERN(unsigned char, unsigned int)
PLEXA_SPARSE_FIELD_EXTERN(S32BitColor, TColorSum)
PLEXA_SPARSE_FIELD_EXTERN(unsigned int, unsigned long long)
PLEXA_SPARSE_FIELD_EXTERN(int, long long)
#undef PLEXA_SPARSE_FIELD_EXTERN

} // namespace Kv
