// Simplify of sparse fields, and the copies and exchanges of bricks and grains.

#include "SparseField/SparseField.h"

#include "Concurrency/BrickLock.h"
#include "Concurrency/ThreadPool.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Simd/FastCopy.h"
#include "Simd/FastLine.h"

#include <algorithm>
#include <new>

namespace Kv
{

namespace
{

// Memory estimates: a constant brick's record, an allocated brick's records with its grain
// array, and a field's record.
constexpr uint64_t nConstantBrickBytes = 344;
constexpr uint64_t nAllocatedBrickBytes = 164184;
// The brick figures leave out voxel data; the brick's Simplify adds that for each grain that keeps
// a block.
constexpr uint64_t nFieldBytes = 512;

// Sums and means (sum >> 12, the mean of 4096 values) in the field's sum type.
inline void AddToSum(unsigned int& nSum, unsigned char t)
{
    nSum += t;
}
// Used at two levels: for the 4096 voxels of a grain and then for the 4096 grain values of a
// brick. The sum is at most 4096 * 255 = 1044480 in both cases. The fraction is dropped each time.
inline unsigned char tMeanOf4096(unsigned int nSum)
{
    return static_cast<unsigned char>(nSum >> 12);
}
inline void AddToSum(unsigned long long& nSum, unsigned int t)
{
    nSum += t;
}
// 4096 values below 2^32 sum to less than 2^44, hence the 64-bit sum.
inline unsigned int tMeanOf4096(unsigned long long nSum)
{
    return static_cast<unsigned int>(nSum >> 12);
}
inline void AddToSum(long long& lnSum, int t)
{
    lnSum += t;
}
inline int tMeanOf4096(long long lnSum)
{
    // Rounds down for negative sums as well: -1 gives -1, and -4097 gives -2.
    return int(lnSum >> 12);
}
inline void AddToSum(TColorSum& oSum, const S32BitColor& t)
{
    oSum.a[0] += t.r;
    oSum.a[1] += t.g;
    oSum.a[2] += t.b;
    oSum.a[3] += t.a;
}
inline S32BitColor tMeanOf4096(const TColorSum& oSum)
{
    return S32BitColor{uint8_t(oSum.a[0] >> 12), uint8_t(oSum.a[1] >> 12), uint8_t(oSum.a[2] >> 12),
                       uint8_t(oSum.a[3] >> 12)};
}

// Zero is the value-initialised T, so negative integers count as occupied too.
template <typename T> bool bNonZero(const T& t)
{
    return !(t == T{});
}

// Widens the box to take in the given one; upper corners are exclusive. T has to hold that upper
// corner, which reaches 16 in a grain and 256 in a brick.
template <typename T>
void IncludeBox(TYIntegerBox<T>& oBox, const TY3IntVector<int>& vecMin, const TY3IntVector<int>& vecMax)
{
    // An empty box is replaced, not merged, because its stored corners must not take part in the
    // minimum and maximum.
    if (oBox.bIsEmpty())
    {
        oBox.vecMin = TY3IntVector<T>(T(vecMin.x), T(vecMin.y), T(vecMin.z));
        oBox.vecMax = TY3IntVector<T>(T(vecMax.x), T(vecMax.y), T(vecMax.z));
        return;
    }
    for (int a = 0; a < 3; ++a)
    {
        oBox.vecMin[a] = std::min(oBox.vecMin[a], T(vecMin[a]));
        oBox.vecMax[a] = std::max(oBox.vecMax[a], T(vecMax[a]));
    }
}

using Grid::nBrickGrains;
using Grid::nGrainVoxels;

} // namespace

// Exchanges values and records of two grains, which may belong to different allocators. A block
// never moves to another allocator: the values are exchanged or copied instead. False means that
// no block could be had for the grain without one, and both grains are then unchanged. No lock is
// taken here.
template <typename T, typename TSum> bool TSparseGrain<T, TSum>::bSwapContentsWith(CGrain* poOther)
{
    CGrain& oOther = *poOther;
    constexpr uint64_t nBytes = uint64_t(nGrainVoxels) * sizeof(T);
    if (m_poAllocator == oOther.m_poAllocator)
        CGrainAllocator::ExchangeBlocks(m_poAllocator, this, &oOther);
    else if (m_pData && oOther.m_pData)
    {
        YFastLine oMine, oTheirs;
        // If either line cannot attach, no value has moved yet and the plain element-wise swap
        // does the whole job.
        if (oMine.bAttach(m_pData, nBytes) && oTheirs.bAttach(oOther.m_pData, nBytes))
            oMine.SwapWith(oTheirs);
        else
            std::swap_ranges(pData(), pData() + nGrainVoxels, oOther.pData());
    }
    else if (m_pData || oOther.m_pData)
    {
        CGrain& oFull = m_pData ? *this : oOther;
        CGrain& oEmpty = m_pData ? oOther : *this;
        // The new block must come from the empty grain's own allocator, since that one will later
        // free it.
        if (!oEmpty.m_poAllocator || !oEmpty.m_poAllocator->bAllocate(&oEmpty))
            return false;
        // The copy has to come before Free, which gives up the source block.
        YFastCopy(oEmpty.m_pData, oFull.m_pData, nBytes);
        oFull.m_poAllocator->Free(&oFull);
    }
    // The records follow last, after the one step that can fail. For two constant grains of
    // different allocators they are the whole exchange.
    std::swap(m_tConstant, oOther.m_tConstant);
    std::swap(m_oOccupiedBox, oOther.m_oOccupiedBox);
    std::swap(m_bStatisticsValid, oOther.m_bStatisticsValid);
    std::swap(m_bFresh, oOther.m_bFresh);
    return true;
}

// Makes this brick equal to the source, grain by grain, and reuses blocks it already has. If a
// block cannot be allocated it returns false midway, with the earlier grains already copied, so
// the caller must not take the contents for either the old or the new ones.
template <typename T, typename TSum> bool TSparseBrick<T, TSum>::bCopyContentsFrom(const CBrick* poSource)
{
    const CBrick& oSource = *poSource;
    if (!oSource.paGrains())
    {
        SetToConstantValue(oSource.tConstant());
        return true;
    }
    if (!bAllocate())
        return false;
    // While this allocator is being cloned from the source's, the blocks need only be claimed, not
    // copied.
    const bool bAdopt = m_poAllocator && m_poAllocator->bIsCloneInProgressOf(oSource.m_poAllocator);
    for (uint32_t g = 0; g < nBrickGrains; ++g)
    {
        const CGrain& oFrom = oSource.paGrains()[g];
        CGrain& oTo = m_paGrains[g];
        if (!oFrom.bHasData())
        {
            oTo.SetToConstantValue(oFrom.tConstant());
            // Set after the constant, so that the source's box and flags are the ones that remain.
            oTo.m_oOccupiedBox = oFrom.oOccupiedBox();
            oTo.m_bStatisticsValid = oFrom.m_bStatisticsValid;
            oTo.m_bFresh = oFrom.bFresh();
            continue;
        }
        if (bAdopt)
        {
            // The clone already holds the values at the same page and slot.
            if (oTo.m_pData)
                m_poAllocator->Free(&oTo);
            m_poAllocator->AdoptBlock(&oTo, oFrom.m_nPage, oFrom.m_nSlot);
        }
        else
        {
            if (!oTo.m_pData && (!m_poAllocator || !m_poAllocator->bAllocate(&oTo)))
                return false;
            YFastCopy(oTo.m_pData, oFrom.m_pData, uint64_t(nGrainVoxels) * sizeof(T));
        }
        // For a grain with a block this is not a voxel value but the mean left by Simplify, so it
        // has to be carried over separately.
        oTo.m_tConstant = oFrom.tConstant();
        oTo.m_oOccupiedBox = oFrom.oOccupiedBox();
        oTo.m_bStatisticsValid = oFrom.m_bStatisticsValid;
        oTo.m_bFresh = oFrom.bFresh();
    }
    // The same holds one level up: with grains present, the brick's constant is the mean over
    // them.
    m_oConstantGrain.m_tConstant = oSource.m_oConstantGrain.tConstant();
    m_oOccupiedBox = oSource.oOccupiedBox();
    m_bChanged = oSource.m_bChanged;
    m_bStatisticsValid = oSource.m_bStatisticsValid;
    m_bFresh = oSource.bFresh();
    return true;
}

// Turns grains and finally the whole brick into constants where all values agree, and renews
// means, occupied boxes and the memory estimate. The read lock is held throughout, and the write
// lock is taken on top of it where voxel data or grains are given up, so m_oLock has to let a
// reader go on to write.
template <typename T, typename TSum> void TSparseBrick<T, TSum>::Simplify()
{
    CScopedReadLock oLock(m_oLock);
    if (!m_paGrains)
    {
        m_bFresh = false;
        m_nMemoryBytes = nConstantBrickBytes;
        return;
    }
    // An unchanged brick costs nothing. Code that writes voxels must therefore clear this flag and
    // the grain's own, or its changes stay out of the statistics.
    if (m_bStatisticsValid)
        return;
    m_nMemoryBytes = nAllocatedBrickBytes;
    m_bStatisticsValid = true;
    m_oOccupiedBox.SetEmpty();
    bool bUniform = true;
    TSum oBrickSum{};
    for (uint32_t i = 0; i < nBrickGrains; ++i)
    {
        CGrain& oGrain = m_paGrains[i];
        if (!oGrain.bHasData())
            oGrain.m_bFresh = false;
        else if (!oGrain.m_bStatisticsValid)
        {
            oGrain.m_bStatisticsValid = true;
            oGrain.m_oOccupiedBox.SetEmpty();
            const T* pt = oGrain.pData();
            const T tFirst = pt[0];
            bool bAllEqual = true;
            TSum oSum{};
            // Inverted start, so that the first non-zero voxel sets both corners; vecHigh.x stays
            // 0 if there is none.
            TY3IntVector<int> vecLow(16, 16, 16), vecHigh(0, 0, 0);
            for (int z = 0, v = 0; z < 16; ++z)
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x, ++v)
                    {
                        const T& t = pt[v];
                        AddToSum(oSum, t);
                        bAllEqual &= t == tFirst;
                        if (bNonZero(t))
                        {
                            vecLow = vecLow.vecComponentMin({x, y, z});
                            vecHigh = vecHigh.vecComponentMax({x + 1, y + 1, z + 1});
                        }
                    }
            if (vecHigh.x > 0)
                IncludeBox(oGrain.m_oOccupiedBox, vecLow, vecHigh);
            if (!bAllEqual)
                oGrain.m_tConstant = tMeanOf4096(oSum);
            else
            {
                // Other threads may be reading the block that this call gives up, so they have to
                // be kept out.
                CScopedWriteLock oWrite(m_oLock);
                oGrain.SetToConstantValue(tFirst);
            }
        }
        // Asked again because the grain may have become constant just above. Each block that
        // remains counts 4096 values: 4096 bytes for one-byte types, 16384 for four-byte types.
        if (oGrain.bHasData())
            m_nMemoryBytes += uint64_t(nGrainVoxels) * sizeof(T);
        if (!oGrain.oOccupiedBox().bIsEmpty())
        {
            // Grain 291 lies at (48, 32, 16), so its box (3, 0, 15) to (4, 1, 16) becomes (51, 32,
            // 31) to (52, 33, 32) in the brick.
            const TY3IntVector<int> vecOrigin(int(16 * (i & 15)), int(16 * ((i >> 4) & 15)),
                                              int(16 * (i >> 8)));
            const auto& o = oGrain.oOccupiedBox();
            IncludeBox(m_oOccupiedBox, vecOrigin + TY3IntVector<int>(o.vecMin.x, o.vecMin.y, o.vecMin.z),
                       vecOrigin + TY3IntVector<int>(o.vecMax.x, o.vecMax.y, o.vecMax.z));
        }
        // The comparison with grain 0 suffices: if that grain has a block itself, the first pass
        // of the loop already clears bUniform.
        if (oGrain.bHasData() || !(oGrain.tConstant() == m_paGrains[0].tConstant()))
            bUniform = false;
        // Mixed grains take part with their mean, constant ones with their value, so every grain
        // weighs the same.
        AddToSum(oBrickSum, oGrain.tConstant());
    }
    if (!bUniform)
        m_oConstantGrain.m_tConstant = tMeanOf4096(oBrickSum);
    else
    {
        // A copy: the grains go before the constant is set.
        const T tValue = m_paGrains[0].tConstant();
        CScopedWriteLock oWrite(m_oLock);
        // The unlocked form, because the write lock is already held here.
        SetConstantUnlocked(tValue);
        m_nMemoryBytes = nConstantBrickBytes;
    }
}

