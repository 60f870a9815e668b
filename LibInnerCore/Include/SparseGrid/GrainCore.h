#pragma once

// A grain of a sparse grid: 16^3 voxels of one value type, a constant or 4096 values in a
// block of the grid's allocator (SGrainBlock). It keeps its constant, whether it is fresh
// (no value written yet), whether its statistics are current, the box of its voxels that
// differ from 0, and the statistics its value type adds (SStats, a base, which also
// supplies the statistics hooks Simplify calls; see SparseGrid/SparseGrid.h).
//
// Everybody reads a grain through the const calls. Only the grid's own code (its classes,
// accessors and walks, and the code of the grid folders through Grid::TStorage) writes one:
// writers elsewhere open a grain through the grid's write accessor.

#include "Concurrency/BrickLock.h"
#include "Math/IntegerBox.h"
#include "Simd/FastCopy.h"
#include "Simd/GrainKernels.h"
#include "SparseGrid/GrainAllocator.h"
#include "SparseGrid/GridLayout.h"
#include "SparseGrid/WriteRule.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Kv
{

template <typename T, typename SGrainStats, typename SBrickStats> class TSparseGrid;
template <typename T, typename SGrainStats, typename SBrickStats> class TGridBrick;
template <typename TGrid> class TReadAccessor;
template <typename TGrid> class TWriteAccessor;
namespace Grid
{
template <typename TGrid> struct TStorage;

// Whole blocks of one value type: filled, copied and exchanged by the grain kernels where the
// type has them.
template <typename T> void FillBlock(T* pt, const T& t)
{
    if constexpr (sizeof(T) == 2 && std::is_integral_v<T>)
        YSimd::FillGrainU16(pt, t);
    else if constexpr (sizeof(T) == 1 && std::is_integral_v<T>)
        YFastFill8(pt, uint8_t(t), nGrainVoxels);
    else
        std::fill_n(pt, nGrainVoxels, t);
}
template <typename T> void CopyBlock(T* ptTo, const T* ptFrom)
{
    if constexpr (sizeof(T) == 2 && std::is_integral_v<T>)
        YSimd::CopyGrainU16(ptTo, ptFrom);
    else
        YFastCopy(ptTo, ptFrom, uint64_t(nGrainVoxels) * sizeof(T));
}
template <typename T> void SwapBlocks(T* ptA, T* ptB)
{
    if constexpr (sizeof(T) == 2 && std::is_integral_v<T>)
        YSimd::SwapGrainU16(ptA, ptB);
    else
        std::swap_ranges(ptA, ptA + nGrainVoxels, ptB);
}
} // namespace Grid

template <typename T, typename SStats>
class TGridGrain : public SGrainBlock, public SStats, public Grid::SShape
{
public:
    using TValue = T;
    using CGrain = TGridGrain;

    TGridGrain() = default;
    // A grain that takes its blocks from the allocator.
    explicit TGridGrain(CGrainAllocator* poAllocator) : m_poAllocator(poAllocator) {}
    ~TGridGrain()
    {
        if (m_pData)
            m_poAllocator->Free(this);
    }
    TGridGrain(const TGridGrain&) = delete;
    TGridGrain& operator=(const TGridGrain&) = delete;

    // The block (voxel-number order) while the grain has one, else nullptr.
    const T* pData() const { return static_cast<const T*>(m_pData); }
    bool bHasData() const { return m_pData != nullptr; }

    // The value of every voxel while the grain has no block (its mean, after Simplify,
    // while it has one); fresh: no value written yet; the box of voxels that differ from 0,
    // current while the statistics are valid.
    const T& tConstant() const { return m_tConstant; }
    bool bFresh() const { return m_bFresh; }
    bool bStatisticsValid() const { return m_bStatisticsValid; }
    const TYIntegerBox<unsigned char>& oOccupiedBox() const { return m_oOccupiedBox; }
    CGrainAllocator* poAllocator() const { return m_poAllocator; }

private:
    template <typename, typename, typename> friend class TSparseGrid;
    template <typename, typename, typename> friend class TGridBrick;
    template <typename> friend class TReadAccessor;
    template <typename> friend class TWriteAccessor;
    template <typename> friend struct Grid::TStorage;
    friend typename SStats::TOwner;
    template <class TGrain, class TValue, class FChanges>
    friend EWrite eGrainWrite(TGrain& oGrain, const TValue& tFirst, FChanges&& fnChanges);

    T* ptBlock() const { return static_cast<T*>(m_pData); }
    // A writer changed the block's values: the next Simplify looks again.
    void InvalidateStatistics() { m_bStatisticsValid = false; }
    // The same for a writer that gave a fresh grain its values itself.
    void MarkWritten()
    {
        m_bFresh = false;
        m_bStatisticsValid = false;
    }

    // All voxels v; the block, if any, goes back to the allocator. The caller holds the
    // brick's write lock or owns the brick alone.
    void SetToConstantValue(const T& tValue)
    {
        m_tConstant = tValue;
        m_bStatisticsValid = true;
        m_bFresh = false;
        SStats::SetConstantStatistics(tValue);
        if (tValue != T{})
            m_oOccupiedBox = TYIntegerBox<unsigned char>({0, 0, 0}, {16, 16, 16});
        else
            m_oOccupiedBox.SetEmpty();
        if (m_pData)
            m_poAllocator->Free(this);
    }
    // Gives the grain a block (filled with the constant when bFill); false when the
    // allocator cannot supply one, the grain unchanged. The statistics stay: they still
    // describe a grain filled with its constant.
    bool bAllocate(bool bFill)
    {
        if (m_pData)
            return true;
        if (!m_poAllocator || !m_poAllocator->bAllocate(this))
            return false;
        if (bFill)
            Grid::FillBlock(ptBlock(), m_tConstant);
        m_bFresh = false;
        return true;
    }
    void CopyStatisticsFrom(const TGridGrain& oSource)
    {
        static_cast<SStats&>(*this) = static_cast<const SStats&>(oSource);
        m_tConstant = oSource.m_tConstant;
        m_oOccupiedBox = oSource.m_oOccupiedBox;
        m_bStatisticsValid = oSource.m_bStatisticsValid;
        m_bFresh = oSource.m_bFresh;
    }
    // The source's values and statistics; a clone of the source's allocator in progress
    // takes over the source's block (it holds the values already). False when no block can
    // be had.
    bool bCopyContentsFrom(const TGridGrain& oSource)
    {
        if (!oSource.m_pData)
        {
            SetToConstantValue(oSource.m_tConstant);
            return true;
        }
        if (m_poAllocator && m_poAllocator->bIsCloneInProgressOf(oSource.m_poAllocator))
        {
            // The clone already holds the values at the same page and slot.
            if (m_pData)
                m_poAllocator->Free(this);
            m_poAllocator->AdoptBlock(this, oSource.m_nPage, oSource.m_nSlot);
        }
        else
        {
            if (!m_pData && (!m_poAllocator || !m_poAllocator->bAllocate(this)))
                return false;
            Grid::CopyBlock(ptBlock(), oSource.pData());
        }
        CopyStatisticsFrom(oSource);
        return true;
    }
    // bCopyContentsFrom for a grain whose allocator is a clone in progress of the source's,
    // but for the block's adoption: the grain takes the source's statistics and, where the
    // source has a block, its page and slot, and then answers true for the caller to adopt the
    // block (CGrainAllocator::AdoptBlocks, for many grains under one lock).
    bool bTakeClonePlaceOf(const TGridGrain& oSource)
    {
        if (!oSource.m_pData)
        {
            SetToConstantValue(oSource.m_tConstant);
            return false;
        }
        if (m_pData)
            m_poAllocator->Free(this);
        m_nPage = oSource.m_nPage;
        m_nSlot = oSource.m_nSlot;
        CopyStatisticsFrom(oSource);
        return true;
    }
    // Copies a grain whose statistics are current into this grain's block, which it
    // already holds, and takes over those statistics. The values go around the cache: for
    // operations that do not read them again.
    void CopyCurrentGrainStreaming(const TGridGrain& oSource)
    {
        YFastCopyStreaming(ptBlock(), oSource.pData(), uint64_t(nGrainVoxels) * sizeof(T));
        CopyStatisticsFrom(oSource);
        m_bFresh = false;
    }
    // The two grains exchange their values and statistics; false, both unchanged, when a
    // grain of another allocator needs a block its allocator cannot supply. No locks.
    bool bSwapContents(TGridGrain& oOther)
    {
        if (m_poAllocator == oOther.m_poAllocator)
            CGrainAllocator::ExchangeBlocks(m_poAllocator, this, &oOther);
        else if (m_pData && oOther.m_pData)
            Grid::SwapBlocks(ptBlock(), oOther.ptBlock());
        else if (m_pData || oOther.m_pData)
        {
            TGridGrain& oFull = m_pData ? *this : oOther;
            TGridGrain& oEmpty = m_pData ? oOther : *this;
            if (!oEmpty.m_poAllocator || !oEmpty.m_poAllocator->bAllocate(&oEmpty))
                return false;
            Grid::CopyBlock(oEmpty.ptBlock(), oFull.pData());
            oFull.m_poAllocator->Free(&oFull);
        }
        std::swap(static_cast<SStats&>(*this), static_cast<SStats&>(oOther));
        std::swap(m_tConstant, oOther.m_tConstant);
        std::swap(m_oOccupiedBox, oOther.m_oOccupiedBox);
        std::swap(m_bStatisticsValid, oOther.m_bStatisticsValid);
        std::swap(m_bFresh, oOther.m_bFresh);
        return true;
    }
    bool bSwapContentsWith(TGridGrain* poOther) { return bSwapContents(*poOther); }
    // Simplify's look at the grain: recomputes its statistics (the value type's hook reads
    // the block, poNext's read ahead); true when all its values are equal, so that the
    // caller makes it constant. A grain without a block only loses its freshness.
    bool bAnalyze(const TGridGrain* poNext)
    {
        if (!m_pData)
        {
            m_bFresh = false;
            return false;
        }
        if (m_bStatisticsValid)
            return false;
        m_bStatisticsValid = true;
        return SStats::bAnalyzeBlock(pData(), poNext ? poNext->m_pData : nullptr, &m_tConstant,
                                     &m_oOccupiedBox);
    }

    // Collapses a uniform grain (under its brick's write lock) and recomputes its
    // statistics; poNext is read ahead.
    template <class TBrick> void Simplify(TBrick& oBrick, const TGridGrain* poNext)
    {
        if (!bAnalyze(poNext))
            return;
        CScopedWriteLock oLock(oBrick.oLock());
        SetToConstantValue(pData()[0]);
    }

    CGrainAllocator* m_poAllocator = nullptr;
    T m_tConstant{};
    TYIntegerBox<unsigned char> m_oOccupiedBox;
    bool m_bStatisticsValid = true;
    bool m_bFresh = true;
};

} // namespace Kv
