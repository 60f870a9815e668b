#pragma once

// The sparse grid of values of other types than densities (SparseGrid/SparseGrid.h): bricks
// of 256^3 voxels made of grains of 16^3 voxels, constant bricks and grains that store one
// value, grain blocks from the field's own allocator (element size sizeof(T)), a read-write
// lock per brick, and a border brick whose constant stands for every position outside the
// data window. Non-zero plays the part of the density field's "inside". TSum is the type in
// which values are summed for means.
//
// Instantiated for unsigned char (the flood fill's mark field), for 32-bit colours summed
// per channel (colour layers for slice exports), for unsigned 32-bit values (the
// convolution's accumulation field) and for int (the chamfer distances of the offset and
// merge passes).

#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "SparseField/32BitColor.h"
#include "SparseField/ComponentSum.h"
#include "SparseGrid/SparseGrid.h"

#include <memory>

#include <cstdint>

class IYActionProgress;

namespace Kv
{

template <typename T> class TZSlice;
template <typename T, typename TSum> class TSparseField;

// The statistics hooks of the sparse fields (SparseGrid/SparseGrid.h): no statistics beyond
// the occupied box; grain constants and means summed in TSumType.
template <typename TValue, typename TSumType> struct TSumStatistics
{
    using TOwner = TSparseField<TValue, TSumType>;
    using TSum = TSumType;

    void SetConstantStatistics(const TValue&) {}
    // Simplify's look at a block, value by value.
    bool bAnalyzeBlock(const TValue* pt, const void* pNext, TValue* ptMean,
                       TYIntegerBox<unsigned char>* poOccupied);
    static void AddToSum(TSum& oSum, const TValue& t);
    static TValue tMeanOf4096(const TSum& oSum);
};

// The bricks of sparse fields add nothing; their memory figures are those of their records.
struct SSparseBrickStatistics
{
    static constexpr uint64_t nConstantBrickBytes = 344;
    static constexpr uint64_t nAllocatedBrickBytes = 164184;

    template <typename TValue> void SetConstantStatistics(const TValue&) {}
    void ClearStatistics() {}
    template <typename TGrainStats> void IncludeGrain(const TGrainStats&, const TY3IntVector<int>&) {}
};

template <typename T, typename TSum> using TSparseGrain = TGridGrain<T, TSumStatistics<T, TSum>>;
template <typename T, typename TSum>
using TSparseBrick = TGridBrick<T, TSumStatistics<T, TSum>, SSparseBrickStatistics>;
template <typename T, typename TSum>
using TSparseFieldGrid = TSparseGrid<T, TSumStatistics<T, TSum>, SSparseBrickStatistics>;

// The sparse grid (SparseGrid/SparseGrid.h) of values of type T, plus what only these fields
// do: layers as Z slices.
template <typename T, typename TSum> class TSparseField : public TSparseFieldGrid<T, TSum>
{
    using Base = TSparseFieldGrid<T, TSum>;
    template <typename> friend struct Grid::TStorage;
    template <typename> friend class TReadAccessor;
    template <typename> friend class TWriteAccessor;

public:
    using CGrain = TSparseGrain<T, TSum>;
    using CBrick = TSparseBrick<T, TSum>;
    using Base::m_oVoxelSize;
    using Base::nBrickNumber;
    // Read and write accessors for loops over voxels (SparseField/SparseFieldAccessors.h).
    using CReadAccessor = TReadAccessor<TSparseField>;
    using CWriteAccessor = TWriteAccessor<TSparseField>;

    // Over the box expanded to whole bricks; every brick fresh with constant 0. Raises
    // std::bad_alloc for a window too large to address.
    TSparseField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize) : Base(oBox, oVoxelSize) {}
    virtual ~TSparseField() = default;

    // Collapses uniform grains and bricks, recomputes boxes, means and memory figures,
    // optionally shrinks the window to the bricks that differ from the border value (a
    // single brick at the window minimum when none does), and compacts the allocator.
    // "Simplify: Out of memory" when the shrunken brick array cannot be had (the window then
    // stays). Needs the field alone.
    void Simplify(IYActionProgress* poProgress, bool bShrink);
    // Re-grids the brick array to cover the box (expanded to whole bricks): bricks inside both
    // keep their contents, new ones take the border value, the others are dropped. The new
    // array is made whole before anything moves, so a failure (false, "bSetBrickBox: Out of
    // memory") leaves the field as it was. Needs the field alone.
    bool bSetBrickBox(const TYIntegerBox<int>& oBox);

    // The grid's neighbourhoods under the names the flood fill gives them.
    void GetBrickNeighborhood(const TY3IntVector<unsigned int>& vecBrick, const CBrick** apoBricks,
                              unsigned int nCount) const
    {
        this->GetBrickNeighbours(vecBrick, apoBricks, nCount);
    }
    void GetGrainNeighborhood(const TY3IntVector<unsigned int>& vecBrick,
                              const TY3IntVector<unsigned int>& vecGrain, const CGrain** apoGrains,
                              unsigned int nCount) const
    {
        this->GetGrainNeighbours(vecBrick, vecGrain, apoGrains, nCount);
    }
    void GetVoxelNeighborhood(const TY3IntVector<unsigned int>& vecBrick,
                              const TY3IntVector<unsigned int>& vecGrain,
                              const TY3IntVector<unsigned int>& vecVoxel, T* atValues,
                              unsigned int nCount) const
    {
        this->GetVoxelNeighbourValues(vecBrick, vecGrain, vecVoxel, atValues, nCount);
    }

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

protected:
    using Base::m_nBricks;
    using Base::m_nBricksX;
    using Base::m_nBricksY;
    using Base::m_nBricksZ;
    using Base::m_nMemoryBytes;
    using Base::m_oBorderBrick;
    using Base::m_oBoundingBox;
    using Base::m_oDataWindow;
    using Base::m_paBricks;
    using Base::m_poAllocator;
    using Base::m_rcDataWindowXY;
    using Base::poBrickAtCell;
};

using TColorSum = TComponentSum<S32BitColor, unsigned char, unsigned int, 4>;

// The sparse fields the engine compiles, X(value type, sum type): the flood fill's marks,
// colours summed per channel, the convolution's accumulation field (32-bit fixed-point values
// summed in 64 bits) and chamfer distances.
#define PLEXA_SPARSE_FIELD_TYPES(X)                                                                          \
    X(unsigned char, unsigned int)                                                                           \
    X(S32BitColor, TColorSum)                                                                                \
    X(unsigned int, unsigned long long)                                                                      \
    X(int, long long)

#define PLEXA_SPARSE_FIELD_EXTERN(T, TSum)                                                                   \
    extern template class TSparseGrid<T, TSumStatistics<T, TSum>, SSparseBrickStatistics>;                   \
    extern template class TSparseField<T, TSum>;
PLEXA_SPARSE_FIELD_TYPES(PLEXA_SPARSE_FIELD_EXTERN)
#undef PLEXA_SPARSE_FIELD_EXTERN

} // namespace Kv
