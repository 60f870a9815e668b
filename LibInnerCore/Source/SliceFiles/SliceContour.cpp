#include "SliceFiles/SliceContour.h"

#include "DensityField/ZSlice.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <emmintrin.h>
#include <utility>
#include <vector>

namespace Kv
{

namespace
{

constexpr int64_t iOneVoxel = 65536;
// A pair of points counts as joined only when closer than one voxel.
constexpr uint64_t nNearLimit = uint64_t(1) << 32;
constexpr uint64_t nFar = ~uint64_t(0);

// The segments of each marching-squares case as (start edge, end edge) pairs; edge k joins
// corner k to corner k + 1 (corners c0 = (j, i), c1 = (j + 1, i), c2 = (j + 1, i + 1),
// c3 = (j, i + 1)). The saddles (5 and 10) keep their two inside corners connected.
constexpr int8_t aaCaseSegments[16][4] = {
    {-1, -1, -1, -1}, {0, 3, -1, -1}, {1, 0, -1, -1}, {1, 3, -1, -1}, {2, 1, -1, -1}, {0, 1, 2, 3},
    {2, 0, -1, -1},   {2, 3, -1, -1}, {3, 2, -1, -1}, {0, 2, -1, -1}, {3, 0, 1, 2},   {1, 2, -1, -1},
    {3, 1, -1, -1},   {0, 1, -1, -1}, {3, 0, -1, -1}, {-1, -1, -1, -1}};
constexpr int aiCornerX[4] = {0, 1, 1, 0};
constexpr int aiCornerY[4] = {0, 0, 1, 1};

// Where the half-density line crosses the edge from sample a (at e0) to sample b (at e1):
// the fraction of the way from e0, in 16.16 fixed point. A full or empty corner places the
// line by the other corner's value alone.
int64_t iCrossingFraction(int64_t a, int64_t b)
{
    if (a == 65535)
        return b + 32768;
    if (b == 65535)
        return 32767 - a;
    if (a == 0)
        return 98303 - b;
    if (b == 0)
        return a - 32768;
    if (a == b)
        return 32767;
    const int64_t d = b - a;
    // The halving rounds toward minus infinity, the division truncates toward zero. With
    // neither value 0 nor 65535 the dividend lies within (-2^31, 2^31): 32 bits divide alike.
    const int64_t iHalf = d >= 0 ? d / 2 : -((-d + 1) / 2);
    return int64_t(int32_t((32767 - a) * 65536 + iHalf) / int32_t(d));
}

// Squared distance in fixed point; infinitely far once a coordinate difference reaches
// 2^30 - 1 (the square would no longer be meaningful).
uint64_t nDistanceSqr(const CZSliceIntContour::SPoint& a, const CZSliceIntContour::SPoint& b)
{
    const int64_t dx = a.x - b.x, dy = a.y - b.y;
    constexpr int64_t iLimit = (int64_t(1) << 30) - 1;
    if (std::llabs(dx) >= iLimit || std::llabs(dy) >= iLimit)
        return nFar;
    return uint64_t(dx * dx) + uint64_t(dy * dy);
}

// The inside bits of a row of samples: bit c of word q is set where sample q * 64 + c lies
// above half density (its top bit is set), found 16 samples at a time from their signs.
void InsideBits(const TDensity* pt, int nWidth, std::vector<uint64_t>& an)
{
    static_assert(sizeof(TDensity) == 2);
    for (size_t q = 0; q < an.size(); ++q)
    {
        const int iBegin = int(q) * 64, iEnd = std::min(nWidth, iBegin + 64);
        uint64_t n = 0;
        int c = iBegin;
        for (; c + 16 <= iEnd; c += 16)
        {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pt + c));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pt + c + 8));
            n |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b)))) << (c - iBegin);
        }
        for (; c < iEnd; ++c)
            n |= uint64_t(pt[c] >> 15) << (c - iBegin);
        an[q] = n;
    }
}

// The bits of the next column: bit c holds what bit c + 1 held.
uint64_t nNextColumn(const std::vector<uint64_t>& an, size_t q)
{
    return (an[q] >> 1) | (q + 1 < an.size() ? an[q + 1] << 63 : 0);
}

