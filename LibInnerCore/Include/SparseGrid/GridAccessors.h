#pragma once

// The way into a sparse grid for loops over its voxels: a read accessor and a write accessor,
// each a small value on the stack of one thread (never shared between threads) that
// remembers the grain of its last voxel, so that a voxel next to the last one costs no
// look-up. Rows and slabs along x move whole grain runs at a time.
//
// Reading takes no lock: the accessor keeps the brick's change stamp with the grain it
// remembers and checks it after every read (see YReadWriteMutex::bTakeStamp); a change of
// the brick in between sends it back to the look-up, and while a change is open it reads
// under the brick's read lock, like tGetValue. Grain blocks and grain arrays a change lets go
// stay mapped while the grid lives, so a stale address only reads a value the check then
// discards.
//
// Writing holds the write lock of the brick of its last voxel until it moves to another brick
// or Release is called (and in its destructor): no lock per voxel. The grid's write rule
// (SparseGrid/WriteRule.h) is applied once on entering a grain. While a write accessor holds
// a brick, its thread writes the grid only through it, and takes no other brick lock of the
// same grid (call Release first): brick locks are taken one at a time. Reads of the held
// brick by the same thread read what it wrote.
//
// TGrid is a field class over the grid template (SparseGrid/SparseGrid.h). The accessors of
// the density field and of the sparse fields are compiled with the fields
// (SparseGrid/GridAccessorsImpl.h).