// Simplifies the bricks on the pool, then gathers boxes and memory on the calling thread. With
// bShrink it also trims the window to the bricks that differ from the border value. The allocator
// is compacted at the end, once the bricks have given up their blocks.
template <typename T, typename TSum>
void TSparseField<T, TSum>::Simplify(IYActionProgress* poProgress, bool bShrink)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (uint32_t i = 0; i < m_nBricks; ++i)
    {
        CBrick* poBrick = &m_paBricks[i];
        // The pointer is captured by value, since the loop variable is gone by the time the job
        // may run.
        poPool->AddSynchronousWork([poBrick]() { poBrick->Simplify(); });
        // Reports every sixteenth brick: with 33 bricks, i = 16 gives 16 / 32 = 0.5. A single
        // brick reports 1 directly, as the divisor would be 0.
        if (poProgress && (i % 16) == 0)
            poProgress->ActionProgress(m_nBricks > 1 ? float(i) / float(m_nBricks - 1) : 1.0f);
    }
    // The jobs write the boxes, constants and byte counts that the loop below reads, so all of
    // them must have finished.
    poPool->WaitForWork(false);

    m_oBoundingBox.SetEmpty();
    m_nMemoryBytes = nFieldBytes;
    // Bricks that read otherwise than the border value, in brick units: shrinking to them
    // keeps what every voxel reads.
    TYIntegerBox<int> oKeep;
    const T tBorder = m_oBorderBrick.tConstant();
    uint32_t n = 0;
    for (uint32_t bz = 0; bz < m_nBricksZ; ++bz)
        for (uint32_t by = 0; by < m_nBricksY; ++by)
            for (uint32_t bx = 0; bx < m_nBricksX; ++bx, ++n)
            {
                const CBrick& oBrick = m_paBricks[n];
                m_nMemoryBytes += oBrick.m_nMemoryBytes;
                const TY3IntVector<int> vecOrigin(m_oDataWindow.vecMin.x + int(256 * bx),
                                                  m_oDataWindow.vecMin.y + int(256 * by),
                                                  m_oDataWindow.vecMin.z + int(256 * bz));
                const auto& o = oBrick.oOccupiedBox();
                if (!o.bIsEmpty())
                    IncludeBox(m_oBoundingBox,
                               vecOrigin + TY3IntVector<int>(o.vecMin.x, o.vecMin.y, o.vecMin.z),
                               vecOrigin + TY3IntVector<int>(o.vecMax.x, o.vecMax.y, o.vecMax.z));
                // A brick that still has grains was not uniform, so it is kept without a look at
                // its values.
                if (oBrick.paGrains() || !(oBrick.tConstant() == tBorder))
                    IncludeBox(oKeep, TY3IntVector<int>(int(bx), int(by), int(bz)),
                               TY3IntVector<int>(int(bx) + 1, int(by) + 1, int(bz) + 1));
            }

    if (bShrink && m_nBricks > 0)
    {
        // If no brick differs from the border, one brick at the lower corner remains, so the
        // window never becomes empty.
        TYIntegerBox<int> oNew(m_oDataWindow.vecMin, m_oDataWindow.vecMin + TY3IntVector<int>(256, 256, 256));
        if (!oKeep.bIsEmpty())
            oNew = TYIntegerBox<int>(m_oDataWindow.vecMin + oKeep.vecMin * 256,
                                     m_oDataWindow.vecMin + oKeep.vecMax * 256);
        if (oNew != m_oDataWindow)
        {
            // All corners differ by multiples of 256, so the divisions are exact. With x from 0 to
            // 1024 and bricks 1 and 2 kept, the new window is 256 to 768: two bricks with a shift
            // of 1, so new brick 0 takes over old brick 1.
            const TY3IntVector<int> vecSize = oNew.vecMax - oNew.vecMin;
            const TY3IntVector<int> vecCounts(vecSize.x / 256, vecSize.y / 256, vecSize.z / 256);
            const TY3IntVector<int> vecMove = oNew.vecMin - m_oDataWindow.vecMin;
            const TY3IntVector<int> vecShift(vecMove.x / 256, vecMove.y / 256, vecMove.z / 256);
            CBrick* paNew =
                new (std::nothrow) CBrick[size_t(vecCounts.x) * size_t(vecCounts.y) * size_t(vecCounts.z)];
            // Nothing has been moved yet, so the field keeps its old window and stays usable, with
            // the new statistics in place.
            if (!paNew)
            {
                YSetError(QStringLiteral("Simplify: Out of memory"));
                m_poAllocator->bCompact();
                return;
            }
            uint32_t m = 0;
            for (int bz = 0; bz < vecCounts.z; ++bz)
                for (int by = 0; by < vecCounts.y; ++by)
                    for (int bx = 0; bx < vecCounts.x; ++bx, ++m)
                    {
                        CBrick& oTo = paNew[m];
                        // The grains taken over have their blocks in this allocator, so the new
                        // brick must refer to it.
                        oTo.m_poAllocator = m_poAllocator;
                        CBrick& oFrom = m_paBricks[nBrickNumber(
                            uint32_t(bx + vecShift.x), uint32_t(by + vecShift.y), uint32_t(bz + vecShift.z))];
                        // Same allocator: the grain arrays change hands, nothing is copied.
                        std::swap(oTo.m_paGrains, oFrom.m_paGrains);
                        std::swap(oTo.m_oConstantGrain.m_tConstant, oFrom.m_oConstantGrain.m_tConstant);
                        std::swap(oTo.m_oConstantGrain.m_oOccupiedBox, oFrom.m_oConstantGrain.m_oOccupiedBox);
                        oTo.m_oConstantGrain.m_bFresh = oFrom.m_oConstantGrain.bFresh();
                        oTo.m_oOccupiedBox = oFrom.oOccupiedBox();
                        oTo.m_nMemoryBytes = oFrom.m_nMemoryBytes;
                        oTo.m_bChanged = oFrom.m_bChanged;
                        oTo.m_bStatisticsValid = oFrom.m_bStatisticsValid;
                        oTo.m_bFresh = oFrom.bFresh();
                    }
            // Comes after the swaps: the old bricks no longer hold the grain arrays that moved.
            // Those left out were constant at the border value, so their voxels read the same from
            // outside the window.
            delete[] m_paBricks;
            m_paBricks = paNew;
            m_oDataWindow = oNew;
            // The rectangle and the brick counts repeat what the window says and are used to find
            // bricks, so they must change together with it.
            m_rcDataWindowXY =
                TYIntegerRect<int>({oNew.vecMin.x, oNew.vecMin.y}, {oNew.vecMax.x, oNew.vecMax.y});
            m_nBricksX = uint32_t(vecCounts.x);
            m_nBricksY = uint32_t(vecCounts.y);
            m_nBricksZ = uint32_t(vecCounts.z);
            m_nBricks = m_nBricksX * m_nBricksY * m_nBricksZ;
        }
    }
    m_poAllocator->bCompact();
}

// The class templates are instantiated with the rest of their members in SparseField.cpp.
#define PLEXA_SPARSE_FIELD_SIMPLIFY(T, TSum)                                                                 \
    template bool TSparseGrain<T, TSum>::bSwapContentsWith(CGrain*);                                         \
    template bool TSparseBrick<T, TSum>::bCopyContentsFrom(const CBrick*);                                   \
    template void TSparseBrick<T, TSum>::Simplify();                                                         \
    template void TSparseField<T, TSum>::Simplify(IYActionProgress*, bool);
// Each pair must name the sum type that the field uses for that value type, and needs its AddToSum
// and tMeanOf4096 overloads above.
PLEXA_SPARSE_FIELD_SIMPLIFY(unsigned char, unsigned int)
PLEXA_SPARSE_FIELD_SIMPLIFY(S32BitColor, TColorSum)
PLEXA_SPARSE_FIELD_SIMPLIFY(unsigned int, unsigned long long)
PLEXA_SPARSE_FIELD_SIMPLIFY(int, long long)
#undef PLEXA_SPARSE_FIELD_SIMPLIFY

} // namespace Kv
