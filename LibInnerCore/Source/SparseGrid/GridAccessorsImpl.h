/*
 * Reads and writes voxel values of a grid split into bricks of 256 voxels per edge, where a brick
 * is one constant or an array of grains of 16 per edge. Readers copy without locking: they take a
 * stamp of the brick's lock, copy, and trust the result only if the stamp still holds. Rows are
 * cut at the window's border, then at brick edges, then at grain edges. Writers either keep one
 * brick locked until they move on or are released, or lock a brick just to open its grains. The
 * caches belong to the accessor and have no lock of their own.
 */
#pragma once

// The bodies of the grid's read and write accessors (SparseGrid/GridAccessors.h), compiled by
// the source of each field that instantiates them for its grid.

#include "Concurrency/BrickLock.h"
#include "SparseGrid/GridAccessors.h"
#include "SparseGrid/WriteRule.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <type_traits>

namespace Kv
{

namespace GridAccess
{
// Whether some of the n values differs from t.
template <typename T> bool bAnyDiffers(const T* at, uint32_t n, const T& tValue)
{
    if constexpr (std::is_integral_v<T>)
    {
        // Without an early exit the loop suits vector instructions. Differing bits pile up in
        // nDiffer: 5, 5, 7 against 5 gives 0 | 0 | 2, so the answer is true. With n = 0 it is
        // false.
        T nDiffer = 0;
        for (uint32_t i = 0; i < n; ++i)
            nDiffer |= at[i] ^ tValue;
        return nDiffer != 0;
    }
    else
    {
        // For floating-point values this comparison makes NaN differ even from NaN, while -0.0 and
        // 0.0 count as equal.
        for (uint32_t i = 0; i < n; ++i)
            if (at[i] != tValue)
                return true;
        return false;
    }
}

// The n values at pt set to t, a grain row at a time in 8-byte words: a loop of any count
// stores one value at a time.
template <typename T> [[gnu::always_inline]] inline void FillRun(T* pt, uint32_t n, T t)
{
    if constexpr (std::is_trivially_copyable_v<T> && 8 % sizeof(T) == 0 && 16 * sizeof(T) % 8 == 0)
    {
        // The word holds 8 / sizeof(T) copies of t, two for a float, and 16 floats then take eight
        // stores. Going through memcpy puts no alignment demand on pt. With n = 40 the loop runs
        // twice and leaves 8 values.
        uint64_t nWord;
        for (size_t i = 0; i < 8 / sizeof(T); ++i)
            std::memcpy(reinterpret_cast<unsigned char*>(&nWord) + i * sizeof(T), &t, sizeof(T));
        for (; n >= 16; n -= 16, pt += 16)
            for (size_t i = 0; i < 16 * sizeof(T) / 8; ++i)
                std::memcpy(reinterpret_cast<unsigned char*>(pt) + 8 * i, &nWord, 8);
    }
    // Stores what the word loop left, or the whole run when T does not divide 8 bytes, such as a
    // vector of three floats.
    std::fill_n(pt, n, t);
}
} // namespace GridAccess

// m_ptData and m_poLock point at real objects from the start, so neither is null before the first
// read has cached a brick.
template <class TGrid>
TReadAccessor<TGrid>::TReadAccessor(const TGrid& oField)
    : m_poField(&oField), m_nMinX(uint32_t(oField.m_oDataWindow.vecMin.x)),
      m_nMinY(uint32_t(oField.m_oDataWindow.vecMin.y)), m_nMinZ(uint32_t(oField.m_oDataWindow.vecMin.z)),
      m_ptData(&m_tConstant), m_poLock(&oField.m_oBorderBrick.m_oLock)
{
}

template <class TGrid> void TReadAccessor<TGrid>::Forget()
{
    // With every bit in the mask, the cached corner can match only the position 0xFFFFFFFF on all
    // three axes, so the old grain is no longer found.
    m_nKeyMask = ~0u;
    m_nCachedX = m_nCachedY = m_nCachedZ = ~0u;
    m_oStamp = {~uint64_t(0), ~uint64_t(0)};
}

// Reads one value and, if the brick stayed unchanged, caches its grain (or the whole constant
// brick) for later reads. Positions are unsigned, so one voxel below zero arrives as 0xFFFFFFFF,
// whose brick number 0xFFFFFF fails the same test as a position past the far end.
template <class TGrid>
typename TReadAccessor<TGrid>::T TReadAccessor<TGrid>::tGetValueSlow(uint32_t rx, uint32_t ry, uint32_t rz)
{
    const TGrid& oField = *m_poField;
    if ((rx >> 8) >= oField.m_nBricksX || (ry >> 8) >= oField.m_nBricksY || (rz >> 8) >= oField.m_nBricksZ)
        return oField.tBorderValue();
    const CBrick& oBrick = oField.m_paBricks[oField.nBrickNumber(rx >> 8, ry >> 8, rz >> 8)];
    YReadWriteMutex::SStamp oStamp;
    if (oBrick.m_oLock.bTakeStamp(&oStamp))
    {
        T t;
        {
            [[maybe_unused]] FieldAccess::SIgnoreReads oIgnore;
            const CGrain* paGrains = FieldAccess::tPeek(oBrick.m_paGrains);
            // The mask decides how far the cached entry reaches. For rx = 300, ~15 keeps the grain
            // corner 288, while ~255 keeps the brick corner 256, since a constant holds for the
            // whole brick.
            uint32_t nKeyMask = ~15u;
            if (!paGrains)
            {
                m_tConstant = FieldAccess::tPeek(oBrick.m_oConstantGrain.m_tConstant);
                m_ptData = &m_tConstant;
                // A zero mask turns every voxel number into index 0, so constants and blocks are
                // read by the same expression below.
                m_nVoxelMask = 0;
                nKeyMask = ~255u;
            }
            else
            {
                m_ptData = TGrid::ptGrainValues(paGrains[nGrainNumber(rx, ry, rz)], &m_nVoxelMask);
            }
            t = FieldAccess::tPeek(m_ptData[nVoxelNumber(rx, ry, rz) & m_nVoxelMask]);
            m_nKeyMask = nKeyMask;
        }
        // The data pointer and both masks are already overwritten here, while the cached corner is
        // still the old one. It may be set only once the stamp holds; otherwise Forget must run,
        // or the old corner would be paired with the new data.
        if (oBrick.m_oLock.bUnchangedSince(oStamp))
        {
            m_nCachedX = rx & m_nKeyMask;
            m_nCachedY = ry & m_nKeyMask;
            m_nCachedZ = rz & m_nKeyMask;
            m_poLock = &oBrick.m_oLock;
            m_poBrick = &oBrick;
            m_oStamp = oStamp;
            return t;
        }
    }
    // A change of the brick is open or came in between: read as tGetValue does, and
    // remember nothing.
    Forget();
    return TGrid::tLockedRead(oBrick, TY3IntVector<unsigned int>(rx & 255, ry & 255, rz & 255));
}

// Finds the cached run by its start, depth and length; ry is not part of the key, so successive
// rows share one entry. The reference points into m_aLayerRuns and is good only until the next
// call that adds an entry.
template <class TGrid>
typename TReadAccessor<TGrid>::SLayerRun& TReadAccessor<TGrid>::oLayerRun(uint32_t rx, uint32_t rz,
                                                                          uint32_t nRun)
{
    for (SLayerRun& o : m_aLayerRuns)
        if (o.rx == rx && o.rz == rz && o.nRun == nRun)
            return o;
    // A loop keeps a few runs in use (those of one row); one that wanders starts afresh.
    constexpr size_t nMaxRuns = 64;
    if (m_aLayerRuns.size() == nMaxRuns)
    {
        // Both go together: the entries hold offsets into m_atLayers, and one that survived would
        // read values of a run stored there later.
        m_aLayerRuns.clear();
        m_atLayers.clear();
    }
    SLayerRun& o = m_aLayerRuns.emplace_back();
    o.rx = rx;
    o.rz = rz;
    o.nRun = nRun;
    return o;
}

// Copies the run's rows from ry to the end of its grain layer under a single stamp. For ry = 17
// that is 15 rows, 17 to 31. The rows cannot leave the layer, so they stay within one brick.
template <class TGrid>
bool TReadAccessor<TGrid>::bFillLayerRun(const CBrick& oBrick, SLayerRun& oRun, uint32_t ry)
{
    const uint32_t nRows = 16 - (ry & 15);
    const size_t nValues = size_t(nRows) * oRun.nRun;
    if (oRun.nOffset == ~size_t(0))
    {
        // Room for all 16 rows is reserved once, so a later refill from any row fits in the same
        // place. An offset is kept and not a pointer, because resize may move the values.
        oRun.nOffset = m_atLayers.size();
        m_atLayers.resize(m_atLayers.size() + size_t(16) * oRun.nRun);
    }
    // Emptied before the copy: if the stamp fails, no row matches this entry and the half-valid
    // values are not used.
    oRun.ryFirst = oRun.ryEnd = 0;
    T* atCopy = m_atLayers.data() + oRun.nOffset;
    YReadWriteMutex::SStamp oStamp;
    if (!oBrick.m_oLock.bTakeStamp(&oStamp))
        return false;
    {
        [[maybe_unused]] FieldAccess::SIgnoreReads oIgnore;
        const CGrain* paGrains = FieldAccess::tPeek(oBrick.m_paGrains);
        if (!paGrains)
            std::fill_n(atCopy, nValues, FieldAccess::tPeek(oBrick.m_oConstantGrain.m_tConstant));
        else
        {
            const CGrain* poGrain = paGrains + nGrainNumber(oRun.rx, ry, oRun.rz);
            uint32_t nDone = 0;
            uint32_t nSkip = oRun.rx & 15;
            while (nDone < oRun.nRun)
            {
                // Pieces end at grain edges: rx = 10 with nRun = 30 gives 6, 16 and 8 values.
                const uint32_t n = std::min(16 - nSkip, oRun.nRun - nDone);
                const void* pData = FieldAccess::tPeek(poGrain->m_pData);
                T* pt = atCopy + nDone;
                if (pData)
                {
                    // The layer's rows lie one after the other in the block.
                    const T* ptFrom = static_cast<const T*>(pData) + nVoxelNumber(nSkip, ry, oRun.rz);
                    // The source steps by a grain's row of 16 values, the destination by nRun,
                    // because the copy packs its rows without gaps.
                    for (uint32_t r = 0; r < nRows; ++r, ptFrom += 16, pt += oRun.nRun)
                        std::memcpy(pt, ptFrom, n * sizeof(T));
                }
                else
                {
                    const T t = FieldAccess::tPeek(poGrain->m_tConstant);
                    for (uint32_t r = 0; r < nRows; ++r, pt += oRun.nRun)
                        std::fill_n(pt, n, t);
                }
                nDone += n;
                nSkip = 0;
                ++poGrain;
            }
        }
    }
    if (!oBrick.m_oLock.bUnchangedSince(oStamp))
        return false;
    // The stamp is stored with the rows so that each later row can be checked against the moment
    // of copying.
    oRun.oStamp = oStamp;
    oRun.ryFirst = ry;
    oRun.ryEnd = ry + nRows;
    return true;
}

// Serves a run from the layer copy when it can. Reading rows 32, 33, 34 in order, 32 is copied
// directly, 33 fills the copy with rows 33 to 47, and 34 comes from it at offset nRun. Filling
// only on a consecutive row spares scattered reads the cost. The run must lie inside the grid and
// within one brick; nothing here checks that.
template <class TGrid>
void TReadAccessor<TGrid>::GetBrickRun(uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun, T* atValues)
{
    const TGrid& oField = *m_poField;
    const CBrick& oBrick = oField.m_paBricks[oField.nBrickNumber(rx >> 8, ry >> 8, rz >> 8)];
    SLayerRun& oRun = oLayerRun(rx, rz, nRun);
    const uint32_t ryLast = oRun.ryLast;
    oRun.ryLast = ry;
    if (ry >= oRun.ryFirst && ry < oRun.ryEnd)
    {
        // Checking before the memcpy is enough, because the copy belongs to this accessor and
        // other threads do not write to it.
        if (oBrick.m_oLock.bUnchangedSince(oRun.oStamp))
        {
            std::memcpy(atValues, m_atLayers.data() + oRun.nOffset + size_t(ry - oRun.ryFirst) * nRun,
                        nRun * sizeof(T));
            return;
        }
        // The brick changed, so the copy is dropped and this row is read directly. The next row in
        // order may fill it again.
        oRun.ryFirst = oRun.ryEnd = 0;
    }
    else if (ry == ryLast + 1 && (ry & 15) != 0 && bFillLayerRun(oBrick, oRun, ry))
    {
        std::memcpy(atValues, m_atLayers.data() + oRun.nOffset, nRun * sizeof(T));
        return;
    }
    CopyBrickRun(oBrick, rx, ry, rz, nRun, atValues);
}

template <class TGrid>
void TReadAccessor<TGrid>::CopyBrickRun(const CBrick& oBrick, uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun,
                                        T* atValues)
{
    // Copies the run from the brick as it is; tFoldStamped checks whether it stayed so. Grains
    // along x lie next to each other in the grain array; whole grain rows are copied as one
    // fixed-size block.
    auto Copy = [&]()
    {
        const CGrain* paGrains = FieldAccess::tPeek(oBrick.m_paGrains);
        if (!paGrains)
        {
            GridAccess::FillRun(atValues, nRun, FieldAccess::tPeek(oBrick.m_oConstantGrain.m_tConstant));
            return;
        }
        // The row has the same place in every grain along x, so its start is computed once for the
        // whole run.
        const uint32_t nRowStart = nVoxelNumber(0, ry, rz);
        const CGrain* poGrain = paGrains + nGrainNumber(rx, ry, rz);
        T* pt = atValues;
        uint32_t nLeft = nRun;
        uint32_t nSkip = rx & 15;
        // A grain's whole row: a block's row as one fixed-size copy, a constant's as one fill.
        auto WholeRow = [&](const void* pData)
        {
            if (pData)
            {
                const T* ptRow = static_cast<const T*>(pData) + nRowStart;
                std::memcpy(pt, ptRow, 16 * sizeof(T));
                // A loop that reads row after row reads each grain's block in order, 32
                // bytes at a time, a stream per grain: too many streams for the hardware to
                // follow. The first row of a grain layer asks for the layer's other rows.
                if ((ry & 15) == 0)
                    for (uint32_t nLine = 1; nLine < nLayerLines; ++nLine)
                        __builtin_prefetch(ptRow + nLineValues * nLine);
            }
            else
                GridAccess::FillRun(pt, 16, FieldAccess::tPeek(poGrain->m_tConstant));
        };
        // Runs of whole grains (rows read grain by grain) step without the partial cases.
        if (nSkip == 0 && (nRun & 15) == 0)
        {
            for (; nLeft > 0; nLeft -= 16, pt += 16, ++poGrain)
                WholeRow(FieldAccess::tPeek(poGrain->m_pData));
            return;
        }
        while (nLeft > 0)
        {
            const uint32_t n = std::min(16 - nSkip, nLeft);
            const void* pData = FieldAccess::tPeek(poGrain->m_pData);
            // n is 16 only when nSkip is 0, so WholeRow may copy from the row's start.
            if (n == 16)
                WholeRow(pData);
            else if (pData)
                std::memcpy(pt, static_cast<const T*>(pData) + nRowStart + nSkip, n * sizeof(T));
            else
                GridAccess::FillRun(pt, n, FieldAccess::tPeek(poGrain->m_tConstant));
            pt += n;
            nLeft -= n;
            nSkip = 0;
            ++poGrain;
        }
    };
    // Copy writes straight to atValues, so the folded value is a dummy. It sets up its pointers
    // and counters anew on each call and can therefore be repeated.
    tFoldStamped(oBrick, 0,
                 [&](int)
                 {
                     Copy();
                     return 0;
                 });
}

// Splits a row into border and brick runs. Starting at rx = -5 with n = 300 in a window wide
// enough, it fills 5 border values, then reads 256 from the first brick and 39 from the second. A
// row outside in y or z is one border fill.
template <class TGrid>
template <bool bLayers>
void TReadAccessor<TGrid>::GetRowRuns(const TY3IntVector<int>& vecPos, int n, T* atValues)
{
    const TGrid& oField = *m_poField;
    const auto [ry, rz, rxStart, nWindowX, bRowInside] = oField.oRowPlace(vecPos);
    int64_t rx = rxStart;
    for (int i = 0; i < n;)
    {
        if (!bRowInside || rx < 0 || rx >= nWindowX)
        {
            // Up to the window's start, or to the row's end.
            const int64_t nRun = (bRowInside && rx < 0) ? std::min<int64_t>(-rx, n - i) : n - i;
            std::fill_n(atValues + i, nRun, oField.tBorderValue());
            i += int(nRun);
            rx += nRun;
            continue;
        }
        const uint32_t x = uint32_t(rx);
        const uint32_t nRun = uint32_t(std::min<int64_t>(nBrickEdge - (x & 255), n - i));
        if constexpr (bLayers)
            GetBrickRun(x, ry, rz, nRun, atValues + i);
        else
            CopyBrickRun(oField.m_paBricks[oField.nBrickNumber(x >> 8, ry >> 8, rz >> 8)], x, ry, rz, nRun,
                         atValues + i);
        i += int(nRun);
        rx += nRun;
    }
}

template <class TGrid> void TReadAccessor<TGrid>::GetRow(const TY3IntVector<int>& vecPos, int n, T* atValues)
{
    GetRowRuns<true>(vecPos, n, atValues);
}

// Leaves the layer copies alone, so it neither uses nor displaces the runs GetRow keeps.
template <class TGrid>
void TReadAccessor<TGrid>::GetRowUncached(const TY3IntVector<int>& vecPos, int n, T* atValues)
{
    GetRowRuns<false>(vecPos, n, atValues);
}

template <class TGrid>
void TReadAccessor<TGrid>::GetSlab(const TY3IntVector<int>& vecPos, int nX, int nY, T* atValues)
{
    // Rows are stored without gaps, so atValues needs nX * nY places. Going up in y is the order
    // in which GetBrickRun can reuse its layer copies.
    for (int y = 0; y < nY; ++y)
        GetRow(TY3IntVector<int>(vecPos.x, vecPos.y + y, vecPos.z), nX, atValues + int64_t(y) * nX);
}

template <class TGrid>
TWriteAccessor<TGrid>::TWriteAccessor(TGrid& oField, ELocks eLocks)
    : m_poField(&oField), m_eLocks(eLocks), m_nMinX(uint32_t(oField.m_oDataWindow.vecMin.x)),
      m_nMinY(uint32_t(oField.m_oDataWindow.vecMin.y)), m_nMinZ(uint32_t(oField.m_oDataWindow.vecMin.z))
{
}

template <class TGrid> void TWriteAccessor<TGrid>::Release()
{
    // The cached block pointer is valid for writing only under the brick's lock, so it is dropped
    // before the unlock.
    Forget();
    if (!m_poBrick)
        return;
    m_oLock->unlock();
    m_oLock.reset();
    m_poBrick = nullptr;
}

// Makes nBrick the locked brick; staying in the same one costs a comparison. The old lock is
// released before the new one is taken, so Enter does not wait for one brick while holding
// another.
template <class TGrid> void TWriteAccessor<TGrid>::Enter(uint32_t nBrick)
{
    if (m_poBrick && m_nBrick == nBrick)
        return;
    Release();
    CBrick& oBrick = m_poField->m_paBricks[nBrick];
    m_oLock.emplace(oBrick.m_oLock, __FILE__, __LINE__);
    m_oLock->lock();
    m_poBrick = &oBrick;
    m_nBrick = nBrick;
    m_bBrickMarked = false;
}

template <class TGrid> void TWriteAccessor<TGrid>::MarkBrickWritten()
{
    // One mark per stay in a brick is enough, as its lock is held throughout. Enter must have run,
    // since m_poBrick is used unchecked.
    if (m_bBrickMarked)
        return;
    m_poBrick->MarkChanged();
    m_poBrick->InvalidateStatistics();
    m_bBrickMarked = true;
}

// Returns false outside the bricks or when memory runs out; a write that can be skipped counts as
// success.
template <class TGrid>
bool TWriteAccessor<TGrid>::bSetValueSlow(uint32_t rx, uint32_t ry, uint32_t rz, T tValue)
{
    const TGrid& oField = *m_poField;
    if ((rx >> 8) >= oField.m_nBricksX || (ry >> 8) >= oField.m_nBricksY || (rz >> 8) >= oField.m_nBricksZ)
        return false;
    Enter(oField.nBrickNumber(rx >> 8, ry >> 8, rz >> 8));
    CBrick& oBrick = *m_poBrick;
    if (const EWrite e = eBrickWrite(oBrick, tValue, fnDiffersFrom(tValue)); e != EWrite::eWrite)
        return e == EWrite::eSkip;
    CGrain& oGrain = oBrick.paGrains()[nGrainNumber(rx, ry, rz)];
    switch (eGrainWrite(oGrain, tValue, fnDiffersFrom(tValue)))
    {
    case EWrite::eOutOfMemory:
        return false;
    case EWrite::eWrite:
        oGrain.ptBlock()[nVoxelNumber(rx, ry, rz)] = tValue;
        oGrain.InvalidateStatistics();
        // Later writes into this grain store at once.
        m_ptData = oGrain.ptBlock();
        // Only a grain with a block is cached, by its corner: rx = 37 is kept as 32.
        m_nCachedX = rx & ~15u;
        m_nCachedY = ry & ~15u;
        m_nCachedZ = rz & ~15u;
        break;
    case EWrite::eSkip:
        break;
    }
    MarkBrickWritten();
    return true;
}

template <class TGrid>
bool TWriteAccessor<TGrid>::bSetBrickRun(uint32_t rx, uint32_t ry, uint32_t rz, uint32_t nRun,
                                         const T* atValues)
{
    const TGrid& oField = *m_poField;
    Enter(oField.nBrickNumber(rx >> 8, ry >> 8, rz >> 8));
    CBrick& oBrick = *m_poBrick;
    // The whole run is judged before anything is stored: the lambda tells whether some value
    // differs from a given constant. atValues[0] is read, so nRun must be at least 1.
    const EWrite eBrick =
        eBrickWrite(oBrick, atValues[0], [&](T c) { return GridAccess::bAnyDiffers(atValues, nRun, c); });
    if (eBrick != EWrite::eWrite)
        return eBrick == EWrite::eSkip;
    // Marked before the grains are written, because running out of memory halfway returns with
    // earlier grains already changed.
    MarkBrickWritten();
    uint32_t x = rx;
    for (uint32_t i = 0; i < nRun;)
    {
        const uint32_t n = std::min(16 - (x & 15), nRun - i);
        const T* at = atValues + i;
        CGrain& oGrain = oBrick.paGrains()[nGrainNumber(x, ry, rz)];
        const EWrite eGrain =
            eGrainWrite(oGrain, at[0], [&](T c) { return GridAccess::bAnyDiffers(at, n, c); });
        if (eGrain == EWrite::eOutOfMemory)
            return false;
        if (eGrain == EWrite::eWrite)
        {
            std::copy_n(at, n, oGrain.ptBlock() + nVoxelNumber(x, ry, rz));
            oGrain.InvalidateStatistics();
            m_ptData = oGrain.ptBlock();
            m_nCachedX = x & ~15u;
            m_nCachedY = ry & ~15u;
            m_nCachedZ = rz & ~15u;
        }
        i += n;
        x += n;
    }
    return true;
}

// Writes the part of the row inside the window and returns false if some of it fell outside: rx =
// -3 with n = 10 drops 3 values and still writes those inside. Running out of memory stops at
// once, leaving earlier runs written.
template <class TGrid>
bool TWriteAccessor<TGrid>::bSetRow(const TY3IntVector<int>& vecPos, int n, const T* atValues)
{
    const TGrid& oField = *m_poField;
    const auto [ry, rz, rxStart, nWindowX, bRowInside] = oField.oRowPlace(vecPos);
    int64_t rx = rxStart;
    if (n <= 0)
        return true;
    if (!bRowInside)
        return false;
    bool bAllInside = true;
    for (int i = 0; i < n;)
    {
        if (rx < 0 || rx >= nWindowX)
        {
            bAllInside = false;
            const int64_t nSkip = rx < 0 ? std::min<int64_t>(-rx, n - i) : n - i;
            i += int(nSkip);
            rx += nSkip;
            continue;
        }
        const uint32_t x = uint32_t(rx);
        const uint32_t nRun = uint32_t(std::min<int64_t>(nBrickEdge - (x & 255), n - i));
        if (!bSetBrickRun(x, ry, rz, nRun, atValues + i))
            return false;
        i += int(nRun);
        rx += nRun;
    }
    return bAllInside;
}

template <class TGrid>
bool TWriteAccessor<TGrid>::bSetSlab(const TY3IntVector<int>& vecPos, int nX, int nY, const T* atValues)
{
    bool bOk = true;
    // bSetRow stands left of the && so that the remaining rows are still written after one has
    // failed.
    for (int y = 0; y < nY; ++y)
        bOk = bSetRow(TY3IntVector<int>(vecPos.x, vecPos.y + y, vecPos.z), nX, atValues + int64_t(y) * nX) &&
              bOk;
    return bOk;
}

// Returns a grain ready for writing, or null if the brick could not be opened. When the brick is
// not held, its lock is gone again on return, so callers must see to it that no two writers share
// a grain.
template <class TGrid>
typename TWriteAccessor<TGrid>::CGrain* TWriteAccessor<TGrid>::poOpenGrain(uint32_t nBrick, uint32_t nGrain)
{
    // The caller may replace the grain's block, which would leave the cached pointer stale.
    Forget();
    CBrick& oBrick = m_poField->m_paBricks[nBrick];
    if (m_eLocks == ELocks::eHoldBrick)
    {
        Enter(nBrick);
        if (!m_bBrickMarked || !oBrick.m_paGrains)
        {
            if (!oBrick.bOpenGrainsUnlocked())
                return nullptr;
            m_bBrickMarked = true;
        }
        return &oBrick.m_paGrains[nGrain];
    }
    // The brick's state changes under its lock; the grain is then this writer's alone. A brick
    // this accessor opened stays open: only its own writes could close it.
    if (m_poOpened != &oBrick)
    {
        CScopedWriteLock oLock(oBrick.m_oLock);
        if (!oBrick.m_paGrains || !oBrick.m_bChanged || oBrick.m_bStatisticsValid)
            if (!oBrick.bOpenGrainsUnlocked())
                return nullptr;
        // Set only after opening succeeded, so a failed attempt is tried again on the next call.
        m_poOpened = &oBrick;
    }
    return &oBrick.m_paGrains[nGrain];
}

template <class TGrid> void TWriteAccessor<TGrid>::SetBrickConstant(uint32_t nBrick, const T& tValue)
{
    Forget();
    if (m_eLocks == ELocks::eHoldBrick)
    {
        Enter(nBrick);
        m_poBrick->SetConstantUnlocked(tValue);
        // The constant undoes what the mark stood for; the next write into this brick has to open
        // and mark it again.
        m_bBrickMarked = false;
        return;
    }
    // The brick no longer counts as open, so poOpenGrain looks at its state again before handing
    // out a grain.
    m_poOpened = nullptr;
    m_poField->m_paBricks[nBrick].SetToConstantValue(tValue);
}

template <class TGrid> bool TWriteAccessor<TGrid>::bCopyBrick(uint32_t nBrick, const CBrick& oSource)
{
    Forget();
    if (m_eLocks == ELocks::eHoldBrick)
    {
        Enter(nBrick);
        m_bBrickMarked = false;
    }
    // The copied contents may come without grains, so an earlier opening no longer counts.
    m_poOpened = nullptr;
    return m_poField->m_paBricks[nBrick].bCopyContentsFrom(oSource);
}

// Opens the grain on first use, then stores a full grain of nGrainVoxels values. When the write
// can be skipped, m_bWritten stays as it was.
template <class TGrid> bool TWriteAccessor<TGrid>::COpenGrain::bSetValues(const T* atValues)
{
    if (!m_poGrain && !bOpen())
        return false;
    CGrain& o = *m_poGrain;
    const EWrite e =
        eGrainWrite(o, atValues[0],
                    [atValues](const T& c) { return GridAccess::bAnyDiffers(atValues, nGrainVoxels, c); });
    if (e == EWrite::eOutOfMemory)
        return false;
    if (e == EWrite::eWrite)
    {
        std::memcpy(static_cast<void*>(o.ptBlock()), atValues, nGrainVoxels * sizeof(T));
        m_bWritten = true;
    }
    return true;
}

template <class TGrid>
typename TWriteAccessor<TGrid>::T* TWriteAccessor<TGrid>::COpenGrain::ptTakeBlock(bool bFill)
{
    if (!m_poGrain && !bOpen())
        return nullptr;
    if (!m_poGrain->bAllocate(bFill))
        return nullptr;
    // Set before any value is stored, because the caller writes through the returned pointer, out
    // of this object's sight.
    m_bWritten = true;
    return m_poGrain->ptBlock();
}

template <class TGrid> bool TWriteAccessor<TGrid>::COpenGrain::bSetConstant(const T& tValue)
{
    if (!m_poGrain && !bOpen())
        return false;
    m_poGrain->SetToConstantValue(tValue);
    // Clears the flag even after earlier writes, since the constant has replaced those values.
    m_bWritten = false;
    return true;
}

template <class TGrid> bool TWriteAccessor<TGrid>::COpenGrain::bCopyFrom(const CGrain& oSource)
{
    if (!m_poGrain && !bOpen())
        return false;
    m_bWritten = false;
    return m_poGrain->bCopyContentsFrom(oSource);
}

} // namespace Kv