// Bounds of the linking window over the list's order, each found in logarithmic time: the
// last segment before an index whose iMaxY lies below a row (any segment), and the first free
// segment after an index whose iMinY lies above a row. Trees over the list, leaves padded.
class CLinkWindow
{
public:
    explicit CLinkWindow(const CZSliceIntContour::TSegmentList& aSegments)
    {
        while (m_nLeaves < aSegments.size())
            m_nLeaves *= 2;
        m_aiLowestMaxY.assign(2 * m_nLeaves, INT64_MAX);
        m_aiHighestFreeMinY.assign(2 * m_nLeaves, INT64_MIN);
        for (size_t k = 0; k < aSegments.size(); ++k)
        {
            m_aiLowestMaxY[m_nLeaves + k] = aSegments[k].iMaxY;
            m_aiHighestFreeMinY[m_nLeaves + k] = aSegments[k].iMinY;
        }
        for (size_t v = m_nLeaves - 1; v >= 1; --v)
        {
            m_aiLowestMaxY[v] = std::min(m_aiLowestMaxY[2 * v], m_aiLowestMaxY[2 * v + 1]);
            m_aiHighestFreeMinY[v] = std::max(m_aiHighestFreeMinY[2 * v], m_aiHighestFreeMinY[2 * v + 1]);
        }
    }

    void Take(int64_t k)
    {
        size_t v = m_nLeaves + size_t(k);
        m_aiHighestFreeMinY[v] = INT64_MIN;
        for (v /= 2; v >= 1; v /= 2)
            m_aiHighestFreeMinY[v] = std::max(m_aiHighestFreeMinY[2 * v], m_aiHighestFreeMinY[2 * v + 1]);
    }

    // The largest k < iEnd with iMaxY < n, or -1.
    int64_t iLastBelow(int64_t iEnd, int64_t n) const
    {
        // The nodes covering [0, iEnd): those of the right side come from right to left, and
        // all lie right of those of the left side, which come from left to right.
        size_t anLeft[64];
        int nLeft = 0;
        for (size_t lo = m_nLeaves, hi = m_nLeaves + size_t(iEnd); lo < hi; lo /= 2, hi /= 2)
        {
            if (lo & 1)
                anLeft[nLeft++] = lo++;
            if ((hi & 1) && m_aiLowestMaxY[--hi] < n)
                return iRightmostBelow(hi, n);
        }
        while (nLeft > 0)
            if (m_aiLowestMaxY[anLeft[--nLeft]] < n)
                return iRightmostBelow(anLeft[nLeft], n);
        return -1;
    }

    // The smallest free k >= iBegin with iMinY > iTop, or nEnd.
    int64_t iFirstFreeAbove(int64_t iBegin, int64_t iTop, int64_t nEnd) const
    {
        size_t anRight[64];
        int nRight = 0;
        for (size_t lo = m_nLeaves + size_t(iBegin), hi = 2 * m_nLeaves; lo < hi; lo /= 2, hi /= 2)
        {
            if ((lo & 1) && m_aiHighestFreeMinY[lo++] > iTop)
                return iLeftmostAbove(lo - 1, iTop);
            if (hi & 1)
                anRight[nRight++] = --hi;
        }
        while (nRight > 0)
            if (m_aiHighestFreeMinY[anRight[--nRight]] > iTop)
                return iLeftmostAbove(anRight[nRight], iTop);
        return nEnd;
    }

private:
    int64_t iRightmostBelow(size_t v, int64_t n) const
    {
        while (v < m_nLeaves)
            v = m_aiLowestMaxY[2 * v + 1] < n ? 2 * v + 1 : 2 * v;
        return int64_t(v - m_nLeaves);
    }
    int64_t iLeftmostAbove(size_t v, int64_t iTop) const
    {
        while (v < m_nLeaves)
            v = m_aiHighestFreeMinY[2 * v] > iTop ? 2 * v : 2 * v + 1;
        return int64_t(v - m_nLeaves);
    }

    size_t m_nLeaves = 1;
    std::vector<int64_t> m_aiLowestMaxY;
    std::vector<int64_t> m_aiHighestFreeMinY;
};

