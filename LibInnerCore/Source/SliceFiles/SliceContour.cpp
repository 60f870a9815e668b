#include "SliceFiles/SliceContour.h"

#include "DensityField/ZSlice.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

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
    // The halving rounds toward minus infinity, the division truncates toward zero.
    const int64_t iHalf = d >= 0 ? d / 2 : -((-d + 1) / 2);
    return ((32767 - a) * 65536 + iHalf) / d;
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

} // namespace

void CZSliceIntContour::CollectSegments(const CDensityField::CZSlice& oSlice, TSegmentList& aSegments)
{
    const TYIntegerRect<int>& rc = oSlice.m_rc;
    if (iRectWidth(rc) < 2 || iRectHeight(rc) < 2)
        return;
    for (int i = rc.vecMin.y; i + 1 < rc.vecMax.y; ++i)
    {
        const TDensity* ptLow = oSlice.ptRow(i);
        const TDensity* ptHigh = oSlice.ptRow(i + 1);
        for (int j = rc.vecMin.x; j + 1 < rc.vecMax.x; ++j)
        {
            const int c = j - rc.vecMin.x;
            const int64_t aiValue[4] = {ptLow[c], ptLow[c + 1], ptHigh[c + 1], ptHigh[c]};
            const int iCase = (aiValue[0] > 32767 ? 1 : 0) | (aiValue[1] > 32767 ? 2 : 0) |
                              (aiValue[2] > 32767 ? 4 : 0) | (aiValue[3] > 32767 ? 8 : 0);
            if (iCase == 0 || iCase == 15)
                continue;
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

void CZSliceIntContour::LinkSegments(TSegmentList& aSegments)
{
    const int64_t nSegments = int64_t(aSegments.size());
    std::vector<uint8_t> abTaken(aSegments.size(), 0);
    int64_t iFirstFree = 0;
    for (;;)
    {
        while (iFirstFree < nSegments && abTaken[size_t(iFirstFree)])
            ++iFirstFree;
        if (iFirstFree == nSegments)
            break;
        std::deque<SEdge> aEdges{aSegments[size_t(iFirstFree)]};
        abTaken[size_t(iFirstFree)] = 1;
        int64_t iLast = iFirstFree;
        int64_t n = aEdges.front().iMinY - iOneVoxel;
        for (;;)
        {
            // E: the free segment whose start is nearest to the contour's end; F: the one
            // whose end is nearest to its start. Only a strictly nearer candidate replaces
            // the best, so among equals the first found wins.
            int64_t iE = -1, iF = -1;
            uint64_t nBestE = nNearLimit, nBestF = nNearLimit;
            const SPoint oEnd = aEdges.back().B, oStart = aEdges.front().A;
            auto fnConsider = [&](int64_t k)
            {
                const SEdge& o = aSegments[size_t(k)];
                const uint64_t nE = nDistanceSqr(o.A, oEnd);
                if (nE < nBestE)
                {
                    nBestE = nE;
                    iE = k;
                }
                const uint64_t nF = nDistanceSqr(o.B, oStart);
                if (nF < nBestF)
                {
                    nBestF = nF;
                    iF = k;
                }
                return nBestE == 0 && nBestF == 0;
            };
            // Segments are listed row by row, so the neighbours of both ends lie within a
            // row of them: backward while the rows reach the lower bound, forward until the
            // rows pass the ends' highest row by more than one.
            bool bDone = false;
            for (int64_t k = iLast - 1; k >= 0 && aSegments[size_t(k)].iMaxY >= n && !bDone; --k)
                if (!abTaken[size_t(k)])
                    bDone = fnConsider(k);
            const int64_t iTop = std::max(aEdges.front().iMaxY, aEdges.back().iMaxY) + iOneVoxel;
            for (int64_t k = iLast + 1; k < nSegments && !bDone; ++k)
            {
                if (abTaken[size_t(k)])
                    continue;
                if (aSegments[size_t(k)].iMinY > iTop)
                    break;
                bDone = fnConsider(k);
            }

            if (iE >= 0 && iE == iF)
            {
                // The last gap: one segment closes the contour.
                aEdges.back().B = aSegments[size_t(iE)].A;
                aEdges.push_back(aSegments[size_t(iE)]);
                aEdges.back().B = aEdges.front().A;
                abTaken[size_t(iE)] = 1;
                break;
            }
            // The ends have met (up to the rounding of crossings computed from either side
            // of a cell edge): closed, unless a free segment continues an end more closely.
            // A short last segment is thereby never cut off as a separate piece.
            if (aEdges.size() > 1)
            {
                const uint64_t nGap = nDistanceSqr(aEdges.back().B, aEdges.front().A);
                if (nGap < nNearLimit && nGap <= nBestE && nGap <= nBestF)
                {
                    aEdges.back().B = aEdges.front().A;
                    break;
                }
            }
            if (iE < 0 && iF < 0)
                break; // an open chain: delivered as it is
            if (iE >= 0)
            {
                aEdges.back().B = aSegments[size_t(iE)].A;
                aEdges.push_back(aSegments[size_t(iE)]);
                abTaken[size_t(iE)] = 1;
                iLast = iE;
            }
            if (iF >= 0)
            {
                SEdge oFront = aSegments[size_t(iF)];
                oFront.B = aEdges.front().A;
                aEdges.push_front(oFront);
                abTaken[size_t(iF)] = 1;
            }
            if (iE >= 0 && iF >= 0)
                n = std::min(aSegments[size_t(iE)].iMinY, aSegments[size_t(iF)].iMinY) - iOneVoxel;
            else
                n = std::min(n, aSegments[size_t(iE >= 0 ? iE : iF)].iMinY - iOneVoxel);
        }
        SContour& oContour = m_aContours.emplace_back();
        oContour.aEdges.assign(aEdges.begin(), aEdges.end());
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
