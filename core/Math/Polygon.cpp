/*
 * Builds, turns and measures a polygon, keeping its bounds and cached area in step with the
 * vertices. The edge loops start with j on the last vertex and i on the first, so the closing edge
 * needs no special case; with no vertices they do not run. The inside test and the signed distance
 * both toggle on bCrosses, so they agree on which points are inside.
 */
#include "Math/Polygon.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace Kv
{

namespace
{

// The even-odd crossing rule for the edge q -> r and a ray from p towards +x.
bool bCrosses(const TY2Vector<float>& p, const TY2Vector<float>& q, const TY2Vector<float>& r)
{
    // A vertex level with the ray counts as below it, so an outline passing upwards through that
    // vertex crosses once, not twice. A horizontal edge fails the first test, which keeps the
    // divisor from being zero.
    return ((q.y > p.y) != (r.y > p.y)) && (p.x < (p.y - q.y) * (r.x - q.x) / (r.y - q.y) + q.x);
}

} // namespace

void CPolygon::AddPoint(const TY2Vector<float>& vecPoint)
{
    m_avecPoints.push_back(vecPoint);
    m_rcBounds.IncludePoint(vecPoint);
    m_fArea = 0;
}

void CPolygon::InsertPoint(unsigned int nIndex, const TY2Vector<float>& vecPoint)
{
    if (nIndex >= m_avecPoints.size())
        m_avecPoints.push_back(vecPoint);
    else
        m_avecPoints.insert(m_avecPoints.begin() + nIndex, vecPoint);
    m_rcBounds.IncludePoint(vecPoint);
    m_fArea = 0;
}

void CPolygon::Rotate(float fAngleDegrees, const TY2Vector<float>* pvecPivot)
{
    if (std::fabs(fAngleDegrees) <= TYTolerance<float>::rZero)
        return;
    const float fRad = fAngleDegrees * fYPi / 180.0f;
    const float c = std::cos(fRad), s = std::sin(fRad);
    const TY2Vector<float> vecPivot = pvecPivot ? *pvecPivot : m_vecCenter;
    auto vecTurned = [&](const TY2Vector<float>& p)
    {
        const TY2Vector<float> d = p - vecPivot;
        return vecPivot + TY2Vector<float>(c * d.x - s * d.y, s * d.x + c * d.y);
    };
    if (pvecPivot)
        m_vecCenter = vecTurned(m_vecCenter);
    // The old bounds belong to the unturned points. The cached area can stay, since a turn
    // preserves it.
    m_rcBounds.Reset();
    for (TY2Vector<float>& p : m_avecPoints)
    {
        p = vecTurned(p);
        m_rcBounds.IncludePoint(p);
    }
}

bool CPolygon::bIsPointInside(const TY2Vector<float>& p) const
{
    bool bInside = false;
    const size_t n = m_avecPoints.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        if (bCrosses(p, m_avecPoints[j], m_avecPoints[i]))
            bInside = !bInside;
    return bInside;
}

float CPolygon::fSignedDistance(const TY2Vector<float>& p) const
{
    float fBest = FLT_MAX;
    bool bInside = false;
    const size_t n = m_avecPoints.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const TY2Vector<float>& q = m_avecPoints[j];
        const TY2Vector<float>& r = m_avecPoints[i];
        const TY2Vector<float> e = q - r;
        const float fLenSqr = e.rLengthSqr();
        float t = 0;
        // Here t runs from 0 at r to 1 at q. For r = (0, 0), q = (4, 0) and p = (1, 3) it is 4 /
        // 16 = 0.25, so the nearest point is (1, 0) at distance 3. A very short edge keeps t = 0
        // and counts as the point r.
        if (fLenSqr > 1e-6f)
            t = std::fmin(1.0f, std::fmax(0.0f, (p - r).rDot(e) / fLenSqr));
        fBest = std::fmin(fBest, (p - r - e * t).rLengthSqr());
        if (bCrosses(p, q, r))
            bInside = !bInside;
    }
    const float fDistance = std::sqrt(fBest);
    return bInside ? -fDistance : fDistance;
}

unsigned int CPolygon::nNearestPoint(const TY2Vector<float>& p, float* pfDistanceSqr) const
{
    unsigned int nBest = UINT_MAX;
    float fBest = FLT_MAX;
    for (size_t i = 0; i < m_avecPoints.size(); ++i)
    {
        const float fDistSqr = (m_avecPoints[i] - p).rLengthSqr();
        if (nBest == UINT_MAX || fDistSqr < fBest)
        {
            nBest = unsigned(i);
            fBest = fDistSqr;
        }
    }
    if (pfDistanceSqr)
        *pfDistanceSqr = fBest;
    return nBest;
}

float CPolygon::fArea()
{
    if (m_fArea != 0)
        return m_fArea;
    double dSum = 0;
    const size_t n = m_avecPoints.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const TY2Vector<float>& p = m_avecPoints[j];
        const TY2Vector<float>& q = m_avecPoints[i];
        // Each edge adds twice a signed area; the unit square sums to 2 or -2 depending on its
        // winding, hence the halving and the absolute value below.
        dSum += (double(p.y) - q.y) * (double(q.x) + p.x);
    }
    m_fArea = float(std::fabs(dSum * 0.5));
    return m_fArea;
}

} // namespace Kv