#include "Concurrency/BrickLock.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "SparseGrid/GridLayout.h"
#include "SparseGrid/LockFreeRead.h"
#include "SparseGrid/WriteRule.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace Kv
{

template <class TGrid> class TReadAccessor : public Grid::SShape
{
    // Values per cache line, and cache lines per layer of a grain's block.
    static constexpr uint32_t nLineValues = 64 / sizeof(typename TGrid::TValue);
    static constexpr uint32_t nLayerLines = 256 * sizeof(typename TGrid::TValue) / 64;

public:
    using T = typename TGrid::TValue;
    using CBrick = typename TGrid::CBrick;
    using CGrain = typename TGrid::CGrain;

    explicit TReadAccessor(const TGrid& oField);
    TReadAccessor(const TReadAccessor&) = delete;
    TReadAccessor& operator=(const TReadAccessor&) = delete;

    // The value at a position; the border value outside the data window.
    T tGetValue(const TY3IntVector<int>& vecPos)
    {
        const uint32_t rx = uint32_t(vecPos.x) - m_nMinX;
        const uint32_t ry = uint32_t(vecPos.y) - m_nMinY;
        const uint32_t rz = uint32_t(vecPos.z) - m_nMinZ;
        if ((((rx ^ m_nCachedX) | (ry ^ m_nCachedY) | (rz ^ m_nCachedZ)) & m_nKeyMask) == 0)
        {
            T t;
            {
                [[maybe_unused]] FieldAccess::SIgnoreReads oIgnore;
                t = FieldAccess::tPeek(m_ptData[nVoxelNumber(rx, ry, rz) & m_nVoxelMask]);
            }
            if (m_poLock->bUnchangedSince(m_oStamp))
                return t;
        }
        return tGetValueOfNextGrain(rx, ry, rz);
    }

    // The n values of the row that starts at vecPos and runs along x (the border value
    // outside the window), a grain run at a time.
    void GetRow(const TY3IntVector<int>& vecPos, int n, T* atValues);
    // GetRow without the layer cache, for a loop that keeps the rows it read itself and reads
    // each at most once: the cache would copy the rest of a grain layer it never asks for.
    void GetRowUncached(const TY3IntVector<int>& vecPos, int n, T* atValues);
    // nY rows of nX values at one z, from vecPos on (x fastest, rows nX apart).
    void GetSlab(const TY3IntVector<int>& vecPos, int nX, int nY, T* atValues);

    // Folds the row of n values that starts at vecPos and runs along x, piece by piece,
    // straight from where the field keeps them, without a copy:
    //   tValue = fnFold(std::move(tValue), iOffset, atPiece, nPiece)
    // for the pieces in order, iOffset being the place of the piece's first value in the row.
    // A grain with a block gives its row as it lies in the block; a constant grain, a
    // constant brick and the border outside the window give a row of their constant.
    // Each brick's run of the row is read without a lock and kept only when the brick's
    // change stamp held meanwhile; otherwise it is folded again, from the same tValue, under
    // the brick's read lock. So fnFold computes its result from its arguments alone (no
    // stores elsewhere: a result may be thrown away), and does not use this accessor but
    // for bIsConstantPiece.
    template <class TResult, class FFold>
    TResult tFoldRow(const TY3IntVector<int>& vecPos, int n, TResult tValue, FFold&& fnFold);

    // Folds every voxel of oBox grain by grain, not row after row, for loops to which the
    // order of the voxels does not matter (a sum, a count):
    //   tValue = fnFold(std::move(tValue), vecStart, atPiece, nX, nY, nZ)
    // for pieces of nZ layers of nY rows of nX values, one after the other (x fastest, rows
    // nX apart, layers nX * nY apart), vecStart the position of the first value.
    // Grains come x fastest, then y, then z, across bricks: the order in which a loop row
    // after row meets them, and in which a field written so holds their blocks, so that
    // the blocks are read one after the other as they lie. A piece lies in one grain, and a
    // grain's pieces go front to back through its block. A grain with a block gives its
    // part in the box in one piece when that spans the grain's width and depth (the whole
    // block, 16 x 16 x 16 values, for a grain inside the box), else a piece per layer when
    // it spans the grain's width (nZ 1), else a piece per row (nY and nZ 1). A constant
    // grain gives a piece per layer or row in the same way, never more than one layer at
    // once. A constant brick and the border outside the window give rows up to a brick's
    // width (nY and nZ 1). Pieces of a constant brick, grain or border hold that constant
    // and are known by bIsConstantPiece. Every voxel of the box is in exactly one piece.
    // Threads that share a field's work split it into boxes (slabs of z, say), each with
    // its own accessor. The rules of tFoldRow hold, a grain at a time (a constant brick's
    // part of a grain row at once): a grain read while its brick changed is folded again,
    // from the same tValue, under the brick's read lock. So fnFold computes its result from
    // its arguments alone, and does not use this accessor but for bIsConstantPiece.
    template <class TResult, class FFold>
    TResult tFoldSlab(const TYIntegerBox<int>& oBox, TResult tValue, FFold&& fnFold);

    // Whether a piece tFoldRow or tFoldSlab hands to its fold is the row of a constant (a
    // constant grain, a constant brick or the border): then all its values are atPiece[0],
    // known without reading them. A grain with a block is never called constant, whatever
    // it holds.
    bool bIsConstantPiece(const T* atPiece) const { return atPiece == m_atConstantRow; }

private:
    // The run of one brick of a row, folded as tFoldRow says, and its pieces as they are.
    // bAhead: the row follows the one folded last (next y, same x and z).
    template <class TResult, class FFold>
    TResult tFoldBrickRun(uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun, int iOffset, bool bAhead,
                          TResult tValue, FFold& fnFold);
    template <class TResult, class FFold>
    TResult tFoldPieces(const CBrick& oBrick, uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun,
                        int iOffset, bool bAhead, TResult tValue, FFold& fnFold);
    // fnPart(tValue) folded as tFoldRow folds a brick's run: without a lock when the brick's
    // change stamp holds across it, else again under the brick's read lock.
    template <class TResult, class FPart>
    TResult tFoldStamped(const CBrick& oBrick, TResult tValue, FPart&& fnPart);
    // The pieces of a part of a brick (a row at most a brick edge long) or of a grain (as
    // its block's would be) that hold one constant, r0 and r1 its corners relative to the
    // window.
    template <class TResult, class FFold>
    TResult tFoldConstantRows(T t, const int64_t* r0, const int64_t* r1, bool bGrain, TResult tValue,
                              FFold& fnFold);
    // The part [r0, r1) of a brick (corners relative to the window), grain by grain.
    template <class TResult, class FFold>
    TResult tFoldBrickPart(const CBrick& oBrick, const int64_t* r0, const int64_t* r1, TResult tValue,
                           FFold& fnFold);
    // n (at most a brick edge) copies of t, kept for the next pieces of the same constant.
    const T* ptConstantRow(T t, uint32_t n)
    {
        if (t != m_tConstantRow)
        {
            m_tConstantRow = t;
            m_nConstantRow = 0;
        }
        if (n > m_nConstantRow)
        {
            std::fill(m_atConstantRow + m_nConstantRow, m_atConstantRow + n, t);
            m_nConstantRow = n;
        }
        return m_atConstantRow;
    }

    // A read that leaves the remembered grain, inline for a grain of a brick with grains
    // while no change is open: random reads go this way every time, and a call would add
    // instructions to each (see TSparseGrid::tGetValue). The other cases go to
    // tGetValueSlow, which also reads the rest.
    [[gnu::always_inline]] T tGetValueOfNextGrain(uint32_t rx, uint32_t ry, uint32_t rz)
    {
        const TGrid& oField = *m_poField;
        const CBrick* poBrick = nullptr;
        YReadWriteMutex::SStamp oStamp;
        if (m_nKeyMask == ~15u && (((rx ^ m_nCachedX) | (ry ^ m_nCachedY) | (rz ^ m_nCachedZ)) & ~255u) == 0)
        {
            // Another grain of the remembered grain's brick: the stamp taken for that one
            // holds for this one too while the brick stays unchanged since.
            poBrick = m_poBrick;
            oStamp = m_oStamp;
        }
        else if ((rx >> 8) < oField.m_nBricksX && (ry >> 8) < oField.m_nBricksY &&
                 (rz >> 8) < oField.m_nBricksZ)
        {
            poBrick = &oField.m_paBricks[oField.nBrickNumber(rx >> 8, ry >> 8, rz >> 8)];
            if (!poBrick->m_oLock.bTakeStamp(&oStamp))
                poBrick = nullptr;
        }
        if (poBrick)
        {
            const CBrick& oBrick = *poBrick;
            {
                T t{};
                bool bGrains;
                {
                    [[maybe_unused]] FieldAccess::SIgnoreReads oIgnore;
                    const CGrain* paGrains = FieldAccess::tPeek(oBrick.m_paGrains);
                    bGrains = paGrains != nullptr;
                    if (bGrains)
                    {
                        m_ptData = TGrid::ptGrainValues(paGrains[nGrainNumber(rx, ry, rz)], &m_nVoxelMask);
                        t = FieldAccess::tPeek(m_ptData[nVoxelNumber(rx, ry, rz) & m_nVoxelMask]);
                    }
                }
                if (bGrains && oBrick.m_oLock.bUnchangedSince(oStamp)) [[likely]]
                {
                    m_nKeyMask = ~15u;
                    m_nCachedX = rx & ~15u;
                    m_nCachedY = ry & ~15u;
                    m_nCachedZ = rz & ~15u;
                    m_poLock = &oBrick.m_oLock;
                    m_poBrick = &oBrick;
                    m_oStamp = oStamp;
                    return t;
                }
            }
        }
        return tGetValueSlow(rx, ry, rz);
    }
    T tGetValueSlow(uint32_t rx, uint32_t ry, uint32_t rz);
    // The run of one brick of a row: nRun values from relative position (rx, ry, rz).
    void GetBrickRun(uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun, T* atValues);
    // The same straight from the brick, without the layer cache.
    void CopyBrickRun(const CBrick& oBrick, uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun, T* atValues);
    template <bool bLayers> void GetRowRuns(const TY3IntVector<int>& vecPos, int n, T* atValues);
    void Forget();

    // The layer cache of the row form. A row reads a short piece of every grain it crosses,
    // each grain in another block: a loop that goes row after row would read many blocks a
    // piece at a time. When a brick run is read at the row after the one read last, the
    // rest of its grain layer (the rows up to the layer's last) is copied at once, a grain
    // block after the other, and the next rows come from the copy while the brick's change
    // stamp says that nothing changed since.
    struct SLayerRun
    {
        uint32_t rx = 0, rz = 0, nRun = 0;
        // The row read last, and the cached rows [ryFirst, ryEnd) (none when equal).
        uint32_t ryLast = ~0u;
        uint32_t ryFirst = 0, ryEnd = 0;
        // Where its 16 rows lie in the copy (none yet: ~0).
        size_t nOffset = ~size_t(0);
        YReadWriteMutex::SStamp oStamp{};
    };
    SLayerRun& oLayerRun(uint32_t rx, uint32_t rz, uint32_t nRun);
    // Copies rows [ry, end of layer) of the run; false when the brick changed meanwhile.
    bool bFillLayerRun(const CBrick& oBrick, SLayerRun& oRun, uint32_t ry);
    std::vector<SLayerRun> m_aLayerRuns;
    std::vector<T> m_atLayers;

    const TGrid* m_poField;
    uint32_t m_nMinX, m_nMinY, m_nMinZ;
    // The remembered grain (or whole constant brick): its first voxel relative to the
    // window, and which bits of a relative position must match it (~15 for a grain, ~255
    // for a constant brick, 0 for nothing remembered, where the stamp never matches).
    uint32_t m_nCachedX = ~0u, m_nCachedY = ~0u, m_nCachedZ = ~0u;
    uint32_t m_nKeyMask = ~0u;
    // Its values (4095 as mask) or its constant (0 as mask): a constant grain's in its
    // record, a constant brick's copied to m_tConstant.
    const T* m_ptData;
    uint32_t m_nVoxelMask = 0;
    T m_tConstant{};
    const YReadWriteMutex* m_poLock;
    // The remembered grain's brick (while m_nKeyMask is ~15).
    const CBrick* m_poBrick = nullptr;
    YReadWriteMutex::SStamp m_oStamp{~uint64_t(0), ~uint64_t(0)};
    // The constant row of tFoldRow: its first m_nConstantRow values hold m_tConstantRow.
    T m_atConstantRow[nBrickEdge];
    T m_tConstantRow{};
    uint32_t m_nConstantRow = 0;
    // The start of the row folded last.
    TY3IntVector<int> m_vecFoldLast{0, -2, 0};
    // The window's first voxel, for the positions tFoldSlab hands out.
    TY3IntVector<int64_t> m_vecFoldMin{0, 0, 0};
};

template <class TGrid>
template <class TResult, class FFold>
TResult TReadAccessor<TGrid>::tFoldRow(const TY3IntVector<int>& vecPos, int n, TResult tValue, FFold&& fnFold)
{
    const TGrid& oField = *m_poField;
    const auto [ry, rz, rxStart, nWindowX, bRowInside] = oField.oRowPlace(vecPos);
    int64_t rx = rxStart;
    const bool bAhead =
        vecPos.y - 1 == m_vecFoldLast.y && vecPos.x == m_vecFoldLast.x && vecPos.z == m_vecFoldLast.z;
    m_vecFoldLast = vecPos;
    for (int i = 0; i < n;)
    {
        if (!bRowInside || rx < 0 || rx >= nWindowX)
        {
            // Up to the window's start, or to the row's end: the border value, a brick edge
            // at a time.
            const int64_t nRun = (bRowInside && rx < 0) ? std::min<int64_t>(-rx, n - i) : n - i;
            for (int64_t k = 0; k < nRun;)
            {
                const uint32_t nPiece = uint32_t(std::min<int64_t>(nBrickEdge, nRun - k));
                tValue = fnFold(std::move(tValue), i + int(k), ptConstantRow(oField.tBorderValue(), nPiece),
                                int(nPiece));
                k += nPiece;
            }
            i += int(nRun);
            rx += nRun;
            continue;
        }
        const uint32_t x = uint32_t(rx);
        const uint32_t nRun = uint32_t(std::min<int64_t>(nBrickEdge - (x & 255), n - i));
        tValue = tFoldBrickRun(x, ry, rz, nRun, i, bAhead, std::move(tValue), fnFold);
        i += int(nRun);
        rx += nRun;
    }
    return tValue;
}

template <class TGrid>
template <class TResult, class FFold>
TResult TReadAccessor<TGrid>::tFoldBrickRun(uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun, int iOffset,
                                            bool bAhead, TResult tValue, FFold& fnFold)
{
    const TGrid& oField = *m_poField;
    const CBrick& oBrick = oField.m_paBricks[oField.nBrickNumber(rx >> 8, ry >> 8, rz >> 8)];
    // Only the first try prefetches for the rows ahead; a try again is under the lock.
    bool bFirstTry = true;
    return tFoldStamped(oBrick, std::move(tValue),
                        [&](TResult t)
                        {
                            const bool bPrefetchAhead = bAhead && bFirstTry;
                            bFirstTry = false;
                            return tFoldPieces(oBrick, rx, ry, rz, nRun, iOffset, bPrefetchAhead,
                                               std::move(t), fnFold);
                        });
}

template <class TGrid>
template <class TResult, class FFold>
TResult TReadAccessor<TGrid>::tFoldPieces(const CBrick& oBrick, uint32_t rx, uint32_t ry, uint32_t rz,
                                          uint32_t nRun, int iOffset, bool bAhead, TResult tValue,
                                          FFold& fnFold)
{
    [[maybe_unused]] FieldAccess::SIgnoreReads oIgnore;
    const CGrain* paGrains = FieldAccess::tPeek(oBrick.m_paGrains);
    if (!paGrains)
        return fnFold(std::move(tValue), iOffset,
                      ptConstantRow(FieldAccess::tPeek(oBrick.m_oConstantGrain.m_tConstant), nRun),
                      int(nRun));
    // Grains along x lie next to each other in the grain array; a grain's rows of one layer
    // one after the other in its block.
    const uint32_t nRowStart = nVoxelNumber(0, ry, rz);
    const CGrain* poGrain = paGrains + nGrainNumber(rx, ry, rz);
    uint32_t nSkip = rx & 15;
    // A loop that reads row after row reads each grain's block 32 bytes at a time, a
    // stream per grain: too many streams for the hardware to follow. When rows come one
    // after the other, every other row asks for the same row of the grains 16 rows on
    // (the next grains along y, in this brick or the next), so that they are near when
    // the loop gets to them. (The allocator starts consecutive blocks in different cache
    // sets, so the rows of one row's grains do not push each other out of the first-level
    // cache.) Otherwise the first row of a grain layer asks for the layer's other rows.
    const CGrain* poNext = nullptr;
    if (bAhead && (ry & 1) == 0)
    {
        if (((ry >> 4) & 15) != 15)
            poNext = poGrain + nGrainEdge;
        else if ((ry >> 8) + 1 < m_poField->m_nBricksY)
        {
            const CBrick& oNext =
                m_poField->m_paBricks[m_poField->nBrickNumber(rx >> 8, (ry >> 8) + 1, rz >> 8)];
            if (const CGrain* paNext = FieldAccess::tPeek(oNext.m_paGrains))
                poNext = paNext + nGrainNumber(rx, 0, rz);
        }
    }
    const uint32_t nGrains = (nSkip + nRun + 15) / 16;
    if (poNext)
    {
        for (uint32_t k = 0; k < nGrains; ++k)
            if (const void* pNext = FieldAccess::tPeek(poNext[k].m_pData))
                __builtin_prefetch(static_cast<const T*>(pNext) + nRowStart, 0, 1);
    }
    else if (!bAhead && (ry & 15) == 0)
        for (uint32_t k = 0; k < nGrains; ++k)
            if (const void* pData = FieldAccess::tPeek(poGrain[k].m_pData))
                for (uint32_t nLine = 1; nLine < nLayerLines; ++nLine)
                    __builtin_prefetch(static_cast<const T*>(pData) + nRowStart + nLineValues * nLine);
    // The piece of one grain: nPiece values from x nSkip within it.
    auto atPiece = [&](const CGrain& oGrain, uint32_t nFrom, uint32_t nPiece) -> const T*
    {
        if (const void* pData = FieldAccess::tPeek(oGrain.m_pData))
            return static_cast<const T*>(pData) + nRowStart + nFrom;
        return ptConstantRow(FieldAccess::tPeek(oGrain.m_tConstant), nPiece);
    };
    uint32_t nDone = 0;
    if (nSkip != 0 || nRun < nGrainEdge)
    {
        // A first piece that starts or ends inside its grain.
        const uint32_t nPiece = std::min(16 - nSkip, nRun);
        tValue = fnFold(std::move(tValue), iOffset, atPiece(*poGrain++, nSkip, nPiece), int(nPiece));
        nDone = nPiece;
    }
    // Whole grain rows, their length known to the fold.
    for (; nRun - nDone >= nGrainEdge; nDone += nGrainEdge, ++poGrain)
        tValue = fnFold(std::move(tValue), iOffset + int(nDone), atPiece(*poGrain, 0, nGrainEdge),
                        int(nGrainEdge));
    if (nDone < nRun)
        tValue = fnFold(std::move(tValue), iOffset + int(nDone), atPiece(*poGrain, 0, nRun - nDone),
                        int(nRun - nDone));
    return tValue;
}

template <class TGrid>
template <class TResult, class FPart>
TResult TReadAccessor<TGrid>::tFoldStamped(const CBrick& oBrick, TResult tValue, FPart&& fnPart)
{
    auto fnRead = [&fnPart](TResult t)
    {
        [[maybe_unused]] FieldAccess::SIgnoreReads oIgnore;
        return fnPart(std::move(t));
    };
    YReadWriteMutex::SStamp oStamp;
    if (oBrick.m_oLock.bTakeStamp(&oStamp))
    {
        TResult tPart = fnRead(tValue);
        if (oBrick.m_oLock.bUnchangedSince(oStamp))
            return tPart;
    }
    for (;;)
    {
        {
            CScopedReadLock oLock(oBrick.m_oLock);
            if (oBrick.m_oLock.bWrittenByThisThread())
                return fnRead(std::move(tValue));
            if (oBrick.m_oLock.bTakeStamp(&oStamp))
            {
                TResult tPart = fnRead(tValue);
                if (oBrick.m_oLock.bUnchangedSince(oStamp))
                    return tPart;
            }
        }
        // A writer without the lock is at work on the brick; its values are not to be
        // read until it is done.
        std::this_thread::yield();
    }
}

template <class TGrid>
template <class TResult, class FFold>
TResult TReadAccessor<TGrid>::tFoldConstantRows(T t, const int64_t* r0, const int64_t* r1, bool bGrain,
                                                TResult tValue, FFold& fnFold)
{
    const int nX = int(r1[0] - r0[0]);
    const TY3IntVector<int64_t>& vecMin = m_vecFoldMin;
    const int x = int(vecMin.x + r0[0]);
    if (bGrain && nX == int(nGrainEdge))
    {
        // Part of a grain as wide as the grain: its layers, as a block's would come.
        const int nY = int(r1[1] - r0[1]);
        const T* atLayer = ptConstantRow(t, uint32_t(nX * nY));
        for (int64_t z = r0[2]; z < r1[2]; ++z)
            tValue = fnFold(std::move(tValue), TY3IntVector<int>(x, int(vecMin.y + r0[1]), int(vecMin.z + z)),
                            atLayer, nX, nY, 1);
        return tValue;
    }
    const T* atRow = ptConstantRow(t, uint32_t(nX));
    for (int64_t z = r0[2]; z < r1[2]; ++z)
        for (int64_t y = r0[1]; y < r1[1]; ++y)
            tValue = fnFold(std::move(tValue), TY3IntVector<int>(x, int(vecMin.y + y), int(vecMin.z + z)),
                            atRow, nX, 1, 1);
    return tValue;
}

template <class TGrid>
template <class TResult, class FFold>
TResult TReadAccessor<TGrid>::tFoldBrickPart(const CBrick& oBrick, const int64_t* r0, const int64_t* r1,
                                             TResult tValue, FFold& fnFold)
{
    // A constant brick at once, in rows of its part.
    bool bGrains = false;
    tValue =
        tFoldStamped(oBrick, std::move(tValue),
                     [&](TResult t)
                     {
                         bGrains = FieldAccess::tPeek(oBrick.m_paGrains) != nullptr;
                         if (bGrains)
                             return t;
                         return tFoldConstantRows(FieldAccess::tPeek(oBrick.m_oConstantGrain.m_tConstant), r0,
                                                  r1, false, std::move(t), fnFold);
                     });
    if (!bGrains)
        return tValue;
    const TY3IntVector<int64_t>& vecMin = m_vecFoldMin;
    for (int64_t gz = r0[2] & ~int64_t(15); gz < r1[2]; gz += 16)
        for (int64_t gy = r0[1] & ~int64_t(15); gy < r1[1]; gy += 16)
            for (int64_t gx = r0[0] & ~int64_t(15); gx < r1[0]; gx += 16)
            {
                // The grain's part of the box.
                const int64_t g0[3] = {std::max(gx, r0[0]), std::max(gy, r0[1]), std::max(gz, r0[2])};
                const int64_t g1[3] = {std::min(gx + 16, r1[0]), std::min(gy + 16, r1[1]),
                                       std::min(gz + 16, r1[2])};
                const uint32_t nGrain = nGrainNumber(uint32_t(gx), uint32_t(gy), uint32_t(gz));
                tValue = tFoldStamped(
                    oBrick, std::move(tValue),
                    [&](TResult t)
                    {
                        const CGrain* paGrains = FieldAccess::tPeek(oBrick.m_paGrains);
                        // The brick became constant since it was looked at.
                        if (!paGrains)
                            return tFoldConstantRows(FieldAccess::tPeek(oBrick.m_oConstantGrain.m_tConstant),
                                                     g0, g1, true, std::move(t), fnFold);
                        const CGrain& oGrain = paGrains[nGrain];
                        const void* pData = FieldAccess::tPeek(oGrain.m_pData);
                        if (!pData)
                            return tFoldConstantRows(FieldAccess::tPeek(oGrain.m_tConstant), g0, g1, true,
                                                     std::move(t), fnFold);
                        const T* atBlock = static_cast<const T*>(pData);
                        const int nX = int(g1[0] - g0[0]);
                        const int x = int(vecMin.x + g0[0]);
                        const int nY = int(g1[1] - g0[1]);
                        if (nX == int(nGrainEdge) && nY == int(nGrainEdge))
                            // Whole layers: they lie one after the other in the block, so the
                            // part is one stretch of it (the whole block for a whole grain).
                            return fnFold(std::move(t),
                                          TY3IntVector<int>(x, int(vecMin.y + g0[1]), int(vecMin.z + g0[2])),
                                          atBlock + nVoxelNumber(0, 0, uint32_t(g0[2])), nX, nY,
                                          int(g1[2] - g0[2]));
                        if (nX == int(nGrainEdge))
                        {
                            // Whole rows: a layer's rows lie one after the other in the block.
                            for (int64_t z = g0[2]; z < g1[2]; ++z)
                                t = fnFold(std::move(t),
                                           TY3IntVector<int>(x, int(vecMin.y + g0[1]), int(vecMin.z + z)),
                                           atBlock + nVoxelNumber(0, uint32_t(g0[1]), uint32_t(z)), nX, nY,
                                           1);
                            return t;
                        }
                        for (int64_t z = g0[2]; z < g1[2]; ++z)
                            for (int64_t y = g0[1]; y < g1[1]; ++y)
                                t = fnFold(std::move(t),
                                           TY3IntVector<int>(x, int(vecMin.y + y), int(vecMin.z + z)),
                                           atBlock + nVoxelNumber(uint32_t(g0[0]), uint32_t(y), uint32_t(z)),
                                           nX, 1, 1);
                        return t;
                    });
            }
    return tValue;
}

template <class TGrid>
template <class TResult, class FFold>
TResult TReadAccessor<TGrid>::tFoldSlab(const TYIntegerBox<int>& oBox, TResult tValue, FFold&& fnFold)
{
    if (oBox.bIsEmpty())
        return tValue;
    const TGrid& oField = *m_poField;
    const TYIntegerBox<int>& oWindow = oField.m_oDataWindow;
    m_vecFoldMin = TY3IntVector<int64_t>(oWindow.vecMin.x, oWindow.vecMin.y, oWindow.vecMin.z);
    // The box relative to the window, in 64 bits: a box far outside it cannot wrap in.
    const int64_t b0[3] = {int64_t(oBox.vecMin.x) - oWindow.vecMin.x,
                           int64_t(oBox.vecMin.y) - oWindow.vecMin.y,
                           int64_t(oBox.vecMin.z) - oWindow.vecMin.z};
    const int64_t b1[3] = {int64_t(oBox.vecMax.x) - oWindow.vecMin.x,
                           int64_t(oBox.vecMax.y) - oWindow.vecMin.y,
                           int64_t(oBox.vecMax.z) - oWindow.vecMin.z};
    const int64_t anBricks[3] = {oField.m_nBricksX, oField.m_nBricksY, oField.m_nBricksZ};
    // The grain rows the box meets (16 rows of 16 layers), one after the other; each one
    // brick-sized cell after the other along x, inside the window or not (>> rounds down).
    for (int64_t gz = b0[2] >> 4; gz <= (b1[2] - 1) >> 4; ++gz)
        for (int64_t gy = b0[1] >> 4; gy <= (b1[1] - 1) >> 4; ++gy)
            for (int64_t cx = b0[0] >> 8; cx <= (b1[0] - 1) >> 8; ++cx)
            {
                const int64_t r0[3] = {std::max(b0[0], cx << 8), std::max(b0[1], gy << 4),
                                       std::max(b0[2], gz << 4)};
                const int64_t r1[3] = {std::min(b1[0], (cx + 1) << 8), std::min(b1[1], (gy + 1) << 4),
                                       std::min(b1[2], (gz + 1) << 4)};
                const int64_t c[3] = {cx, gy >> 4, gz >> 4};
                bool bInside = true;
                for (int i = 0; i < 3; ++i)
                    bInside = bInside && c[i] >= 0 && c[i] < anBricks[i];
                if (!bInside)
                    tValue =
                        tFoldConstantRows(oField.tBorderValue(), r0, r1, false, std::move(tValue), fnFold);
                else
                {
                    const uint32_t nBrick =
                        oField.nBrickNumber(uint32_t(c[0]), uint32_t(c[1]), uint32_t(c[2]));
                    tValue = tFoldBrickPart(oField.m_paBricks[nBrick], r0, r1, std::move(tValue), fnFold);
                }
            }
    return tValue;
}

template <class TGrid> class TWriteAccessor : public Grid::SShape
{
public:
    using T = typename TGrid::TValue;
    using CBrick = typename TGrid::CBrick;
    using CGrain = typename TGrid::CGrain;

    // How the accessor locks. eHoldBrick holds the write lock of the brick it writes until it
    // moves to another brick. eOpenBrickOnly is for a grid that one operation builds alone,
    // its tasks each writing grains of their own: an open grain takes its brick's lock only
    // to open the brick and writes the grain without it (nobody reads such a grid meanwhile).
    // Voxels, rows and bricks are written under the brick's lock either way.
    enum class ELocks
    {
        eHoldBrick,
        eOpenBrickOnly,
    };

    explicit TWriteAccessor(TGrid& oField, ELocks eLocks = ELocks::eHoldBrick);
    ~TWriteAccessor() { Release(); }
    TWriteAccessor(const TWriteAccessor&) = delete;
    TWriteAccessor& operator=(const TWriteAccessor&) = delete;

    // As the grid's bSetValue: false outside the data window or when a grain block
    // cannot be had.
    bool bSetValue(const TY3IntVector<int>& vecPos, T tValue)
    {
        const uint32_t rx = uint32_t(vecPos.x) - m_nMinX;
        const uint32_t ry = uint32_t(vecPos.y) - m_nMinY;
        const uint32_t rz = uint32_t(vecPos.z) - m_nMinZ;
        if ((((rx ^ m_nCachedX) | (ry ^ m_nCachedY) | (rz ^ m_nCachedZ)) & ~15u) == 0 && m_ptData)
        {
            m_ptData[nVoxelNumber(rx, ry, rz)] = tValue;
            return true;
        }
        return bSetValueSlow(rx, ry, rz, tValue);
    }

    // The n values of a row along x from vecPos on; false when part of the row lies
    // outside the window (that part is not written) or a block cannot be had.
    bool bSetRow(const TY3IntVector<int>& vecPos, int n, const T* atValues);
    // nY rows of nX values at one z (x fastest), as GetSlab reads them.
    bool bSetSlab(const TY3IntVector<int>& vecPos, int nX, int nY, const T* atValues);

    // Brick nBrick becomes constant v; or takes the values, statistics and flags of a brick
    // of another grid of the same value type (false when memory ran out).
    void SetBrickConstant(uint32_t nBrick, const T& tValue);
    bool bCopyBrick(uint32_t nBrick, const CBrick& oSource);
    // Opens brick nBrick for grains to be written (as an open grain does at its first write);
    // false when memory ran out.
    bool bOpenBrick(uint32_t nBrick) { return poOpenGrain(nBrick, 0) != nullptr; }

    // A grain opened for writing, a value on the stack of the thread that writes it. Its
    // brick is opened at the first write: a fresh brick takes 0, a constant brick gets its
    // grains (all holding its constant), and the brick counts as written. Values go in by the
    // write rule: a constant grain keeps its constant while the values leave it unchanged.
    // When it closes, a grain whose block was written counts as written (its statistics
    // stale for the next Simplify). One open grain at a time per accessor, closed before the
    // accessor writes anything else; each grain has one writer at a time.
    class COpenGrain
    {
    public:
        // No grain (to be assigned one).
        COpenGrain() = default;
        COpenGrain& operator=(COpenGrain&& o) noexcept
        {
            if (this != &o)
            {
                Close();
                m_poWriter = o.m_poWriter;
                m_poGrain = o.m_poGrain;
                m_nBrick = o.m_nBrick;
                m_nGrain = o.m_nGrain;
                m_bWritten = o.m_bWritten;
                o.m_poGrain = nullptr;
                o.m_bWritten = false;
            }
            return *this;
        }
        COpenGrain(COpenGrain&& o) noexcept
            : m_poWriter(o.m_poWriter), m_poGrain(o.m_poGrain), m_nBrick(o.m_nBrick), m_nGrain(o.m_nGrain),
              m_bWritten(o.m_bWritten)
        {
            o.m_poGrain = nullptr;
            o.m_bWritten = false;
        }
        COpenGrain(const COpenGrain&) = delete;
        COpenGrain& operator=(const COpenGrain&) = delete;
        ~COpenGrain() { Close(); }

        // The grain as it stands (its brick's constant grain until the brick is opened).
        const CGrain& oGrain() const
        {
            return m_poGrain ? *m_poGrain : m_poWriter->m_poField->m_paBricks[m_nBrick].oGrain(m_nGrain);
        }
        // Voxel nVoxel (its number in the grain) by the write rule; false when a block
        // cannot be had.
        bool bSetValue(uint32_t nVoxel, const T& tValue)
        {
            if (!m_poGrain && !bOpen())
                return false;
            CGrain& o = *m_poGrain;
            if (!o.m_pData)
                switch (eGrainWrite(o, tValue, fnDiffersFrom(tValue)))
                {
                case EWrite::eOutOfMemory:
                    return false;
                case EWrite::eSkip:
                    return true;
                case EWrite::eWrite:
                    break;
                }
            o.ptBlock()[nVoxel] = tValue;
            m_bWritten = true;
            return true;
        }
        // All of the grain's values (voxel-number order) by the write rule.
        bool bSetValues(const T* atValues);
        // The block to write into, filled with the grain's constant where it had none;
        // nullptr when memory ran out.
        T* ptBlock() { return ptTakeBlock(true); }
        // The same for a writer that sets every value of the block itself: a new block is not
        // filled first.
        T* ptBlockToOverwrite() { return ptTakeBlock(false); }
        // All voxels v (a block goes back).
        bool bSetConstant(const T& tValue);
        // The values and statistics of a grain of another grid of the same value type; false
        // when memory ran out.
        bool bCopyFrom(const CGrain& oSource);
        // Opens the grain's brick now (see above); false when memory ran out.
        bool bOpenBrick() { return m_poGrain || bOpen(); }
        // Closes the grain early.
        void Close()
        {
            if (m_poGrain && m_bWritten)
                m_poGrain->MarkWritten();
            m_poGrain = nullptr;
            m_bWritten = false;
        }

    private:
        friend class TWriteAccessor;
        COpenGrain(TWriteAccessor& oWriter, uint32_t nBrick, uint32_t nGrain)
            : m_poWriter(&oWriter), m_nBrick(nBrick), m_nGrain(nGrain)
        {
        }
        bool bOpen()
        {
            m_poGrain = m_poWriter->poOpenGrain(m_nBrick, m_nGrain);
            return m_poGrain != nullptr;
        }
        T* ptTakeBlock(bool bFill);

        TWriteAccessor* m_poWriter = nullptr;
        CGrain* m_poGrain = nullptr;
        uint32_t m_nBrick = 0;
        uint32_t m_nGrain = 0;
        bool m_bWritten = false;
    };
    // Grain nGrain of brick nBrick opened for writing.
    COpenGrain oOpenGrain(uint32_t nBrick, uint32_t nGrain) { return COpenGrain(*this, nBrick, nGrain); }

    // Gives the held brick back (its write lock); the next write takes it again.
    void Release();

private:
    bool bSetValueSlow(uint32_t rx, uint32_t ry, uint32_t rz, T tValue);
    // Gives back the held brick, if another, and takes brick n's write lock.
    void Enter(uint32_t nBrick);
    bool bSetBrickRun(uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun, const T* atValues);
    void MarkBrickWritten();
    // Opens grain g of brick n for an open grain (see COpenGrain); nullptr when memory ran out.
    CGrain* poOpenGrain(uint32_t nBrick, uint32_t nGrain);
    // The voxel path remembers no grain: a block it points at may go.
    void Forget()
    {
        m_ptData = nullptr;
        m_nCachedX = m_nCachedY = m_nCachedZ = ~0u;
    }

    TGrid* m_poField;
    ELocks m_eLocks;
    uint32_t m_nMinX, m_nMinY, m_nMinZ;
    // The brick this accessor opened last without holding it (eOpenBrickOnly).
    CBrick* m_poOpened = nullptr;
    // The held brick (nullptr: none) and its write lock.
    CBrick* m_poBrick = nullptr;
    uint32_t m_nBrick = 0;
    bool m_bBrickMarked = false;
    std::optional<YReadWriteMutex::CWriteLock> m_oLock;
    // The grain last written with its block (m_ptData nullptr: none), its first voxel
    // relative to the window.
    uint32_t m_nCachedX = ~0u, m_nCachedY = ~0u, m_nCachedZ = ~0u;
    T* m_ptData = nullptr;
};

} // namespace Kv