// The segments' starts (or ends) sorted by the voxel square they lie in, so that the points
// within a voxel of a place are found in the three rows of squares about it. Where the rows
// span no more than a few times the points, each row's entries are found by a table.
class CPointSquares
{
public:
    CPointSquares(const CZSliceIntContour::TSegmentList& aSegments, bool bStarts)
    {
        auto fnEntry = [&](size_t k) -> SEntry
        {
            const CZSliceIntContour::SPoint& p = bStarts ? aSegments[k].A : aSegments[k].B;
            return {p.y >> 16, p.x >> 16, int64_t(k)};
        };
        auto fnByColumn = [](const SEntry& a, const SEntry& b) { return a.iColumn < b.iColumn; };
        if (aSegments.empty())
            return;
        int64_t iLastRow = INT64_MIN;
        m_iFirstRow = INT64_MAX;
        for (size_t k = 0; k < aSegments.size(); ++k)
        {
            const int64_t r = fnEntry(k).iRow;
            m_iFirstRow = std::min(m_iFirstRow, r);
            iLastRow = std::max(iLastRow, r);
        }
        const uint64_t nRows = uint64_t(iLastRow - m_iFirstRow) + 1;
        if (nRows > 4 * uint64_t(aSegments.size()) + 4096)
        {
            for (size_t k = 0; k < aSegments.size(); ++k)
                m_aEntries.push_back(fnEntry(k));
            std::sort(m_aEntries.begin(), m_aEntries.end(),
                      [](const SEntry& a, const SEntry& b)
                      { return a.iRow != b.iRow ? a.iRow < b.iRow : a.iColumn < b.iColumn; });
            return;
        }
        // Counted into rows, then each row sorted by column.
        m_anRowStart.assign(size_t(nRows) + 1, 0);
        for (size_t k = 0; k < aSegments.size(); ++k)
            ++m_anRowStart[size_t(fnEntry(k).iRow - m_iFirstRow) + 1];
        for (size_t r = 1; r < m_anRowStart.size(); ++r)
            m_anRowStart[r] += m_anRowStart[r - 1];
        m_aEntries.resize(aSegments.size());
        std::vector<uint32_t> anNext(m_anRowStart.begin(), m_anRowStart.end() - 1);
        for (size_t k = 0; k < aSegments.size(); ++k)
        {
            const SEntry o = fnEntry(k);
            m_aEntries[anNext[size_t(o.iRow - m_iFirstRow)]++] = o;
        }
        for (size_t r = 0; r + 1 < m_anRowStart.size(); ++r)
            std::sort(m_aEntries.begin() + m_anRowStart[r], m_aEntries.begin() + m_anRowStart[r + 1],
                      fnByColumn);
    }

    // Calls fn(k) for every segment whose point may lie within a voxel of p.
    template <class F> void ForNear(const CZSliceIntContour::SPoint& p, const F& fn) const
    {
        const int64_t iRow = p.y >> 16, iColumn = p.x >> 16;
        for (int64_t r = iRow - 1; r <= iRow + 1; ++r)
        {
            auto itBegin = m_aEntries.begin(), itEnd = m_aEntries.end();
            if (!m_anRowStart.empty())
            {
                if (r < m_iFirstRow || r - m_iFirstRow + 1 >= int64_t(m_anRowStart.size()))
                    continue;
                itBegin = m_aEntries.begin() + m_anRowStart[size_t(r - m_iFirstRow)];
                itEnd = m_aEntries.begin() + m_anRowStart[size_t(r - m_iFirstRow) + 1];
            }
            auto it = std::lower_bound(itBegin, itEnd, std::make_pair(r, iColumn - 1),
                                       [](const SEntry& a, const std::pair<int64_t, int64_t>& b) {
                                           return a.iRow != b.first ? a.iRow < b.first : a.iColumn < b.second;
                                       });
            for (; it != itEnd && it->iRow == r && it->iColumn <= iColumn + 1; ++it)
                fn(it->k);
        }
    }

private:
    struct SEntry
    {
        int64_t iRow;
        int64_t iColumn;
        int64_t k;
    };
    std::vector<SEntry> m_aEntries;
    int64_t m_iFirstRow = 0;
    // Entries of row m_iFirstRow + r: [m_anRowStart[r], m_anRowStart[r + 1]); empty when the
    // rows are too sparse for a table.
    std::vector<uint32_t> m_anRowStart;
};

} // namespace

