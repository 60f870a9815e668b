#pragma once

// A brick of a sparse grid: 256^3 voxels, a constant (its constant grain stands for all of
// its grains) or 4096 grains. It keeps its read-write lock, its fresh, changed and
// statistics flags, the box of voxels that differ from 0, its memory figure and the
// statistics its value type adds (SBrickStats, a base, with the hooks Simplify calls).
//
// Its grain array comes from the grid's allocator and goes back to it (RetireArray), which
// keeps the memory mapped while the grid lives: readers that read without the lock may
// hold a stale address and only read what their change check then discards.
//
// Everybody reads a brick through the const calls; only the grid's own code writes one.

#include "Concurrency/BrickLock.h"
#include "Concurrency/ReadWriteMutex.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "SparseGrid/GrainAllocator.h"
#include "SparseGrid/GrainCore.h"
#include "SparseGrid/GridLayout.h"
#include "SparseGrid/WriteRule.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace Kv
{

namespace Grid
{
// Grows oInto to hold oBox moved by vecOffset (an empty oInto, its minimum above its maximum,
// becomes the moved box).
template <typename T, typename U>
void IncludeBox(TYIntegerBox<T>& oInto, const TYIntegerBox<U>& oBox, const TY3IntVector<int>& vecOffset)
{
    for (int i = 0; i < 3; ++i)
    {
        oInto.vecMin[i] = T(std::min<int64_t>(oInto.vecMin[i], int64_t(vecOffset[i]) + oBox.vecMin[i]));
        oInto.vecMax[i] = T(std::max<int64_t>(oInto.vecMax[i], int64_t(vecOffset[i]) + oBox.vecMax[i]));
    }
}
template <typename T> bool bBoxNonEmpty(const TYIntegerBox<T>& oBox)
{
    return oBox.vecMax.x > oBox.vecMin.x && oBox.vecMax.y > oBox.vecMin.y && oBox.vecMax.z > oBox.vecMin.z;
}
} // namespace Grid

template <typename T, typename SGrainStats, typename SBrickStats>
class TGridBrick : public SBrickStats, public Grid::SShape
{
public:
    using TValue = T;
    using CGrain = TGridGrain<T, SGrainStats>;
    using CBrick = TGridBrick;
    static constexpr uint64_t nGrainArrayBytes = uint64_t(nBrickGrains) * sizeof(CGrain);

    TGridBrick() = default;
    ~TGridBrick() { DeleteGrains(); }
    TGridBrick(const TGridBrick&) = delete;
    TGridBrick& operator=(const TGridBrick&) = delete;

    bool bHasGrains() const { return m_paGrains != nullptr; }
    const T& tConstant() const { return m_oConstantGrain.tConstant(); }
    // Grain g, or the constant grain while the brick is constant.
    const CGrain& oGrain(uint32_t nGrain) const { return m_paGrains ? m_paGrains[nGrain] : m_oConstantGrain; }

    // Changed: written since it was last saved or looked at. The memory figure is current
    // after Simplify.
    bool bFresh() const { return m_bFresh; }
    bool bStatisticsValid() const { return m_bStatisticsValid; }
    bool bChanged() const { return m_bChanged; }
    const TYIntegerBox<unsigned short int>& oOccupiedBox() const { return m_oOccupiedBox; }
    uint64_t nMemoryBytes() const { return m_nMemoryBytes; }
    CGrainAllocator* poAllocator() const { return m_poAllocator; }

    // Test seam: the flags that writers and Simplify keep, set, so that a test can start
    // from a state it cannot reach through writes alone.
    void SetFlagsForTest(bool bChanged, bool bStatisticsValid)
    {
        m_bChanged = bChanged;
        m_bStatisticsValid = bStatisticsValid;
    }

private:
    template <typename, typename, typename> friend class TSparseGrid;
    template <typename> friend class TReadAccessor;
    template <typename> friend class TWriteAccessor;
    template <typename> friend struct Grid::TStorage;
    template <typename, typename> friend class TGridGrain;
    friend typename SGrainStats::TOwner;
    template <class TBrick, class TValue, class FChanges>
    friend EWrite eBrickWrite(TBrick& oBrick, const TValue& tFirst, FChanges&& fnChanges);

    // Memory figures of a constant brick and of one with its grain array.
    static constexpr uint64_t nConstantBytes()
    {
        if constexpr (requires { SBrickStats::nConstantBrickBytes; })
            return SBrickStats::nConstantBrickBytes;
        else
            return sizeof(TGridBrick);
    }
    static constexpr uint64_t nAllocatedBytes()
    {
        if constexpr (requires { SBrickStats::nAllocatedBrickBytes; })
            return SBrickStats::nAllocatedBrickBytes;
        else
            return sizeof(TGridBrick) + nGrainArrayBytes;
    }

    // A change of the brick's contents, open for the object's lifetime: what writers that
    // work without the brick's write lock wrap around their writes, so that readers without
    // the lock notice them; the write lock opens one by itself.
    class CChange
    {
    public:
        explicit CChange(const TGridBrick& oBrick) : m_oLock(oBrick.m_oLock) { m_oLock.BeginChange(); }
        ~CChange() { m_oLock.EndChange(); }
        CChange(const CChange&) = delete;
        CChange& operator=(const CChange&) = delete;

    private:
        YReadWriteMutex& m_oLock;
    };

    YReadWriteMutex& oLock() const { return m_oLock; }
    CGrain& oGrain(uint32_t nGrain) { return m_paGrains ? m_paGrains[nGrain] : m_oConstantGrain; }
    CGrain* paGrains() const { return m_paGrains; }
    // A writer changed the brick's grains: the next Simplify looks again.
    void InvalidateStatistics() { m_bStatisticsValid = false; }
    void MarkChanged() { m_bChanged = true; }
    void MarkWritten()
    {
        m_bChanged = true;
        m_bStatisticsValid = false;
    }

    void DeleteGrains()
    {
        if (!m_paGrains)
            return;
        CGrain* paGrains = m_paGrains;
        __atomic_store_n(&m_paGrains, nullptr, __ATOMIC_RELAXED);
        std::destroy_n(paGrains, nBrickGrains);
        if (m_poAllocator)
            m_poAllocator->RetireArray(paGrains, nGrainArrayBytes);
        else
            ::operator delete(paGrains);
    }
    // Takes the write lock; drops the grains; all voxels v.
    void SetToConstantValue(const T& tValue)
    {
        CScopedWriteLock oLock(m_oLock);
        SetConstantUnlocked(tValue);
    }
    // The same for a caller that holds the write lock or owns the grid alone.
    void SetConstantUnlocked(const T& tValue)
    {
        CChange oChange(*this);
        DeleteGrains();
        m_bChanged = tValue != m_oConstantGrain.tConstant();
        m_bStatisticsValid = true;
        m_bFresh = false;
        SBrickStats::SetConstantStatistics(tValue);
        m_oConstantGrain.SetToConstantValue(tValue);
        if (tValue != T{})
            m_oOccupiedBox = TYIntegerBox<unsigned short int>({0, 0, 0}, {256, 256, 256});
        else
            m_oOccupiedBox.SetEmpty();
    }
    // Gives a constant brick its 4096 grains, all constant with the brick's value. No lock
    // (the caller holds the write lock). Raises std::bad_alloc.
    bool bAllocate()
    {
        if (m_paGrains)
            return true;
        void* pRaw = m_poAllocator ? m_poAllocator->pTakeArray(nGrainArrayBytes)
                                   : ::operator new(nGrainArrayBytes, std::nothrow);
        if (!pRaw)
            throw std::bad_alloc();
        CGrain* paGrains = static_cast<CGrain*>(pRaw);
        std::uninitialized_default_construct_n(paGrains, nBrickGrains);
        CGrain oTemplate;
        oTemplate.SetToConstantValue(m_oConstantGrain.tConstant());
        for (uint32_t g = 0; g < nBrickGrains; ++g)
        {
            CGrain& o = paGrains[g];
            o.m_poAllocator = m_poAllocator;
            o.CopyStatisticsFrom(oTemplate);
        }
        CChange oChange(*this);
        __atomic_store_n(&m_paGrains, paGrains, __ATOMIC_RELAXED);
        m_bFresh = false;
        return true;
    }
    // bAllocate for callers that answer running out of memory with false.
    bool bTryAllocate()
    {
        try
        {
            return bAllocate();
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    // For a writer that fills the brick's grains itself: a fresh brick takes 0 first, a
    // constant brick gets its grains, and the brick is marked changed with its statistics
    // stale. The caller holds the write lock or owns the brick alone. False when memory ran
    // out (the brick unchanged).
    bool bOpenGrainsUnlocked()
    {
        if (m_bFresh)
            SetConstantUnlocked(T{});
        if (!bTryAllocate())
            return false;
        MarkWritten();
        return true;
    }
    // Takes the source's values, statistics and flags (the memory figure stays); a clone of
    // the source's allocator in progress takes over the source's blocks. False when memory
    // runs out. No lock but the constant case's write lock.
    bool bCopyContentsFrom(const TGridBrick& oSource)
    {
        if (!oSource.m_paGrains)
        {
            SetToConstantValue(oSource.tConstant());
            return true;
        }
        CChange oChange(*this);
        if (!bTryAllocate())
            return false;
        if (m_poAllocator && m_poAllocator->bIsCloneInProgressOf(oSource.m_poAllocator))
            AdoptClonedGrains(oSource);
        else
            for (uint32_t g = 0; g < nBrickGrains; ++g)
                if (!m_paGrains[g].bCopyContentsFrom(oSource.m_paGrains[g]))
                    return false;
        static_cast<SBrickStats&>(*this) = static_cast<const SBrickStats&>(oSource);
        m_oConstantGrain.m_tConstant = oSource.m_oConstantGrain.tConstant();
        m_oOccupiedBox = oSource.m_oOccupiedBox;
        m_bChanged = oSource.m_bChanged;
        m_bStatisticsValid = oSource.m_bStatisticsValid;
        m_bFresh = oSource.m_bFresh;
        return true;
    }
    bool bCopyContentsFrom(const TGridBrick* poSource) { return bCopyContentsFrom(*poSource); }
    // The grains of a brick whose allocator is a clone in progress of the source's take over
    // the source grains' blocks, which the clone holds already: the blocks are adopted in
    // batches under one lock each, since the workers of a field copy adopt them all at once.
    void AdoptClonedGrains(const TGridBrick& oSource)
    {
        constexpr uint32_t nBatch = 256;
        SGrainBlock* apoBatch[nBatch];
        uint32_t n = 0;
        for (uint32_t g = 0; g < nBrickGrains; ++g)
        {
            if (!m_paGrains[g].bTakeClonePlaceOf(oSource.m_paGrains[g]))
                continue;
            apoBatch[n++] = &m_paGrains[g];
            if (n == nBatch)
                m_poAllocator->AdoptBlocks(apoBatch, n), n = 0;
        }
        if (n > 0)
            m_poAllocator->AdoptBlocks(apoBatch, n);
    }
    // Exchanges the contents (not the memory figure) with a brick of the same allocator:
    // only pointers and summaries move, nothing can fail.
    bool bSwapContents(TGridBrick& oOther)
    {
        CChange oChange(*this), oOtherChange(oOther);
        std::swap(m_paGrains, oOther.m_paGrains);
        m_oConstantGrain.bSwapContents(oOther.m_oConstantGrain);
        std::swap(static_cast<SBrickStats&>(*this), static_cast<SBrickStats&>(oOther));
        std::swap(m_oOccupiedBox, oOther.m_oOccupiedBox);
        std::swap(m_bChanged, oOther.m_bChanged);
        std::swap(m_bStatisticsValid, oOther.m_bStatisticsValid);
        std::swap(m_bFresh, oOther.m_bFresh);
        return true;
    }
    // One voxel under the brick's write lock, by the grid's write rule; false when a grain
    // block cannot be had.
    [[gnu::always_inline]] bool bSetValue(const TY3IntVector<unsigned int>& vecLocal, const T& tValue)
    {
        CScopedWriteLock oLock(m_oLock);
        if (const EWrite e = eBrickWrite(*this, tValue, fnDiffersFrom(tValue)); e != EWrite::eWrite)
            return e == EWrite::eSkip;
        CGrain& oGrain = m_paGrains[nGrainNumber(vecLocal.x, vecLocal.y, vecLocal.z)];
        switch (eGrainWrite(oGrain, tValue, fnDiffersFrom(tValue)))
        {
        case EWrite::eOutOfMemory:
            return false;
        case EWrite::eWrite:
            oGrain.ptBlock()[nVoxelNumber(vecLocal.x, vecLocal.y, vecLocal.z)] = tValue;
            oGrain.InvalidateStatistics();
            break;
        case EWrite::eSkip:
            break;
        }
        // Also when nothing was stored: the brick counts as written.
        MarkWritten();
        return true;
    }

    // Simplify of one brick in two steps, so that its grains can be analysed by several
    // tasks: AnalyzeGrains recomputes the statistics of grains [nFirst, nEnd) under the
    // read lock, marking the uniform ones in anUniform (one bit per grain; tasks own whole
    // words); then FinishSimplify collapses the marked grains and sums the brick.
    static constexpr uint32_t nUniformWords = nBrickGrains / 64;
    void AnalyzeGrains(uint32_t nFirst, uint32_t nEnd, uint64_t* anUniform)
    {
        CScopedReadLock oLock(m_oLock);
        // The grain read ahead is the next one of this range only: grains beyond it may be
        // another thread's, taking or giving back their blocks meanwhile.
        for (uint32_t g = nFirst; g < nEnd; ++g)
            if (m_paGrains[g].bAnalyze(g + 1 < nEnd ? &m_paGrains[g + 1] : nullptr))
                anUniform[g >> 6] |= uint64_t(1) << (g & 63);
    }
    void FinishSimplify(const uint64_t* anUniform)
    {
        CScopedReadLock oLock(m_oLock);
        bool bAnyUniform = false;
        for (uint32_t w = 0; w < nUniformWords; ++w)
            bAnyUniform = bAnyUniform || anUniform[w] != 0;
        if (bAnyUniform)
        {
            // The upgrade to the write lock is allowed for the thread that holds the read lock.
            CScopedWriteLock oWrite(m_oLock);
            // The blocks go back a word of grains at a time, one hold of the allocator's
            // lock each; the grains then take their values as constants.
            for (uint32_t w = 0; w < nUniformWords; ++w)
            {
                SGrainBlock* apoBlocks[64];
                CGrain* apoGrains[64];
                T atValues[64];
                uint32_t n = 0;
                for (uint64_t nBits = anUniform[w]; nBits != 0; nBits &= nBits - 1, ++n)
                {
                    CGrain& o = m_paGrains[64 * w + uint32_t(__builtin_ctzll(nBits))];
                    apoBlocks[n] = apoGrains[n] = &o;
                    atValues[n] = o.pData()[0];
                }
                if (n == 0)
                    continue;
                m_poAllocator->FreeEach(apoBlocks, n);
                for (uint32_t i = 0; i < n; ++i)
                    apoGrains[i]->SetToConstantValue(atValues[i]);
            }
        }

        uint64_t nMemory = nAllocatedBytes();
        m_bStatisticsValid = true;
        SBrickStats::ClearStatistics();
        m_oOccupiedBox.SetEmpty();
        bool bUniform = true;
        typename SGrainStats::TSum oSum{};
        for (uint32_t g = 0; g < nBrickGrains; ++g)
        {
            CGrain& o = m_paGrains[g];
            if (o.m_pData)
            {
                nMemory += uint64_t(nGrainVoxels) * sizeof(T);
                bUniform = false;
            }
            else
            {
                o.m_bFresh = false;
                if (g > 0 && o.tConstant() != m_paGrains[0].tConstant())
                    bUniform = false;
            }
            SGrainStats::AddToSum(oSum, o.tConstant());
            const TY3IntVector<int> vecOffset = Grid::vecGrainOffset(g);
            if (Grid::bBoxNonEmpty(o.oOccupiedBox()))
                Grid::IncludeBox(m_oOccupiedBox, o.oOccupiedBox(), vecOffset);
            SBrickStats::IncludeGrain(static_cast<const SGrainStats&>(o), vecOffset);
        }
        if (!bUniform)
        {
            m_oConstantGrain.m_tConstant = SGrainStats::tMeanOf4096(oSum);
            m_nMemoryBytes = nMemory;
            return;
        }
        SetToConstantValue(m_paGrains[0].tConstant());
        m_nMemoryBytes = nConstantBytes();
    }
    // Simplify of this brick alone.
    void Simplify()
    {
        CScopedReadLock oLock(m_oLock);
        if (!m_paGrains)
        {
            m_bFresh = false;
            m_nMemoryBytes = nConstantBytes();
            return;
        }
        if (m_bStatisticsValid)
            return;
        uint64_t anUniform[nUniformWords] = {};
        AnalyzeGrains(0, nBrickGrains, anUniform);
        FinishSimplify(anUniform);
    }

    uint64_t m_nMemoryBytes = 0;
    CGrainAllocator* m_poAllocator = nullptr;
    CGrain* m_paGrains = nullptr;
    CGrain m_oConstantGrain;
    TYIntegerBox<unsigned short int> m_oOccupiedBox;
    bool m_bChanged = false;
    bool m_bStatisticsValid = true;
    bool m_bFresh = true;
    mutable YReadWriteMutex m_oLock;
};

} // namespace Kv
