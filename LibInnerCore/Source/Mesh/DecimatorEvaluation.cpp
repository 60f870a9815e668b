// The evaluation of one edge collapse for the decimator: its target, cost and the checks
// that may forbid it (features, flipped or badly shaped triangles, normal loss, distance
// from the old surface). Only reads the tables: attempts in different regions may run side
// by side, each with its own scratch.

#include "Decimator.h"

#include "DensityField/TriangleGeometry.h"
#include "MeshSteps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <xmmintrin.h>

namespace Kv
{

using namespace Decimation;

float CMeshIOData::CDecimator::fDistanceSqToTriangle(const TY3Vector<float>& vecPoint,
                                                     const TY3Vector<float>& a, const TY3Vector<float>& b,
                                                     const TY3Vector<float>& c) const
{
    TY3Vector<float> vecClosest;
    vecClosestPointOnTriangle(a, b, c, vecPoint, &vecClosest);
    return MeshSteps::fDistanceSquared(vecPoint, vecClosest);
}

void CMeshIOData::CDecimator::GatherNewTriangleSpheres(const TY3Vector<float>& vecTarget,
                                                       SScratch& oScratch) const
{
    // A computed closest point lies in its triangle up to the rounding of its coordinates,
    // and the squared distance from it is rounded too: the reach of a sphere is widened by a
    // part in 1e5 of the magnitudes involved, far more than either rounding, so that a point
    // found beyond it would never have been found within the bound.
    oScratch.aSpheres.clear();
    for (const SNewTriangle& o : oScratch.aNew)
        oScratch.aSpheres.push_back(oBoundSphere(vecTarget, vecPosition(o.nB), vecPosition(o.nC)));
}

CMeshIOData::CDecimator::SSphere CMeshIOData::CDecimator::oBoundSphere(const TY3Vector<float>& a,
                                                                      const TY3Vector<float>& b,
                                                                      const TY3Vector<float>& c) const
{
    const float fBound = m_fMaxError;
    const TY3Vector<float> vecCenter = (a + b + c) * (1.0f / 3.0f);
    const float fRadius = std::sqrt(std::max({MeshSteps::fDistanceSquared(vecCenter, a),
                                              MeshSteps::fDistanceSquared(vecCenter, b),
                                              MeshSteps::fDistanceSquared(vecCenter, c)}));
    const float fMagnitude = std::max({std::fabs(vecCenter.x), std::fabs(vecCenter.y), std::fabs(vecCenter.z)});
    return {vecCenter, fRadius + fBound + 1e-5f * (fMagnitude + fRadius + fBound)};
}


void CMeshIOData::CDecimator::GatherCornerBlocks(SScratch& oScratch) const
{
    const std::vector<SNewTriangle>& aNew = oScratch.aNew;
    const size_t nBlocks = (aNew.size() + 3) / 4;
    std::vector<float>& af = oScratch.afCornerBlocks;
    if (af.size() < 12 * nBlocks)
        af.resize(12 * nBlocks);
    oScratch.nCornerBlocks = uint32_t(nBlocks);
    if (nBlocks == 0)
        return;
    float* pLast = af.data() + 12 * (nBlocks - 1);
    std::fill(pLast, pLast + 12, std::numeric_limits<float>::infinity());
    float* pBlock = af.data();
    for (size_t i = 0, n = aNew.size(); i < n; ++i)
    {
        const TY3Vector<float>& vec = vecPosition(aNew[i].nB);
        const size_t nLane = i & 3;
        pBlock[nLane] = vec.x;
        pBlock[nLane + 4] = vec.y;
        pBlock[nLane + 8] = vec.z;
        if (nLane == 3)
            pBlock += 12;
    }
}

// Inline: called for every remembered point of every collapse tried.
inline uint32_t CMeshIOData::CDecimator::nFirstNearCorner(const TY3Vector<float>& vecPoint,
                                                          const SScratch& oScratch) const
{
    // Four corners at once, each lane the same operations in the same order as the squared
    // distance of one (MeshSteps::fDistanceSquared), so that each answers as that would.
    const __m128 x = _mm_set1_ps(vecPoint.x), y = _mm_set1_ps(vecPoint.y), z = _mm_set1_ps(vecPoint.z);
    const __m128 vecBound = _mm_set1_ps(fMaxErrorSq);
    const float* pBlock = oScratch.afCornerBlocks.data();
    const size_t nBlocks = oScratch.nCornerBlocks;
    for (size_t b = 0; b < nBlocks; ++b, pBlock += 12)
    {
        const __m128 dx = _mm_sub_ps(x, _mm_loadu_ps(pBlock));
        const __m128 dy = _mm_sub_ps(y, _mm_loadu_ps(pBlock + 4));
        const __m128 dz = _mm_sub_ps(z, _mm_loadu_ps(pBlock + 8));
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        if (const int nNear = _mm_movemask_ps(_mm_cmplt_ps(d, vecBound)); nNear != 0)
            return uint32_t(4 * b) + uint32_t(std::countr_zero(unsigned(nNear)));
    }
    return nUnset;
}

inline uint32_t CMeshIOData::CDecimator::nNearNewTriangle(const TY3Vector<float>& vecPoint,
                                                          const TY3Vector<float>& vecTarget,
                                                          SScratch& oScratch) const
{
    // A triangle is no farther from a point than its nearest corner: a corner within the
    // bound settles it without a closest-point search. The target is a corner of them all.
    if (MeshSteps::fDistanceSquared(vecPoint, vecTarget) < fMaxErrorSq)
        return oScratch.nNearestNew;
    if (const uint32_t i = nFirstNearCorner(vecPoint, oScratch); i != nUnset)
        return i;
    return nNearByClosestPoint(vecPoint, vecTarget, oScratch);
}

uint32_t CMeshIOData::CDecimator::nNearByClosestPoint(const TY3Vector<float>& vecPoint,
                                                      const TY3Vector<float>& vecTarget, SScratch& oScratch) const
{
    const std::vector<SNewTriangle>& aNew = oScratch.aNew;
    const uint32_t nFirst = oScratch.nNearestNew;
    const uint32_t n = uint32_t(aNew.size());
    const auto bNear = [&](uint32_t i)
    {
        const SNewTriangle& o = aNew[i];
        return fDistanceSqToTriangle(vecPoint, vecTarget, vecPosition(o.nB), vecPosition(o.nC)) < fMaxErrorSq;
    };
    // First the triangle that took the last point: remembered points lie close together.
    if (bNear(nFirst))
        return nFirst;
    // Then the others, the spheres made once per evaluation where they are first needed.
    if (oScratch.aSpheres.empty())
        GatherNewTriangleSpheres(vecTarget, oScratch);
    for (uint32_t k = 1, i = nFirst + 1 == n ? 0 : nFirst + 1; k < n; ++k, i = i + 1 == n ? 0 : i + 1)
    {
        if (bBeyondSphere(vecPoint, oScratch.aSpheres[i]) || !bNear(i))
            continue;
        oScratch.nNearestNew = i;
        return i;
    }
    return nUnset;
}

// Inline: every cost update solves once or twice, and the sum it reads stays in registers.
__attribute__((always_inline)) inline TY3Vector<float> CMeshIOData::CDecimator::vecCollapseTarget(const SQuadric& oQ, const TY3Vector<float>& vecP,
                                                            const TY3Vector<float>& vecS, bool* pbSymmetric)
{
    const double* q = oQ.ad;
    const double aa = q[0], ab = q[1], ac = q[2], bb = q[3], bc = q[4], cc = q[5];
    const double m = std::max({std::fabs(aa), std::fabs(bb), std::fabs(cc)});
    const double i00 = bb * cc - bc * bc, i01 = ac * bc - ab * cc, i02 = ab * bc - ac * bb;
    const double det = aa * i00 + ab * i01 + ac * i02;
    if (m <= 0.0 || std::fabs(det) <= 1e-9 * m * m * m)
    {
        const double dErrorS = oQ.dError(vecS), dErrorP = oQ.dError(vecP);
        // Equal errors take S, the end that stays: the other direction would take the other
        // end. The midpoint and its error are the same both ways.
        *pbSymmetric = dErrorP < dErrorS || dErrorS < dErrorP;
        TY3Vector<float> vecTarget = dErrorP < dErrorS ? vecP : vecS;
        const TY3Vector<float> vecMid = (vecP + vecS) * 0.5f;
        if (oQ.dError(vecMid) < std::min(dErrorS, dErrorP))
            vecTarget = vecMid;
        return vecTarget;
    }
    *pbSymmetric = true;
    const double i11 = aa * cc - ac * ac, i12 = ab * ac - aa * bc, i22 = aa * bb - ab * ab;
    const double bx = q[6], by = q[7], bz = q[8];
    return TY3Vector<float>(float(-(i00 * bx + i01 * by + i02 * bz) / det),
                            float(-(i01 * bx + i11 * by + i12 * bz) / det),
                            float(-(i02 * bx + i12 * by + i22 * bz) / det));
}

inline float CMeshIOData::CDecimator::fCostAt(const SQuadric& oQ, const TY3Vector<float>& vecTarget)
{
    const float fCost = float(oQ.dError(vecTarget));
    return fCost > 0.0f ? fCost : 0.0f;
}

namespace
{

// Whether the unit normal n / |n| would meet vecOld at a cosine of at most 0, read from n
// itself: 1 when it surely would, -1 when it surely would not, 0 where the sum is too close
// to 0 (or too small, or not finite) for its sign to settle the rounded one. The rounding of
// either sum is a few parts in 1e7 of the sum of the terms' magnitudes.
int nTurnedSign(const TY3Vector<float>& n, const TY3Vector<float>& vecOld)
{
    const float fDot = n.rDot(vecOld);
    const float fMagnitude =
        std::fabs(n.x * vecOld.x) + std::fabs(n.y * vecOld.y) + std::fabs(n.z * vecOld.z);
    if (!(fMagnitude > 1e-30f))
        return 0;
    const float fMargin = 1e-5f * fMagnitude;
    return fDot > fMargin ? -1 : fDot < -fMargin ? 1 : 0;
}

} // namespace

void CMeshIOData::CDecimator::CollectNewTriangles(SCollapse& o, SScratch& oScratch) const
{
    std::vector<SNewTriangle>& aNew = oScratch.aNew;
    std::vector<const std::vector<TY3Vector<float>>*>& apPointLists = oScratch.apPointLists;
    aNew.clear();
    apPointLists.clear();
    // The verdicts in locals, not in o: the stores into the lists might otherwise reach them,
    // and each triangle would read them back from memory.
    // A pinned end counts as a feature: the collapse is never taken.
    bool bFeatureFound = m_abPinned[o.P] || m_abPinned[o.S];
    // A target that is not a finite position would spread into the mesh.
    bool bFlip = !std::isfinite(o.vecTarget.x) || !std::isfinite(o.vecTarget.y) || !std::isfinite(o.vecTarget.z);
    float fMinQuality = 1.0f;
    const TY3Vector<float> vecTarget = o.vecTarget;
    const uint32_t f0 = o.f0, f1 = o.f1;
    const size_t nStepBound = 3 * m_aFaces.size();
    // Once the collapse is known to be forbidden, the rest of the walk cannot allow it again:
    // what a forbidden collapse found beyond that is never read.
    const auto bForbidden = [&] { return bFeatureFound || bFlip || !(1.0f - fMinQuality < fMaxShapeLoss); };
    for (const uint32_t nFirst : {o.h, o.t})
    {
        if (bForbidden())
            break;
        // The walk of VisitAround, spelled out: each step reads its triangle's record once
        // for the corners, the flags and the way on.
        uint32_t g = nFirst;
        for (size_t nSteps = 0; nSteps < nStepBound; ++nSteps)
        {
            const uint32_t f = nFace(g), j = g & 3;
            const SFace& oFace = m_aFaces[f];
            const uint32_t nFlags = oFace.nFlags;
            const bool bRemoved = f == f0 || f == f1;
            if ((nFirst == o.h || !bRemoved) && (nFlags & nFacePoints))
                apPointLists.push_back(&m_aaPoints[f]);
            if (g != nFirst && (nFlags >> j & 1))
            {
                bFeatureFound = true;
                break;
            }
            if (!bRemoved)
            {
                const uint32_t nB = oFace.anVertex[j == 2 ? 0 : j + 1];
                const uint32_t nC = oFace.anVertex[j == 0 ? 2 : j - 1];
                const TY3Vector<float>& vecB = vecPosition(nB);
                const TY3Vector<float>& vecC = vecPosition(nC);
                const TY3Vector<float>& vecOldNormal = m_avecNormals[f];
                const TY3Vector<float> n = (vecB - vecTarget).vecCross(vecC - vecB);
                // The square root of a float's square is above the smallest normal float
                // exactly when the square is above 0.
                const float fLengthSq = n.rLengthSqr();
                TY3Vector<float> vecNormal = vecOldNormal;
                if (!(fLengthSq > 0.0f))
                {
                    fMinQuality = 0.0f;
                    bFlip = true;
                }
                else
                {
                    const float fEdgesSq =
                        (vecC - vecB).rLengthSqr() + (vecB - vecTarget).rLengthSqr() + (vecTarget - vecC).rLengthSqr();
                    // Only whether the lowest quality reaches the bound is read: a triangle
                    // clearly better than the bound leaves it as it is, told from the squares
                    // without a root or a division.
                    const float fLeft = fLengthSq * fQualityScale * fQualityScale;
                    const float fRight = 4.0f * fEdgesSq * fEdgesSq;
                    if (!(m_fGoodShapeSq > 0.0f && fLeft < 1e30f && fRight < 1e30f && fRight > 1e-30f &&
                          fLeft > m_fGoodShapeSq * fRight))
                    {
                        const float fLength = std::sqrt(fLengthSq);
                        const float fQuality = (fLength / 2.0f * fQualityScale) / fEdgesSq;
                        fMinQuality = std::min(fMinQuality, fQuality);
                    }
                    // The unit normal is kept only where the normal loss reads it.
                    const int nTurn = bKeepFeatures ? 0 : nTurnedSign(n, vecOldNormal);
                    if (nTurn == 0)
                    {
                        vecNormal = n / std::sqrt(fLengthSq);
                        if (vecNormal.rDot(vecOldNormal) <= 0.0f)
                            bFlip = true;
                    }
                    else if (nTurn > 0)
                        bFlip = true;
                }
                aNew.push_back({f, nB, nC, vecNormal});
                if (bForbidden())
                    break;
            }
            g = nNext(oFace.anTwin[j]);
            if (g == nFirst)
                break;
        }
    }
    o.bFeature = bFeatureFound;
    o.bFlip = bFlip;
    o.fMinQuality = fMinQuality;
}

float CMeshIOData::CDecimator::fNormalLoss(const SCollapse& o, const SScratch& oScratch) const
{
    // Whether a triangle is new, by a search of the short list: the last entry of a triangle
    // listed twice holds. No table per triangle, so that evaluations may run side by side.
    const std::vector<SNewTriangle>& aNew = oScratch.aNew;
    const auto pvecNewNormal = [&](uint32_t f) -> const TY3Vector<float>*
    {
        for (size_t i = aNew.size(); i-- > 0;)
            if (aNew[i].nTriangle == f)
                return &aNew[i].vecNormal;
        return nullptr;
    };
    float fMinDot = 1.0f;
    for (const SNewTriangle& oNew : aNew)
        for (uint32_t j = 0; j < 3; ++j)
        {
            const uint32_t nNeighbour = nFace(nTwin(4 * oNew.nTriangle + j));
            if (nNeighbour == o.f0 || nNeighbour == o.f1)
                continue;
            const TY3Vector<float>* pvec = pvecNewNormal(nNeighbour);
            fMinDot = std::min(fMinDot, oNew.vecNormal.rDot(pvec ? *pvec : m_avecNormals[nNeighbour]));
        }
    // The triangles on either side of a removed one become neighbours.
    for (const uint32_t e : {o.h, o.t})
    {
        const uint32_t e1 = nNext(e), e2 = nNext(e1);
        const TY3Vector<float>* pvecA = pvecNewNormal(nFace(nTwin(e1)));
        const TY3Vector<float>* pvecB = pvecNewNormal(nFace(nTwin(e2)));
        if (pvecA && pvecB)
            fMinDot = std::min(fMinDot, pvecA->rDot(*pvecB));
    }
    return 1.0f - fMinDot;
}

bool CMeshIOData::CDecimator::bWithinBound(const SCollapse& o, SScratch& oScratch) const
{
    // The target's distance to the old surface around P, then around S, each walk ending at
    // the first triangle within the bound. The old ends are corners of the old triangles
    // around them: one within the bound of the target settles it.
    float fError = std::min(MeshSteps::fDistanceSquared(o.vecTarget, o.vecP),
                            MeshSteps::fDistanceSquared(o.vecTarget, o.vecS));
    for (const uint32_t nFirst : {o.h, o.t})
    {
        if (fError < fMaxErrorSq)
            break;
        VisitAround(nFirst,
                    [&](uint32_t g)
                    {
                        const uint32_t b = nNext(g);
                        fError = std::min(fError, fDistanceSqToTriangle(o.vecTarget, vecPosition(nVertex(g)),
                                                                        vecPosition(nVertex(b)),
                                                                        vecPosition(nVertex(nNext(b)))));
                        return !(fError < fMaxErrorSq);
                    });
    }
    if (!(fError < fMaxErrorSq))
        return false;
    // Then the old ends and the remembered points to the new surface: each must lie within
    // the bound of some new triangle. Which one does not matter, so the triangles are tried
    // in any order and those whose sphere the point is beyond are passed over.
    oScratch.aSpheres.clear();
    oScratch.nNearestNew = 0;
    GatherCornerBlocks(oScratch);
    std::vector<uint32_t>& anPointNew = oScratch.anPointNew;
    anPointNew.clear();
    const auto bTaken = [&](const TY3Vector<float>& vec)
    {
        const uint32_t i = nNearNewTriangle(vec, o.vecTarget, oScratch);
        anPointNew.push_back(i);
        return i != nUnset;
    };
    if (!bTaken(o.vecP) || !bTaken(o.vecS))
        return false;
    for (const std::vector<TY3Vector<float>>* pa : oScratch.apPointLists)
        for (const TY3Vector<float>& vec : *pa)
            if (!bTaken(vec))
                return false;
    return true;
}

void CMeshIOData::CDecimator::HandOverPoints(const SCollapse& o, SScratch& oScratch)
{
    // Only positions of the original surface are answered for: an end that moved before
    // stands at a point no input vertex had. The lists are read whole before any is
    // refilled: a point may go back to the triangle it came from.
    const std::vector<uint32_t>& anPointNew = oScratch.anPointNew;
    std::vector<TY3Vector<float>>& aPoints = oScratch.aMovedPoints;
    // anPointNew has an entry per point, the ends first: the copy's room at once, never
    // shrunk (a shrink and regrowth would fill the room anew each time).
    if (aPoints.size() < anPointNew.size())
        aPoints.resize(anPointNew.size());
    TY3Vector<float>* pvecAt = aPoints.data();
    *pvecAt++ = o.vecP;
    *pvecAt++ = o.vecS;
    for (const std::vector<TY3Vector<float>>* pa : oScratch.apPointLists)
    {
        const uint32_t f = uint32_t(pa - m_aaPoints.data());
        std::vector<TY3Vector<float>>& a = m_aaPoints[f];
        pvecAt = std::copy(a.begin(), a.end(), pvecAt);
        m_aFaces[f].nFlags &= ~nFacePoints;
        a.clear();
        // The removed triangles' lists are not used again: their room serves other lists,
        // a few kept at a time so that what is kept stays small.
        if (f == o.f0 || f == o.f1)
        {
            if (oScratch.aSpareLists.size() < SScratch::nSpareLists)
                oScratch.aSpareLists.push_back(std::move(a));
            else
                std::vector<TY3Vector<float>>().swap(a);
        }
    }
    const std::vector<SNewTriangle>& aNew = oScratch.aNew;
    for (size_t i = m_abMoved[o.P] ? 1 : 0, n = anPointNew.size(); i < n; ++i)
    {
        if (i == 1 && m_abMoved[o.S])
            continue;
        const uint32_t f = aNew[anPointNew[i]].nTriangle;
        std::vector<TY3Vector<float>>& a = m_aaPoints[f];
        if (a.size() == a.capacity())
        {
            if (a.capacity() == 0 && !oScratch.aSpareLists.empty())
            {
                a = std::move(oScratch.aSpareLists.back());
                oScratch.aSpareLists.pop_back();
            }
            // Lists grow by a few points per collapse: room for several at once spares the
            // first doublings' moves.
            if (a.size() == a.capacity())
                a.reserve(std::max<size_t>(8, 2 * a.capacity()));
        }
        a.push_back(aPoints[i]);
        m_aFaces[f].nFlags |= nFacePoints;
    }
    // A list emptied here that took no point back gives its room to those that will need it:
    // the room stays with the lists in use, not with triangles that answer for nothing.
    for (const std::vector<TY3Vector<float>>* pa : oScratch.apPointLists)
    {
        const uint32_t f = uint32_t(pa - m_aaPoints.data());
        std::vector<TY3Vector<float>>& a = m_aaPoints[f];
        if (a.empty() && a.capacity() != 0 && oScratch.aSpareLists.size() < SScratch::nSpareLists)
            oScratch.aSpareLists.push_back(std::move(a));
    }
}

int CMeshIOData::CDecimator::nTryCollapse(uint32_t h, uint8_t nRegion, SScratch& oScratch)
{
    // The link test first: in a region it also tells whether the collapse stays inside.
    const int nLink = nLinkTest(h, nRegion, oScratch.anRing);
    if (nLink == nLinkElsewhere)
        return nElsewhere;
    if (nLink != nLinkHolds)
        return nRefused;

    SCollapse o;
    o.h = h;
    o.t = nTwin(h);
    o.f0 = nFace(h);
    o.f1 = nFace(o.t);
    o.P = nVertex(h);
    o.S = nVertex(o.t);
    o.vecP = vecPosition(o.P);
    o.vecS = vecPosition(o.S);
    o.vecTarget = m_aEdgeStates[nPlain(h)].vecTarget;

    CollectNewTriangles(o, oScratch);
    if (o.bFeature || o.bFlip || oScratch.aNew.empty() || !(1.0f - o.fMinQuality < fMaxShapeLoss))
        return nRefused;
    if (bKeepFeatures && !(fNormalLoss(o, oScratch) < fMaxNormalLoss))
        return nRefused;
    if (!bWithinBound(o, oScratch))
        return nRefused;

    HandOverPoints(o, oScratch);
    const uint32_t nSurvivorEdge = nCollapse(h, o.vecTarget, oScratch);
    m_nDone.fetch_add(1, std::memory_order_relaxed);
    m_anChangedInRound[o.S] = m_nRound + 1;
    if (nSurvivorEdge != nUnset)
        UpdateAroundSurvivor(nSurvivorEdge, oScratch);
    return nCollapsed;
}

// Scalar code: the compiler's pairing of these terms spent more on moving lanes about than
// it saved.
__attribute__((optimize("no-tree-slp-vectorize"))) void CMeshIOData::CDecimator::UpdateCostAndTwin(uint32_t h)
{
    const uint32_t t = nTwin(h);
    const uint32_t P = nVertex(h), S = nVertex(t);
    SEdgeState& oState = m_aEdgeStates[nPlain(h)];
    SEdgeState& oTwinState = m_aEdgeStates[nPlain(t)];
    {
        // Where the sum's minimum exists (nearly always), the steps of vecCollapseTarget and
        // fCostAt on the sum's terms as they are added, term by term the same operations.
        const double* qP = aQuadrics[P].ad;
        const double* qS = aQuadrics[S].ad;
        const double aa = qP[0] + qS[0], ab = qP[1] + qS[1], ac = qP[2] + qS[2];
        const double bb = qP[3] + qS[3], bc = qP[4] + qS[4], cc = qP[5] + qS[5];
        const double m = std::max({std::fabs(aa), std::fabs(bb), std::fabs(cc)});
        const double i00 = bb * cc - bc * bc, i01 = ac * bc - ab * cc, i02 = ab * bc - ac * bb;
        const double det = aa * i00 + ab * i01 + ac * i02;
        if (!(m <= 0.0 || std::fabs(det) <= 1e-9 * m * m * m))
        {
            const double i11 = aa * cc - ac * ac, i12 = ab * ac - aa * bc, i22 = aa * bb - ab * ab;
            const double bx = qP[6] + qS[6], by = qP[7] + qS[7], bz = qP[8] + qS[8];
            const TY3Vector<float> vecTarget(float(-(i00 * bx + i01 * by + i02 * bz) / det),
                                             float(-(i01 * bx + i11 * by + i12 * bz) / det),
                                             float(-(i02 * bx + i12 * by + i22 * bz) / det));
            const double x = vecTarget.x, y = vecTarget.y, z = vecTarget.z;
            const double dd = qP[9] + qS[9];
            const float fError = float((aa * x + ab * y + ac * z) * x + (ab * x + bb * y + bc * z) * y +
                                       (ac * x + bc * y + cc * z) * z + 2.0 * (bx * x + by * y + bz * z) + dd);
            const float fCost = fError > 0.0f ? fError : 0.0f;
            oState.fCost = fCost;
            oState.vecTarget = vecTarget;
            oState.bTwinAlike = 1;
            oTwinState.bTwinAlike = 1;
            oTwinState.fCost = fCost;
            oTwinState.vecTarget = vecTarget;
            return;
        }
    }
    const SQuadric oQ = aQuadrics[P] + aQuadrics[S];
    bool bSymmetric = false;
    const TY3Vector<float> vecTarget = vecCollapseTarget(oQ, vecPosition(P), vecPosition(S), &bSymmetric);
    const float fCost = fCostAt(oQ, vecTarget);
    oState.fCost = fCost;
    oState.vecTarget = vecTarget;
    oState.bTwinAlike = bSymmetric;
    oTwinState.bTwinAlike = bSymmetric;
    if (bSymmetric)
    {
        oTwinState.fCost = fCost;
        oTwinState.vecTarget = vecTarget;
        return;
    }
    // The twin's target from the same sum: the sum of two quadrics is the same either way.
    const TY3Vector<float> vecTwinTarget = vecCollapseTarget(oQ, vecPosition(S), vecPosition(P), &bSymmetric);
    oTwinState.fCost = fCostAt(oQ, vecTwinTarget);
    oTwinState.vecTarget = vecTwinTarget;
}

} // namespace Kv
