#include "Math/ConvexPolygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace Kv
{

namespace
{

struct SHullPoint
{
    float x;
    float y;
    unsigned int nSource;
};

TY2Vector<float> vecAt(const float* pfPoints, unsigned int nStride, size_t nIndex)
{
    float af[2];
    std::memcpy(af, reinterpret_cast<const unsigned char*>(pfPoints) + size_t(nStride) * nIndex, sizeof(af));
    return {af[0], af[1]};
}

} // namespace

CConvexPolygon::CConvexPolygon(const CPolygon& oPolygon) : CPolygon(oPolygon) {}

void CConvexPolygon::Offset(float fDistance)
{
    const float fD = std::fabs(fDistance);
    if (fD <= TYTolerance<float>::rZero)
        return;
    const size_t n = m_avecPoints.size();
    std::vector<TY2Vector<float>> avecNormals(n);
    for (size_t i = 0; i < n; ++i)
    {
        const TY2Vector<float>& a = m_avecPoints[i];
        const TY2Vector<float>& b = m_avecPoints[(i + 1) % n];
        avecNormals[i] = TY2Vector<float>(b.y - a.y, a.x - b.x).vecNormalized();
    }
    std::vector<TY2Vector<float>> avecMoved(n);
    for (size_t i = 0; i < n; ++i)
    {
        const TY2Vector<float>& n1 = avecNormals[(i + n - 1) % n];
        const TY2Vector<float>& n2 = avecNormals[i];
        const TY2Vector<float> b = (n1 + n2).vecNormalized();
        // Next to a repeated vertex one edge has no normal: the corner moves along the other.
        const float fCos = (n2.rLengthSqr() > 0 ? n2 : n1).rDot(b);
        // A corner that folds back on itself (a two-vertex outline) has no bisector to move
        // along; it stays rather than going to infinity.
        avecMoved[i] = fCos > TYTolerance<float>::rZero ? m_avecPoints[i] + b * (fD / fCos) : m_avecPoints[i];
    }
    m_avecPoints = std::move(avecMoved);
    for (const TY2Vector<float>& p : m_avecPoints)
        m_rcBounds.IncludePoint(p);
    m_fArea = 0;
    m_vecCenter = m_rcBounds.vecCenter();
}

std::shared_ptr<CConvexPolygon> CConvexPolygon::poConvexHull(const float* pfPoints, unsigned int nStride,
                                                             unsigned int nCount,
                                                             const std::vector<int>* pIndices)
{
    const size_t nInputs = pIndices ? std::min<size_t>(nCount, pIndices->size()) : nCount;
    auto vecInput = [&](size_t i) { return vecAt(pfPoints, nStride, pIndices ? size_t((*pIndices)[i]) : i); };
    if (nInputs < 3)
        return nullptr;

    auto poHull = std::make_shared<CConvexPolygon>();
    if (nInputs == 3)
    {
        for (size_t i = 0; i < 3; ++i)
            poHull->AddPoint(vecInput(i));
        poHull->m_vecCenter = poHull->m_rcBounds.vecCenter();
        return poHull;
    }

    std::vector<SHullPoint> aPoints(nInputs);
    for (size_t i = 0; i < nInputs; ++i)
    {
        const TY2Vector<float> vec = vecInput(i);
        aPoints[i] = {vec.x, vec.y, unsigned(i)};
    }
    std::sort(aPoints.begin(), aPoints.end(),
              [](const SHullPoint& a, const SHullPoint& b) { return a.y < b.y; });

    const float fTol = TYTolerance<float>::rZero;
    size_t nA = 0, nB = 0;
    for (size_t i = 1; i < aPoints.size() && std::fabs(aPoints[i].y - aPoints[0].y) <= fTol; ++i)
    {
        if (aPoints[i].x < aPoints[nA].x)
            nA = i;
        if (aPoints[i].x > aPoints[nB].x)
            nB = i;
    }

    // The hull grows at both ends: the left chain climbs at the front, the right at the back.
    std::deque<size_t> anHull{nA};
    if (nB != nA)
        anHull.push_back(nB);
    size_t nLeft = nA, nRight = nB;
    auto bSamePoint = [&](size_t i, size_t j)
    { return aPoints[i].x == aPoints[j].x && aPoints[i].y == aPoints[j].y; };
    // Best next point above the end: the rightmost direction for the right chain, the leftmost
    // for the left one; the nearer of collinear candidates comes first in sorted order.
    auto nNext = [&](size_t nEnd, bool bRight)
    {
        size_t nBest = aPoints.size();
        float fBest = 0;
        for (size_t i = nEnd + 1; i < aPoints.size(); ++i)
        {
            const float fDy = aPoints[i].y - aPoints[nEnd].y;
            if (std::fabs(fDy) < fTol)
                continue;
            const float fInvSlope = (aPoints[i].x - aPoints[nEnd].x) / fDy;
            if (nBest == aPoints.size() || (bRight ? fInvSlope > fBest : fInvSlope < fBest))
            {
                nBest = i;
                fBest = fInvSlope;
            }
        }
        return nBest;
    };
    // Set once one chain has run into the other below the top, which only a hull without
    // area (all points on one line) does; the other chain then climbs alone.
    bool bLeftDone = false, bRightDone = false;
    for (;;)
    {
        const bool bRight = bLeftDone || (!bRightDone && aPoints[nRight].y <= aPoints[nLeft].y);
        const size_t nEnd = bRight ? nRight : nLeft;
        const size_t nOtherEnd = bRight ? nLeft : nRight;
        const size_t nChosen = nNext(nEnd, bRight);
        if (nChosen == aPoints.size())
            break;
        if (bSamePoint(nChosen, nOtherEnd))
        {
            const bool bOtherCanClimb = nNext(nOtherEnd, !bRight) != aPoints.size();
            if (!bOtherCanClimb || bLeftDone || bRightDone)
                break;
            (bRight ? bRightDone : bLeftDone) = true;
            continue;
        }
        if (bRight)
        {
            anHull.push_back(nChosen);
            nRight = nChosen;
        }
        else
        {
            anHull.push_front(nChosen);
            nLeft = nChosen;
        }
    }

    for (size_t n : anHull)
    {
        poHull->AddPoint({aPoints[n].x, aPoints[n].y});
        poHull->m_anSourceIndices.push_back(aPoints[n].nSource);
    }
    poHull->m_vecCenter = poHull->m_rcBounds.vecCenter();
    return poHull;
}

} // namespace Kv