void CZSliceIntContour::CollectSegments(const CDensityField::CZSlice& oSlice, TSegmentList& aSegments)
{
    const TYIntegerRect<int>& rc = oSlice.m_rc;
    const int nWidth = iRectWidth(rc);
    if (nWidth < 2 || iRectHeight(rc) < 2)
        return;
    // Only the cells whose corners lie on both sides of half density are looked at; they
    // are found 64 at a time from the rows' inside bits.
    std::vector<uint64_t> anLow((size_t(nWidth) + 63) / 64), anHigh(anLow.size());
    InsideBits(oSlice.ptRow(rc.vecMin.y), nWidth, anHigh);
    for (int i = rc.vecMin.y; i + 1 < rc.vecMax.y; ++i)
    {
        const TDensity* ptLow = oSlice.ptRow(i);
        const TDensity* ptHigh = oSlice.ptRow(i + 1);
        anLow.swap(anHigh);
        InsideBits(ptHigh, nWidth, anHigh);
        for (size_t q = 0; q < anLow.size(); ++q)
        {
            uint64_t nMixed = (anLow[q] ^ anHigh[q]) | (anLow[q] ^ nNextColumn(anLow, q)) |
                              (anHigh[q] ^ nNextColumn(anHigh, q));
            // The last column starts no cell.
            const int nCells = nWidth - 1 - int(q) * 64;
            if (nCells < 64)
                nMixed &= (uint64_t(1) << nCells) - 1;
            for (; nMixed != 0; nMixed &= nMixed - 1)
            {
                const int c = int(q) * 64 + std::countr_zero(nMixed);
                const int j = rc.vecMin.x + c;
                const int64_t aiValue[4] = {ptLow[c], ptLow[c + 1], ptHigh[c + 1], ptHigh[c]};
                const int iCase = (aiValue[0] > 32767 ? 1 : 0) | (aiValue[1] > 32767 ? 2 : 0) |
                                  (aiValue[2] > 32767 ? 4 : 0) | (aiValue[3] > 32767 ? 8 : 0);
                auto fnPoint = [&](int k)
                {
                    const int k1 = (k + 1) & 3;
                    const int64_t f = iCrossingFraction(aiValue[k], aiValue[k1]);
                    const int64_t x0 = j + aiCornerX[k], y0 = i + aiCornerY[k];
                    const int64_t x1 = j + aiCornerX[k1], y1 = i + aiCornerY[k1];
                    return SPoint{f * x1 + (iOneVoxel - f) * x0, f * y1 + (iOneVoxel - f) * y0};
                };
                const int8_t* aiEdges = aaCaseSegments[iCase];
                for (int s = 0; s < 4 && aiEdges[s] >= 0; s += 2)
                {
                    SEdge oSegment;
                    oSegment.A = fnPoint(aiEdges[s]);
                    oSegment.B = fnPoint(aiEdges[s + 1]);
                    oSegment.iMinY = std::min(oSegment.A.y, oSegment.B.y);
                    oSegment.iMaxY = std::max(oSegment.A.y, oSegment.B.y);
                    aSegments.push_back(oSegment);
                }
            }
        }
    }
}

