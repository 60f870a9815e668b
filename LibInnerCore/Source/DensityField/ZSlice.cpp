/*
 * Stores two-dimensional slices of values: a plain container for several element types, and the
 * density slice with lookups, level stretching, expansion, Boolean combination, rotation and
 * statistics. Values lie row by row in one aligned block, rows padded to a rounded stride. Derived
 * data (counts, islands, content rectangle, distances, collision cache) is kept beside the values
 * under a recursive lock, so code that changes values must call InvalidateStatistics afterwards.
 * Growth builds a second slice and swaps it in. A density of 0x8000 or more counts as content.
 */
#include "DensityField/ZSlice.h"

#include "Simd/FastLine.h"
#include "SliceGeometry.h"
#include "SparseField/32BitColor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace Kv
{

namespace
{

// (count + 64) elements, the first on a 64-byte boundary. Raises std::bad_alloc.
void* pAllocateValues(uint64_t nCount, uint32_t nElementSize, void** ppAligned)
{
    // Aligning moves the start by at most 63 bytes, which the 64 spare elements cover at any
    // element size. They also keep the request above zero bytes for an empty slice.
    const uint64_t nBytes = (nCount + 64) * nElementSize;
    void* p = ::operator new(size_t(nBytes));
    *ppAligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
    // The unaligned pointer is the one to hand to operator delete; the aligned one is for access.
    return p;
}

} // namespace

// ---- TZSlice ----

template <typename T>
TZSlice<T>::TZSlice(const TYIntegerRect<int>& rc, const CVoxelSize& oVoxelSize)
    : m_rc(rc), m_oVoxelSize(oVoxelSize)
{
    const int32_t iWidth = iRectWidth(rc);
    // Rounded up to a multiple of 16 elements: width 17 takes a stride of 32.
    m_nStride = uint32_t((int64_t(iWidth) + 15) & ~int64_t(15));
    m_iHeight = iRectHeight(rc);
    void* pAligned = nullptr;
    m_pStorage = pAllocateValues(uint64_t(m_nStride) * uint64_t(m_iHeight), sizeof(T), &pAligned);
    m_ptValues = static_cast<T*>(pAligned);
}

// Delegates to the sizing constructor for a block of its own, then copies it bytewise, padding
// included, so an element type must tolerate memcpy.
template <typename T>
TZSlice<T>::TZSlice(const TZSlice& oSource) : TZSlice(oSource.m_rc, oSource.m_oVoxelSize)
{
    m_tBackground = oSource.m_tBackground;
    std::memcpy(static_cast<void*>(m_ptValues), oSource.m_ptValues,
                size_t(uint64_t(m_nStride) * uint64_t(m_iHeight) * sizeof(T)));
}

template <typename T> TZSlice<T>::~TZSlice()
{
    ::operator delete(m_pStorage);
}

// The member definitions live in this source file, so an element type needs a line here before
// other sources can link against it.
template class TZSlice<float>;
template class TZSlice<unsigned char>;
template class TZSlice<unsigned int>;
template class TZSlice<int>;
template class TZSlice<S32BitColor>;
// Normal slices of height fields.
template class TZSlice<TY3Vector<float>>;

// ---- CDensityField::CZSlice: storage and lookups ----

CDensityField::CZSlice::CZSlice(const TYIntegerRect<int>& rc, const CVoxelSize& oVoxelSize)
    : m_rc(rc), m_oVoxelSize(oVoxelSize)
{
    const int32_t iWidth = iRectWidth(rc);
    // 32 elements of two bytes are 64 bytes, so with the aligned start every row begins on a
    // 64-byte boundary.
    m_nStride = uint32_t((int64_t(iWidth) + 31) & ~int64_t(31));
    m_iHeight = iRectHeight(rc);
    void* pAligned = nullptr;
    m_pStorage = pAllocateValues(uint64_t(m_nStride) * uint64_t(m_iHeight), 2, &pAligned);
    m_ptValues = static_cast<TDensity*>(pAligned);
    // The largest float stands for no content measured yet, and any real distance is below it.
    m_vecMinDistancesToCenter = TY2Vector<float>::vecMax();
}

CDensityField::CZSlice::CZSlice(const CZSlice& oSource) : CZSlice(oSource.m_rc, oSource.m_oVoxelSize)
{
    // Values are copied before the source's lock is taken; the lock covers the derived data, so
    // nobody may write the source's values meanwhile.
    std::memcpy(m_ptValues, oSource.m_ptValues, size_t(uint64_t(m_nStride) * uint64_t(m_iHeight) * 2));
    m_tBackground = oSource.m_tBackground;
    m_rcNonZero = oSource.m_rcNonZero;
    m_bNonZeroRectValid = oSource.m_bNonZeroRectValid;
    std::lock_guard<std::recursive_mutex> oGuard(oSource.m_oLock);
    m_nAboveHalf = oSource.m_nAboveHalf;
    m_nLargestIsland = oSource.m_nLargestIsland;
    m_nSmallestIsland = oSource.m_nSmallestIsland;
    m_rcContent = oSource.m_rcContent;
    m_adMeanPosition[0] = oSource.m_adMeanPosition[0];
    m_adMeanPosition[1] = oSource.m_adMeanPosition[1];
    m_vecMinDistancesToCenter = oSource.m_vecMinDistancesToCenter;
    m_bStatisticsValid = oSource.m_bStatisticsValid;
    if (oSource.m_paCollisionCache)
    {
        m_nCollisionBricks = oSource.m_nCollisionBricks;
        m_paCollisionCache = new SCollisionBrick[m_nCollisionBricks];
        for (uint32_t i = 0; i < m_nCollisionBricks; ++i)
        {
            m_paCollisionCache[i].iState = oSource.m_paCollisionCache[i].iState;
            if (oSource.m_paCollisionCache[i].pBlock)
            {
                // A block of its own is needed because either slice deletes its blocks when its
                // cache is freed.
                m_paCollisionCache[i].pBlock = new uint8_t[1024];
                std::memcpy(m_paCollisionCache[i].pBlock, oSource.m_paCollisionCache[i].pBlock, 1024);
            }
        }
    }
}

CDensityField::CZSlice::~CZSlice()
{
    FreeCollisionCache();
    ::operator delete(m_pStorage);
}

void CDensityField::CZSlice::FreeCollisionCache()
{
    // Takes no lock itself: InvalidateStatistics already holds it, and the destructor has no other
    // users left. Clearing pointer and count makes a repeated call harmless.
    if (m_paCollisionCache)
        for (uint32_t i = 0; i < m_nCollisionBricks; ++i)
            delete[] m_paCollisionCache[i].pBlock;
    delete[] m_paCollisionCache;
    m_paCollisionCache = nullptr;
    m_nCollisionBricks = 0;
}

void CDensityField::CZSlice::Swap(CZSlice& o)
{
    // scoped_lock takes both locks without deadlock, even when two threads swap the same pair in
    // opposite order. The locks stay with their objects, so a new data member needs a line of its
    // own here.
    std::scoped_lock oGuard(m_oLock, o.m_oLock);
    // Storage and value pointers must change hands together, since one is the block to delete and
    // the other the aligned start inside it.
    std::swap(m_pStorage, o.m_pStorage);
    std::swap(m_ptValues, o.m_ptValues);
    std::swap(m_tBackground, o.m_tBackground);
    std::swap(m_rc, o.m_rc);
    std::swap(m_oVoxelSize, o.m_oVoxelSize);
    std::swap(m_nStride, o.m_nStride);
    std::swap(m_iHeight, o.m_iHeight);
    std::swap(m_rcNonZero, o.m_rcNonZero);
    std::swap(m_bNonZeroRectValid, o.m_bNonZeroRectValid);
    std::swap(m_nAboveHalf, o.m_nAboveHalf);
    std::swap(m_nLargestIsland, o.m_nLargestIsland);
    std::swap(m_nSmallestIsland, o.m_nSmallestIsland);
    std::swap(m_rcContent, o.m_rcContent);
    std::swap(m_adMeanPosition, o.m_adMeanPosition);
    std::swap(m_vecMinDistancesToCenter, o.m_vecMinDistancesToCenter);
    std::swap(m_liMaxSqrDistance, o.m_liMaxSqrDistance);
    std::swap(m_bStatisticsValid, o.m_bStatisticsValid);
    std::swap(m_paCollisionCache, o.m_paCollisionCache);
    std::swap(m_nCollisionBricks, o.m_nCollisionBricks);
}

void CDensityField::CZSlice::Fill(TDensity tValue)
{
    // Padding is filled too, so the code that runs over the whole array at once meets defined
    // values there.
    std::fill_n(m_ptValues, uint64_t(m_nStride) * uint64_t(m_iHeight), tValue);
    // Positions outside the rectangle read the new value as well.
    m_tBackground = tValue;
    InvalidateStatistics();
}

void CDensityField::CZSlice::InvalidateStatistics()
{
    std::lock_guard<std::recursive_mutex> oGuard(m_oLock);
    m_bStatisticsValid = false;
    m_bNonZeroRectValid = false;
    // -1 means not computed; 0 could not serve, being a real result.
    m_liMaxSqrDistance = -1;
    FreeCollisionCache();
}

TDensity CDensityField::CZSlice::tGetValue(const TY2IntVector<int>& v) const
{
    // The maximum edges are exclusive: a rectangle from 0 to 10 holds 0 to 9, and 10 reads the
    // background.
    if (v.x < m_rc.vecMin.x || v.x >= m_rc.vecMax.x || v.y < m_rc.vecMin.y || v.y >= m_rc.vecMax.y)
        return m_tBackground;
    return ptRow(v.y)[v.x - m_rc.vecMin.x];
}

// Whole coordinates fall on the stored values, without a half-pixel shift. Neighbours outside the
// slice contribute the background unless wrapping brings them back in.
TDensity CDensityField::CZSlice::fBilinearValue(float x, float y, bool bWrapX, bool bWrapY,
                                                      const TYIntegerRect<int>* prcWrap) const
{
    const TYIntegerRect<int>& rcWrap = prcWrap ? *prcWrap : m_rc;
    const float fX = std::floor(x), fY = std::floor(y);
    int ix = int(fX), iy = int(fY);
    // Weights count in 1/65536: x = 2.25 gives tx = 16384. A fraction that rounds up to 65536
    // still works, as the left value then gets weight 0.
    const uint32_t tx = uint32_t(std::lround(std::max(0.0f, (x - fX) * 65536.0f)));
    const uint32_t ty = uint32_t(std::lround(std::max(0.0f, (y - fY) * 65536.0f)));
    int ix1 = ix + 1, iy1 = iy + 1;
    const int iWrapW = iRectWidth(rcWrap), iWrapH = iRectHeight(rcWrap);
    if (bWrapX && iWrapW > 0)
    {
        ix = rcWrap.vecMin.x + iPositiveMod(ix - rcWrap.vecMin.x, iWrapW);
        // The right neighbour is wrapped on its own, so the last column blends with the first: in
        // a rectangle from 0 to 10, position 9.5 mixes columns 9 and 0.
        ix1 = rcWrap.vecMin.x + iPositiveMod(ix1 - rcWrap.vecMin.x, iWrapW);
    }
    if (bWrapY && iWrapH > 0)
    {
        iy = rcWrap.vecMin.y + iPositiveMod(iy - rcWrap.vecMin.y, iWrapH);
        iy1 = rcWrap.vecMin.y + iPositiveMod(iy1 - rcWrap.vecMin.y, iWrapH);
    }
    auto fnRow = [&](int iRow) -> uint32_t
    {
        const uint32_t a = tGetValue({ix, iRow});
        // With weight 0 the second column is not read and the stored value comes back exactly.
        if (tx == 0)
            return a;
        const uint32_t b = tGetValue({ix1, iRow});
        // a = 100, b = 200 and tx = 16384 give 125; the shift drops the fraction.
        return uint32_t((uint64_t(a) * (65536 - tx) + uint64_t(b) * tx) >> 16);
    };
    const uint32_t uTop = fnRow(iy);
    if (ty == 0)
        return static_cast<TDensity>(uTop);
    const uint32_t uBottom = fnRow(iy1);
    return static_cast<TDensity>((uint64_t(uTop) * (65536 - ty) + uint64_t(uBottom) * ty) >> 16);
}

// ---- Levels ----

void CDensityField::CZSlice::StretchLevels(TDensity& tMin, TDensity& tMax) const
{
    // Measures the lowest and highest value and changes none. An empty slice leaves the minimum
    // above the maximum, which NormalizeLevels takes as nothing to do.
    tMin = 65535;
    tMax = 0;
    const int32_t iWidth = this->iWidth();
    if (iWidth == 0 || m_iHeight == 0)
        return;
    // Without padding the array can be scanned in one go; otherwise the padding could add values
    // that are not part of the slice.
    if (int64_t(m_nStride) == iWidth)
    {
        // One run over the whole array; the tail goes through a buffer padded with its own
        // first value, which changes neither extreme.
        const uint64_t nCount = uint64_t(m_nStride) * uint64_t(m_iHeight);
        // The bulk is cut to whole runs of 128 values, 256 bytes: 416 values split into 384 and a
        // tail of 32.
        const uint64_t nBulk = nCount / 128 * 128;
        YFastLine oLine;
        TDensity tLo = 65535, tHi = 0;
        if (nBulk && oLine.bAttach(m_ptValues, nBulk * 2))
            oLine.GetMinMax16(&tMin, &tMax);
        if (nBulk < nCount)
        {
            alignas(64) TDensity atTail[128];
            std::fill_n(atTail, 128, m_ptValues[nBulk]);
            std::copy(m_ptValues + nBulk, m_ptValues + nCount, atTail);
            YFastLine oTail;
            oTail.bAttach(atTail, 256);
            oTail.GetMinMax16(&tLo, &tHi);
            tMin = std::min(tMin, tLo);
            tMax = std::max(tMax, tHi);
        }
        return;
    }
    // Rows folded into a running minimum and maximum line; the padding of every line holds
    // the first value, so it never wins.
    const uint64_t nLineBytes = (uint64_t(iWidth) * 2 + 255) / 256 * 256;
    YFastLine oMin, oMax, oRow;
    if (!oMin.bAllocate(nLineBytes, 0, 0) || !oMax.bAllocate(nLineBytes, 0, 0) ||
        !oRow.bAllocate(nLineBytes, 0, 0))
        throw std::bad_alloc();
    // Any value of the slice would do as a start; the first also serves as padding beyond iWidth.
    oMin.Fill16(m_ptValues[0]);
    oMax.Fill16(m_ptValues[0]);
    oRow.Fill16(m_ptValues[0]);
    for (int32_t r = 0; r < m_iHeight; ++r)
    {
        // Overwrites the first iWidth entries alone, so the padding set above survives from row to
        // row.
        std::copy_n(m_ptValues + int64_t(r) * m_nStride, iWidth, oRow.pusData());
        oRow.Min16(oMin, oMin);
        oRow.Max16(oMax, oMax);
    }
    TDensity tUnused = 0;
    // The minimum line still holds one minimum per column, so it is reduced to a single value
    // here; the maximum line likewise.
    oMin.GetMinMax16(&tMin, &tUnused);
    oMax.GetMinMax16(&tUnused, &tMax);
}

void CDensityField::CZSlice::NormalizeLevels(TDensity tLow, TDensity tHigh)
{
    // Passing 0 for both asks for the slice's own extremes.
    if (tLow == 0 && tHigh == 0)
        StretchLevels(tLow, tHigh);
    // A flat or empty slice and the full range leave here with values and statistics untouched.
    if (tLow >= tHigh || (tLow == 0 && tHigh == 65535))
        return;
    const uint64_t nCount = uint64_t(m_nStride) * uint64_t(m_iHeight);
    const uint64_t nBulk = nCount / 128 * 128;
    YFastLine oLine;
    if (nBulk && oLine.bAttach(m_ptValues, nBulk * 2))
        oLine.Normalize16To(oLine, tLow, tHigh);
    if (nBulk < nCount)
    {
        // The tail is worked on in a full 128-value buffer and just its real entries are copied
        // back, so nothing is written past the last row.
        alignas(64) TDensity atTail[128] = {};
        std::copy(m_ptValues + nBulk, m_ptValues + nCount, atTail);
        YFastLine oTail;
        oTail.bAttach(atTail, 256);
        oTail.Normalize16To(oTail, tLow, tHigh);
        std::copy_n(atTail, nCount - nBulk, m_ptValues + nBulk);
    }
    InvalidateStatistics();
}

// ---- Expansion and combination ----

std::shared_ptr<CDensityField::CZSlice>
CDensityField::CZSlice::poExpandedCopy(const TYIntegerRect<int>& rc, int iEdgeModeX, int iEdgeModeY) const
{
    // The copy covers both rectangles and does not shrink. Edge mode 0 leaves new cells at the
    // background, 2 repeats the nearest edge value, and other values tile the slice periodically.
    const TYIntegerRect<int> rcNew = rcUnion(m_rc, rc);
    if (rcNew == m_rc)
        return std::make_shared<CZSlice>(*this);
    auto poNew = std::make_shared<CZSlice>(rcNew, m_oVoxelSize);
    poNew->Fill(m_tBackground);
    const int32_t iWidth = this->iWidth();
    if (iWidth == 0 || m_iHeight == 0)
        return poNew;
    const int x0 = m_rc.vecMin.x, y0 = m_rc.vecMin.y, x1 = m_rc.vecMax.x, y1 = m_rc.vecMax.y;
    const bool bAllRows = iEdgeModeY != 0;
    for (int y = rcNew.vecMin.y; y < rcNew.vecMax.y; ++y)
    {
        int ySource = y;
        if (y < y0 || y >= y1)
        {
            if (!bAllRows)
                continue;
            // With rows 0 to 3, tiling takes row -1 from row 3 and row 5 from row 1; clamping
            // takes them from rows 0 and 3.
            ySource = iEdgeModeY == 2 ? std::clamp(y, y0, y1 - 1) : y0 + iPositiveMod(y - y0, m_iHeight);
        }
        const TDensity* pSource = ptRow(ySource);
        TDensity* pDest = poNew->ptRow(y) - rcNew.vecMin.x; // indexed by absolute x
        std::memcpy(pDest + x0, pSource, size_t(iWidth) * 2);
        if (iEdgeModeX == 0)
            continue;
        // Side cells are filled in the added rows too, so the corners follow both edge modes.
        for (int x = rcNew.vecMin.x; x < x0; ++x)
            pDest[x] = iEdgeModeX == 2 ? pSource[0] : pSource[iPositiveMod(x - x0, iWidth)];
        for (int x = x1; x < rcNew.vecMax.x; ++x)
            pDest[x] = iEdgeModeX == 2 ? pSource[iWidth - 1] : pSource[iPositiveMod(x - x0, iWidth)];
    }
    return poNew;
}

void CDensityField::CZSlice::ExpandTo(const TYIntegerRect<int>& rc, int iEdgeModeX, int iEdgeModeY)
{
    if (rcUnion(m_rc, rc) == m_rc)
        return;
    std::shared_ptr<CZSlice> poNew = poExpandedCopy(rc, iEdgeModeX, iEdgeModeY);
    // The old storage goes to poNew and is freed on return, so row pointers taken before the call
    // are no longer valid.
    Swap(*poNew);
    InvalidateStatistics();
}

std::shared_ptr<CDensityField::CZSlice>
CDensityField::CZSlice::poCombinedWith(const CZSlice* poOther, int iRule, int nQuarterTurns,
                                       TY2IntVector<int> vecOffset) const
{
    // Masking also handles negative turns: -1 becomes 3.
    const int q = nQuarterTurns & 3;
    TYIntegerRect<int> rcPlaced = rcTurned(poOther->m_rc, q);
    // The offset is applied after the turn, so it counts in this slice's directions.
    rcPlaced.vecMin = rcPlaced.vecMin + vecOffset;
    rcPlaced.vecMax = rcPlaced.vecMax + vecOffset;

    // Union and exclusion need the area of both slices and intersection their overlap; any other
    // rule keeps this slice's rectangle.
    TYIntegerRect<int> rcResult = m_rc;
    if (iRule == BOOLEAN_UNION || iRule == BOOLEAN_EXCLUSION)
    {
        rcResult = rcUnion(m_rc, rcPlaced);
    }
    else if (iRule == BOOLEAN_INTERSECTION)
    {
        rcResult = {{std::max(m_rc.vecMin.x, rcPlaced.vecMin.x), std::max(m_rc.vecMin.y, rcPlaced.vecMin.y)},
                    {std::min(m_rc.vecMax.x, rcPlaced.vecMax.x), std::min(m_rc.vecMax.y, rcPlaced.vecMax.y)}};
        // No overlap gives a null pointer, not an empty slice, so callers must test the result.
        if (rcResult.bIsEmpty())
            return {};
    }

    // The other slice's value at a result position: its index before turning and moving.
    auto fnOther = [&](int x, int y) -> TDensity
    {
        // Inverts the placement in reverse order: first the offset comes off, then the remaining
        // turns complete the circle, 3 for q = 1 and 0 for q = 0.
        const TY2IntVector<int> v = vecTurned(x - vecOffset.x, y - vecOffset.y, (4 - q) & 3);
        const TYIntegerRect<int>& rc = poOther->m_rc;
        if (v.x < rc.vecMin.x || v.x >= rc.vecMax.x || v.y < rc.vecMin.y || v.y >= rc.vecMax.y)
            return 0;
        return poOther->ptRow(v.y)[v.x - rc.vecMin.x];
    };

    if (iRule == BOOLEAN_UNION || iRule == BOOLEAN_EXCLUSION)
    {
        UpdateStatistics();
        // Content means values of at least 0x8000. When this slice has none, its weaker values are
        // dropped and the result is the placed other slice, in its own rectangle without rounding
        // to bricks.
        if (m_nAboveHalf == 0)
        {
            auto poPlaced = std::make_shared<CZSlice>(rcPlaced, m_oVoxelSize);
            poPlaced->Fill(0);
            for (int y = rcPlaced.vecMin.y; y < rcPlaced.vecMax.y; ++y)
            {
                TDensity* pRow = poPlaced->ptRow(y);
                for (int x = rcPlaced.vecMin.x; x < rcPlaced.vecMax.x; ++x)
                    pRow[x - rcPlaced.vecMin.x] = fnOther(x, y);
            }
            poPlaced->InvalidateStatistics();
            return poPlaced;
        }
        poOther->UpdateStatistics();
        // The mirror case: the other slice adds no content, so a plain copy of this one is
        // returned.
        if (poOther->m_nAboveHalf == 0)
            return std::make_shared<CZSlice>(*this);
    }

    rcResult = CVoxelSize::rcExpandToBricks(rcResult);
    auto poResult = std::make_shared<CZSlice>(rcResult, m_oVoxelSize);
    poResult->Fill(0);
    for (int y = rcResult.vecMin.y; y < rcResult.vecMax.y; ++y)
    {
        TDensity* pRow = poResult->ptRow(y);
        for (int x = rcResult.vecMin.x; x < rcResult.vecMax.x; ++x)
        {
            // Cells outside either slice enter the rule as 0, whatever the background value is.
            const TDensity a =
                (x >= m_rc.vecMin.x && x < m_rc.vecMax.x && y >= m_rc.vecMin.y && y < m_rc.vecMax.y)
                    ? ptRow(y)[x - m_rc.vecMin.x]
                    : static_cast<TDensity>(0);
            pRow[x - rcResult.vecMin.x] = tBoolean<TDensity>(a, fnOther(x, y), EBooleanOp(iRule));
        }
    }
    poResult->InvalidateStatistics();
    return poResult;
}

// ---- Rotation ----

std::shared_ptr<CDensityField::CZSlice>
CDensityField::CZSlice::poRotatedCopy(float fAngle, const TY2Vector<float>* pvecCentre) const
{
    const float a = fAngle * float(M_PI / 180.0);
    const float fCos = std::cos(a), fSin = std::sin(a);
    // Without a given centre the midpoint is rounded down to a whole coordinate: 0 to 5 turns
    // about 2.
    const TY2Vector<float> c = pvecCentre ? *pvecCentre
                                          : TY2Vector<float>(float((m_rc.vecMin.x + m_rc.vecMax.x) >> 1),
                                                             float((m_rc.vecMin.y + m_rc.vecMax.y) >> 1));
    TY2Vector<float> vecLo = TY2Vector<float>::vecMax(), vecHi = TY2Vector<float>::vecLowest();
    const float afX[2] = {float(m_rc.vecMin.x), float(m_rc.vecMax.x)};
    const float afY[2] = {float(m_rc.vecMin.y), float(m_rc.vecMax.y)};
    // The four turned corners bound the new rectangle, which floor and ceil then widen to whole
    // cells.
    for (float fY : afY)
        for (float fX : afX)
        {
            const float x = (fX - c.x) * fCos - (fY - c.y) * fSin + c.x;
            const float y = (fX - c.x) * fSin + (fY - c.y) * fCos + c.y;
            vecLo.x = std::min(vecLo.x, x);
            vecLo.y = std::min(vecLo.y, y);
            vecHi.x = std::max(vecHi.x, x);
            vecHi.y = std::max(vecHi.y, y);
        }
    const TYIntegerRect<int> rcNew({int(std::floor(vecLo.x)), int(std::floor(vecLo.y))},
                                   {int(std::ceil(vecHi.x)), int(std::ceil(vecHi.y))});
    auto poNew = std::make_shared<CZSlice>(rcNew, m_oVoxelSize);
    poNew->Fill(m_tBackground);
    for (int y = rcNew.vecMin.y; y < rcNew.vecMax.y; ++y)
    {
        TDensity* pRow = poNew->ptRow(y);
        for (int x = rcNew.vecMin.x; x < rcNew.vecMax.x; ++x)
        {
            const float dx = float(x) - c.x, dy = float(y) - c.y;
            // Runs the rotation backwards, from target cell to source position, so no target cell
            // is left without a value. At 90 degrees about the origin, target (0, 1) reads source
            // (1, 0).
            const float sx = dx * fCos + dy * fSin + c.x;
            const float sy = -dx * fSin + dy * fCos + c.y;
            pRow[x - rcNew.vecMin.x] = fBilinearValue(sx, sy, false, false);
        }
    }
    poNew->InvalidateStatistics();
    return poNew;
}

// ---- Statistics ----

void CDensityField::CZSlice::UpdateStatistics() const
{
    // The lock is recursive because liMaxSqrDistanceToCenter calls in here while holding it.
    std::lock_guard<std::recursive_mutex> oGuard(m_oLock);
    if (m_bStatisticsValid)
        return;
    uint32_t nCount = 0;
    TY2Vector<float> vecMinDist = TY2Vector<float>::vecMax();
    double adSum[2] = {0, 0};
    TYIntegerRect<int> rcContent;
    const double dUnits = m_oVoxelSize.m_fVoxelSize;

    // 4-connected islands: a row of labels and a table of (area, parent) entries.
    struct SLabel
    {
        uint32_t nArea;
        uint32_t nParent; // itself when a root
    };
    std::vector<SLabel> aLabels;
    const int32_t iWidth = this->iWidth();
    // Two rows of labels are enough, since a cell looks only at its left and upper neighbours.
    std::vector<uint32_t> anAbove(size_t(iWidth) + 1, 0),
        anRow(size_t(iWidth) + 1, 0); // 0: none, else label+1
    // Follows parents until an entry is its own parent. Areas are booked at roots, so a label has
    // to pass through here before its area is used.
    auto fnRoot = [&](uint32_t n)
    {
        while (aLabels[n].nParent != n)
            n = aLabels[n].nParent;
        return n;
    };
    for (int32_t r = 0; r < m_iHeight; ++r)
    {
        const TDensity* p = m_ptValues + int64_t(r) * m_nStride;
        const int y = m_rc.vecMin.y + r;
        for (int32_t c = 0; c < iWidth; ++c)
        {
            if (p[c] < 0x8000)
            {
                anRow[c] = 0;
                continue;
            }
            const int x = m_rc.vecMin.x + c;
            ++nCount;
            rcContent.vecMin.x = std::min(rcContent.vecMin.x, x);
            rcContent.vecMin.y = std::min(rcContent.vecMin.y, y);
            rcContent.vecMax.x = std::max(rcContent.vecMax.x, x + 1);
            rcContent.vecMax.y = std::max(rcContent.vecMax.y, y + 1);
            const double dX = (x + 0.5) * dUnits, dY = (y + 0.5) * dUnits;
            adSum[0] += dX;
            adSum[1] += dY;
            // Distances of the cell's centre from the lines x = 0 and y = 0, kept separately for
            // each axis.
            vecMinDist.x = std::min(vecMinDist.x, float(std::fabs(dX)));
            vecMinDist.y = std::min(vecMinDist.y, float(std::fabs(dY)));

            const uint32_t nLeft = c > 0 ? anRow[c - 1] : 0;
            const uint32_t nUp = anAbove[c];
            uint32_t nLabel;
            if (nLeft && nUp)
            {
                const uint32_t a = fnRoot(nLeft - 1), b = fnRoot(nUp - 1);
                // The cell joins two islands, and the lower label survives. Areas 5 and 3 become 8
                // under the lower one, and the cell itself then makes 9; the emptied entry keeps
                // area 0.
                nLabel = std::min(a, b);
                if (a != b)
                {
                    const uint32_t nHigh = std::max(a, b);
                    aLabels[nLabel].nArea += aLabels[nHigh].nArea;
                    aLabels[nHigh].nArea = 0;
                    aLabels[nHigh].nParent = nLabel;
                }
            }
            else if (nLeft)
                nLabel = fnRoot(nLeft - 1);
            else if (nUp)
                nLabel = fnRoot(nUp - 1);
            else
            {
                nLabel = uint32_t(aLabels.size());
                aLabels.push_back({0, nLabel});
            }
            ++aLabels[nLabel].nArea;
            anRow[c] = nLabel + 1;
        }
        // The row becoming anRow holds old labels, but each entry is rewritten before the next
        // column reads it as its left neighbour.
        std::swap(anAbove, anRow);
    }
    uint32_t nLargest = 0, nSmallest = 0xFFFFFFFFu;
    for (const SLabel& o : aLabels)
    {
        nLargest = std::max(nLargest, o.nArea);
        // Entries merged away have area 0 and would otherwise win as the smallest. With no content
        // at all, the smallest stays 0xFFFFFFFF and the largest 0.
        if (o.nArea)
            nSmallest = std::min(nSmallest, o.nArea);
    }
    m_nAboveHalf = nCount;
    m_nLargestIsland = nLargest;
    m_nSmallestIsland = nSmallest;
    m_rcContent = rcContent;
    // No content: the mean stays at the origin rather than 0/0.
    m_adMeanPosition[0] = nCount ? adSum[0] / nCount : 0.0;
    m_adMeanPosition[1] = nCount ? adSum[1] / nCount : 0.0;
    m_vecMinDistancesToCenter = vecMinDist;
    m_bStatisticsValid = true;
}

// Works in whole voxel numbers, not units: content at (3, 4) gives 25. A slice without content
// gives 0.
int64_t CDensityField::CZSlice::liMaxSqrDistanceToCenter() const
{
    std::lock_guard<std::recursive_mutex> oGuard(m_oLock);
    if (m_liMaxSqrDistance != -1)
        return m_liMaxSqrDistance;
    UpdateStatistics();
    int64_t liMax = 0;
    if (m_nAboveHalf)
        for (int y = m_rcContent.vecMin.y; y < m_rcContent.vecMax.y; ++y)
        {
            const TDensity* p = ptRow(y);
            // The content rectangle spares the empty margins; inside it, cells below half density
            // are still passed over.
            for (int x = m_rcContent.vecMin.x; x < m_rcContent.vecMax.x; ++x)
                if (p[x - m_rc.vecMin.x] >= 0x8000)
                    liMax = std::max(liMax, int64_t(x) * x + int64_t(y) * y);
        }
    m_liMaxSqrDistance = liMax;
    return liMax;
}

// ---- Growth for the distance offset ----

void CDensityField::CZSlice::GrowToContent(int iBorder)
{
    // The content rectangle is read below and is current only after this call.
    UpdateStatistics();
    TYIntegerRect<int> rcGrown = m_rc;
    if (m_nAboveHalf)
    {
        TYIntegerRect<int> rcContent = m_rcContent;
        rcContent.vecMin.x -= iBorder;
        rcContent.vecMin.y -= iBorder;
        rcContent.vecMax.x += iBorder;
        rcContent.vecMax.y += iBorder;
        rcGrown = rcUnion(m_rc, rcContent);
    }
    // Rounding to bricks happens even without content, so the slice can grow although no border
    // was added.
    rcGrown = CVoxelSize::rcExpandToBricks(rcGrown);
    if (rcGrown == m_rc)
        return;
    CZSlice oNew(rcGrown, m_oVoxelSize);
    oNew.Fill(m_tBackground);
    const int32_t iWidth = this->iWidth();
    for (int y = m_rc.vecMin.y; y < m_rc.vecMax.y; ++y)
        std::memcpy(oNew.ptRow(y) + (m_rc.vecMin.x - rcGrown.vecMin.x), ptRow(y), size_t(iWidth) * 2);
    // The swap exchanges derived data too, so it must already be invalid in oNew before it moves
    // into this slice.
    oNew.InvalidateStatistics();
    Swap(oNew);
}

} // namespace Kv
