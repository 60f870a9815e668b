/*
 * Links the input points into a ring of indices and walks it, unlinking vertices that are too
 * close to a neighbour or to a line. A kept vertex is marked done and the walk moves on; a removal
 * steps back to the previous vertex and reopens it, since its neighbourhood has changed. The walk
 * ends on meeting a vertex already done or when at most two remain. The survivors are then copied
 * out in ring order, starting where the walk stopped, so the first output point need not be the
 * first input point.
 */
#include "Math/CleanPolygon.h"

namespace
{

struct SRingNode
{
    TY2IntVector<int64_t> vec;
    size_t nPrev;
    size_t nNext;
    bool bDone;
};

double dDistanceSqr(const TY2IntVector<int64_t>& a, const TY2IntVector<int64_t>& b)
{
    // The squares are taken in double because the product of two large 64-bit differences could
    // overflow.
    const double dx = double(a.x - b.x), dy = double(a.y - b.y);
    return dx * dx + dy * dy;
}

// Writes the line as a*x + b*y = c; d is then the distance times the length of l1-l2, which the
// division removes. For p (5,2) and the line (0,0)-(10,0), b is 10, d is 20 and the result is 400
// / 100 = 4. l1 and l2 must differ, otherwise 0 / 0 gives NaN.
double dLineDistanceSqr(const TY2IntVector<int64_t>& p, const TY2IntVector<int64_t>& l1,
                        const TY2IntVector<int64_t>& l2)
{
    const double a = double(l1.y - l2.y);
    const double b = double(l2.x - l1.x);
    const double c = a * double(l1.x) + b * double(l1.y);
    const double d = a * double(p.x) + b * double(p.y) - c;
    return d * d / (a * a + b * b);
}

// Measures the point that lies between the other two along the axis on which p1 and p2
// differ most.
bool bNearCollinear(const TY2IntVector<int64_t>& p1, const TY2IntVector<int64_t>& p2,
                    const TY2IntVector<int64_t>& p3, double dLimit)
{
    const int iAxis = std::abs(p1.x - p2.x) > std::abs(p1.y - p2.y) ? 0 : 1;
    const int64_t c1 = p1[iAxis], c2 = p2[iAxis], c3 = p3[iAxis];
    // The two comparisons agree when c1 lies strictly between the others. With c1 = 0, c2 = 10, c3
    // = 4 neither test holds, so p3 is measured against the line p1-p2, which also catches an edge
    // folding back on itself.
    if ((c1 > c2) == (c1 < c3))
        return dLineDistanceSqr(p1, p2, p3) < dLimit;
    if ((c2 > c1) == (c2 < c3))
        return dLineDistanceSqr(p2, p1, p3) < dLimit;
    return dLineDistanceSqr(p3, p1, p2) < dLimit;
}

} // namespace

void YCleanPolygon(const TYContour& aIn, TYContour& aOut, double dDistance)
{
    const size_t n = aIn.size();
    if (n == 0)
    {
        aOut.clear();
        return;
    }
    const double dLimit = dDistance * dDistance;
    std::vector<SRingNode> aRing(n);
    // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0, whose
    // previous node is n - 1.
    for (size_t i = 0; i < n; ++i)
        aRing[i] = {aIn[i], (i + n - 1) % n, (i + 1) % n, false};

    size_t nCount = n;
    size_t nCurrent = 0;
    // Unlinks a node; its previous node becomes current and is looked at again.
    auto fnRemove = [&](size_t nNode)
    {
        SRingNode& oNode = aRing[nNode];
        aRing[oNode.nPrev].nNext = oNode.nNext;
        aRing[oNode.nNext].nPrev = oNode.nPrev;
        --nCount;
        return oNode.nPrev;
    };
    // Equal neighbours mean a ring of one or two nodes, which has no area left to simplify.
    while (!aRing[nCurrent].bDone && aRing[nCurrent].nPrev != aRing[nCurrent].nNext)
    {
        const SRingNode& oCur = aRing[nCurrent];
        const SRingNode& oPrev = aRing[oCur.nPrev];
        const SRingNode& oNext = aRing[oCur.nNext];
        if (dDistanceSqr(oCur.vec, oPrev.vec) <= dLimit)
        {
            nCurrent = fnRemove(nCurrent);
            aRing[nCurrent].bDone = false;
        }
        else if (dDistanceSqr(oPrev.vec, oNext.vec) <= dLimit)
        {
            // The current vertex is the tip of a narrow spike. Its next vertex nearly repeats the
            // previous one, so both go and only the previous vertex stays.
            fnRemove(oCur.nNext);
            nCurrent = fnRemove(nCurrent);
            aRing[nCurrent].bDone = false;
        }
        else if (bNearCollinear(oPrev.vec, oCur.vec, oNext.vec, dLimit))
        {
            nCurrent = fnRemove(nCurrent);
            aRing[nCurrent].bDone = false;
        }
        else
        {
            aRing[nCurrent].bDone = true;
            nCurrent = oCur.nNext;
        }
    }

    if (nCount < 3)
    {
        aOut.clear();
        return;
    }
    // Collected in a separate vector because aOut may be the same object as aIn.
    TYContour aResult;
    aResult.reserve(nCount);
    size_t nNode = nCurrent;
    for (size_t i = 0; i < nCount; ++i)
    {
        aResult.push_back(aRing[nNode].vec);
        nNode = aRing[nNode].nNext;
    }
    aOut = std::move(aResult);
}

void YCleanPolygon(TYContour& aPoints, double dDistance)
{
    YCleanPolygon(aPoints, aPoints, dDistance);
}