void CZSliceIntContour::LinkSegments(TSegmentList& aSegments)
{
    // A contour grows at both ends: each step takes the free segment whose start is nearest
    // to its end (E) and the one whose end is nearest to its start (F), closer than a voxel.
    // The candidates are the free segments in a window of the list: back from the segment
    // taken last while the rows reach the lower bound n, forward until a free segment lies
    // more than a row above both ends. Among equally near candidates the first in that order
    // wins (back from the last one taken, then forward). The window's bounds come from
    // CLinkWindow and the near points from CPointSquares, so a step costs no scan of rows.
    const int64_t nSegments = int64_t(aSegments.size());
    std::vector<uint8_t> abTaken(aSegments.size(), 0);
    CLinkWindow oWindow(aSegments);
    const CPointSquares oStarts(aSegments, true), oEnds(aSegments, false);
    // The contour as its front part (reversed: the first edge last) and its back part.
    std::vector<SEdge> aFront, aBack;
    auto fnTake = [&](int64_t k)
    {
        abTaken[size_t(k)] = 1;
        oWindow.Take(k);
    };
    int64_t iFirstFree = 0;
    for (;;)
    {
        while (iFirstFree < nSegments && abTaken[size_t(iFirstFree)])
            ++iFirstFree;
        if (iFirstFree == nSegments)
            break;
        aFront.clear();
        aBack.assign(1, aSegments[size_t(iFirstFree)]);
        fnTake(iFirstFree);
        int64_t iLast = iFirstFree;
        int64_t n = aBack.front().iMinY - iOneVoxel;
        auto fnFront = [&]() -> SEdge& { return aFront.empty() ? aBack.front() : aFront.back(); };
        for (;;)
        {
            const SPoint oEnd = aBack.back().B, oStart = fnFront().A;
            const int64_t iTop = std::max(fnFront().iMaxY, aBack.back().iMaxY) + iOneVoxel;
            // The window's bounds, found when a candidate first needs them.
            int64_t iLow = -2, iHigh = -2;
            auto fnInWindow = [&](int64_t k)
            {
                if (k < iLast)
                {
                    if (iLow == -2)
                        iLow = oWindow.iLastBelow(iLast, n);
                    return k > iLow;
                }
                if (iHigh == -2)
                    iHigh = oWindow.iFirstFreeAbove(iLast + 1, iTop, nSegments);
                return k < iHigh;
            };
            // The place of a candidate in the window's order.
            auto fnRank = [&](int64_t k) { return k < iLast ? iLast - 1 - k : nSegments + k; };
            auto fnBest = [&](const CPointSquares& oPoints, const SPoint& p, bool bStart, int64_t& iBest,
                              uint64_t& nBest)
            {
                int64_t iRank = 0;
                oPoints.ForNear(p,
                                [&](int64_t k)
                                {
                                    if (abTaken[size_t(k)])
                                        return;
                                    const SEdge& o = aSegments[size_t(k)];
                                    const uint64_t d = nDistanceSqr(bStart ? o.A : o.B, p);
                                    const int64_t r = fnRank(k);
                                    if ((d < nBest || (d == nBest && iBest >= 0 && r < iRank)) &&
                                        fnInWindow(k))
                                    {
                                        nBest = d;
                                        iBest = k;
                                        iRank = r;
                                    }
                                });
            };
            int64_t iE = -1, iF = -1;
            uint64_t nBestE = nNearLimit, nBestF = nNearLimit;
            fnBest(oStarts, oEnd, true, iE, nBestE);
            fnBest(oEnds, oStart, false, iF, nBestF);

            if (iE >= 0 && iE == iF)
            {
                // The last gap: one segment closes the contour.
                aBack.back().B = aSegments[size_t(iE)].A;
                aBack.push_back(aSegments[size_t(iE)]);
                aBack.back().B = fnFront().A;
                fnTake(iE);
                break;
            }
            // The ends have met (up to the rounding of crossings computed from either side
            // of a cell edge): closed, unless a free segment continues an end more closely.
            // A short last segment is thereby never cut off as a separate piece.
            if (aFront.size() + aBack.size() > 1)
            {
                const uint64_t nGap = nDistanceSqr(aBack.back().B, fnFront().A);
                if (nGap < nNearLimit && nGap <= nBestE && nGap <= nBestF)
                {
                    aBack.back().B = fnFront().A;
                    break;
                }
            }
            if (iE < 0 && iF < 0)
                break; // an open chain: delivered as it is
            if (iE >= 0)
            {
                aBack.back().B = aSegments[size_t(iE)].A;
                aBack.push_back(aSegments[size_t(iE)]);
                fnTake(iE);
                iLast = iE;
            }
            if (iF >= 0)
            {
                SEdge oFront = aSegments[size_t(iF)];
                oFront.B = fnFront().A;
                aFront.push_back(oFront);
                fnTake(iF);
            }
            if (iE >= 0 && iF >= 0)
                n = std::min(aSegments[size_t(iE)].iMinY, aSegments[size_t(iF)].iMinY) - iOneVoxel;
            else
                n = std::min(n, aSegments[size_t(iE >= 0 ? iE : iF)].iMinY - iOneVoxel);
        }
        SContour& oContour = m_aContours.emplace_back();
        oContour.aEdges.reserve(aFront.size() + aBack.size());
        oContour.aEdges.assign(aFront.rbegin(), aFront.rend());
        oContour.aEdges.insert(oContour.aEdges.end(), aBack.begin(), aBack.end());
    }
    for (SContour& oContour : m_aContours)
    {
        oContour.iMinX = oContour.iMinY = INT64_MAX;
        oContour.iMaxX = oContour.iMaxY = INT64_MIN;
        for (const SEdge& o : oContour.aEdges)
        {
            oContour.iMinX = std::min(oContour.iMinX, o.A.x);
            oContour.iMinY = std::min(oContour.iMinY, o.A.y);
            oContour.iMaxX = std::max(oContour.iMaxX, o.A.x + 1);
            oContour.iMaxY = std::max(oContour.iMaxY, o.A.y + 1);
        }
    }
}

void CZSliceIntContour::ToPolygons(std::vector<TPolygon>& aPolygons, double dTolerance) const
{
    aPolygons.clear();
    for (const SContour& oContour : m_aContours)
    {
        if (oContour.aEdges.size() < 3)
            continue;
        TPolygon aPoints;
        aPoints.reserve(oContour.aEdges.size() + 1);
        // To 1/1024 voxel, rounding toward minus infinity.
        for (const SEdge& o : oContour.aEdges)
            aPoints.emplace_back(o.A.x >> 6, o.A.y >> 6);
        YCleanPolygon(aPoints, dTolerance * 1024.0);
        if (aPoints.empty())
            continue;
        aPoints.push_back(aPoints.front());
        aPolygons.push_back(std::move(aPoints));
    }
}

std::shared_ptr<CZSliceIntContour>
CZSliceIntContour::poFromSlice(const std::shared_ptr<CDensityField::CZSlice>& poSlice, double dTolerance)
{
    auto poContours = std::make_shared<CZSliceIntContour>();
    if (!poSlice)
        return poContours;
    TSegmentList aSegments;
    CollectSegments(*poSlice, aSegments);
    poContours->LinkSegments(aSegments);
    if (dTolerance < 1e-12)
        return poContours;

    std::vector<TPolygon> aPolygons;
    poContours->ToPolygons(aPolygons, dTolerance);
    auto poSimplified = std::make_shared<CZSliceIntContour>();
    for (const TPolygon& aPolygon : aPolygons)
    {
        if (aPolygon.size() < 3)
            continue;
        SContour& oContour = poSimplified->m_aContours.emplace_back();
        oContour.aEdges.reserve(aPolygon.size());
        // The closing point repeats the first, so the last edge has no length.
        for (size_t k = 0; k < aPolygon.size(); ++k)
        {
            const auto& p = aPolygon[k];
            const auto& q = aPolygon[(k + 1) % aPolygon.size()];
            SEdge o;
            o.A = {p.x * 64, p.y * 64};
            o.B = {q.x * 64, q.y * 64};
            o.iMinY = std::min(o.A.y, o.B.y);
            o.iMaxY = std::max(o.A.y, o.B.y);
            oContour.aEdges.push_back(o);
        }
    }
    return poSimplified;
}

std::shared_ptr<CZSliceContour> CZSliceContour::poFromSlice(const std::shared_ptr<CDensityField::CZSlice>& poSlice,
                                                            double dTolerance)
{
    const std::shared_ptr<CZSliceIntContour> poInt = CZSliceIntContour::poFromSlice(poSlice, dTolerance);
    if (poInt->m_aContours.empty())
        return nullptr;
    const double dScale = double(poSlice->m_oVoxelSize.m_fVoxelSize) / 65536.0;
    auto poContours = std::make_shared<CZSliceContour>();
    poContours->m_aContours.reserve(poInt->m_aContours.size());
    for (const CZSliceIntContour::SContour& oIn : poInt->m_aContours)
    {
        SContour& oOut = poContours->m_aContours.emplace_back();
        oOut.aEdges.reserve(oIn.aEdges.size());
        for (const CZSliceIntContour::SEdge& o : oIn.aEdges)
        {
            oOut.aEdges.push_back({float(double(o.A.x) * dScale), float(double(o.A.y) * dScale),
                                   float(double(o.B.x) * dScale), float(double(o.B.y) * dScale)});
            oOut.rcBounds.IncludePoint(TY2Vector<float>(oOut.aEdges.back().x1, oOut.aEdges.back().y1));
        }
    }
    return poContours;
}

int iPolygonDirection(const CZSliceIntContour::TPolygon& aPolygon)
{
    const size_t n = aPolygon.size();
    if (n <= 2 || aPolygon.front() != aPolygon.back())
        return 2;
    float fSum = 0;
    for (size_t i = 1; i < n; ++i)
        fSum += float(double(aPolygon[i - 1].x) * double(aPolygon[i].y) -
                      double(aPolygon[i].x) * double(aPolygon[i - 1].y));
    return fSum >= 0 ? 1 : 0;
}

bool bLimitPolygonPoints(CZSliceIntContour::TPolygon& aPolygon, size_t nMaxPoints)
{
    if (aPolygon.size() <= nMaxPoints)
        return true;
    aPolygon.pop_back();
    for (double dDistance = 64; aPolygon.size() + 1 > nMaxPoints && !aPolygon.empty(); dDistance *= 2)
        YCleanPolygon(aPolygon, dDistance);
    if (aPolygon.empty())
        return false;
    aPolygon.push_back(aPolygon.front());
    return true;
}

} // namespace Kv
