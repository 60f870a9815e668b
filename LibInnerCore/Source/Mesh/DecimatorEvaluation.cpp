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

#include <xmmintrin.h>

namespace Kv
{

using namespace Decimation;

namespace
{

// The far corners B and C of four new triangles, a coordinate a vector and a triangle a lane.
struct SFarCornerLanes
{
    __m128 bx, by, bz, cx, cy, cz;
};

// Axis nAxis of four points, a lane each. The lanes are set from the coordinates in registers:
// a vector read of four separate stores just made would wait until they reach the cache.
inline __m128 vecAxisLanes(const TY3Vector<float>* const* apvec, int nAxis)
{
    return _mm_setr_ps((*apvec[0])[nAxis], (*apvec[1])[nAxis], (*apvec[2])[nAxis], (*apvec[3])[nAxis]);
}

// Those of the triangles k to k + 3 of aNew; lanes beyond the last triangle repeat it.
template <class TNewTriangle, class TPositions>
inline SFarCornerLanes oFarCornerLanes(const std::vector<TNewTriangle>& aNew, size_t k,
                                       const TPositions& avecPositions)
{
    const TY3Vector<float>* apvecB[4];
    const TY3Vector<float>* apvecC[4];
    for (size_t l = 0; l < 4; ++l)
    {
        const TNewTriangle& oNew = aNew[std::min(k + l, aNew.size() - 1)];
        apvecB[l] = &avecPositions[oNew.nB];
        apvecC[l] = &avecPositions[oNew.nC];
    }
    return {vecAxisLanes(apvecB, 0), vecAxisLanes(apvecB, 1), vecAxisLanes(apvecB, 2),
            vecAxisLanes(apvecC, 0), vecAxisLanes(apvecC, 1), vecAxisLanes(apvecC, 2)};
}

} // namespace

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
    // Four triangles at a time, each lane one triangle's operations in the order of the scalar
    // sums and std::max: "take the later where the running one is less" is the instruction's
    // "take the first where it is greater" with the later one first, NaN included.
    const std::vector<SNewTriangle>& aNew = oScratch.aNew;
    const size_t n = aNew.size();
    std::vector<SSphere>& aSpheres = oScratch.aSpheres;
    static_assert(sizeof(SSphere) == 4 * sizeof(float));
    aSpheres.resize(n);
    const __m128 ax = _mm_set1_ps(vecTarget.x), ay = _mm_set1_ps(vecTarget.y), az = _mm_set1_ps(vecTarget.z);
    const __m128 vecThird = _mm_set1_ps(1.0f / 3.0f), vecBound = _mm_set1_ps(m_fMaxError);
    const __m128 vecRounding = _mm_set1_ps(1e-5f), vecSign = _mm_set1_ps(-0.0f);
    const auto DistanceSq = [](__m128 x, __m128 y, __m128 z, __m128 x2, __m128 y2, __m128 z2)
    {
        const __m128 dx = _mm_sub_ps(x, x2), dy = _mm_sub_ps(y, y2), dz = _mm_sub_ps(z, z2);
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    };
    for (size_t k = 0; k < n; k += 4)
    {
        const auto [bx, by, bz, cx, cy, cz] = oFarCornerLanes(aNew, k, m_avecPositions);
        __m128 mx = _mm_mul_ps(_mm_add_ps(_mm_add_ps(ax, bx), cx), vecThird);
        __m128 my = _mm_mul_ps(_mm_add_ps(_mm_add_ps(ay, by), cy), vecThird);
        __m128 mz = _mm_mul_ps(_mm_add_ps(_mm_add_ps(az, bz), cz), vecThird);
        __m128 vecFarSq = DistanceSq(mx, my, mz, ax, ay, az);
        vecFarSq = _mm_max_ps(DistanceSq(mx, my, mz, bx, by, bz), vecFarSq);
        vecFarSq = _mm_max_ps(DistanceSq(mx, my, mz, cx, cy, cz), vecFarSq);
        const __m128 vecRadius = _mm_sqrt_ps(vecFarSq);
        __m128 vecMagnitude = _mm_andnot_ps(vecSign, mx);
        vecMagnitude = _mm_max_ps(_mm_andnot_ps(vecSign, my), vecMagnitude);
        vecMagnitude = _mm_max_ps(_mm_andnot_ps(vecSign, mz), vecMagnitude);
        __m128 vecReach =
            _mm_add_ps(_mm_add_ps(vecRadius, vecBound),
                       _mm_mul_ps(vecRounding, _mm_add_ps(_mm_add_ps(vecMagnitude, vecRadius), vecBound)));
        // Lane l's center and reach to sphere k + l.
        _MM_TRANSPOSE4_PS(mx, my, mz, vecReach);
        const __m128 avecRows[4] = {mx, my, mz, vecReach};
        for (size_t l = 0; l < 4 && k + l < n; ++l)
            _mm_storeu_ps(&aSpheres[k + l].vecCenter.x, avecRows[l]);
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

namespace
{

// A quadric's terms as they are read: q[i] is term i of one quadric (its array) or of the sum
// of two (STermSum), added as it is read, so that a sum need not be stored first.
struct STermSum
{
    const double* pA;
    const double* pB;
    double operator[](int i) const { return pA[i] + pB[i]; }
};

// The quadric's error at vec.
template <class TTerms> inline double dQuadricError(const TTerms& q, const TY3Vector<float>& vec)
{
    const double x = vec.x, y = vec.y, z = vec.z;
    return (q[0] * x + q[1] * y + q[2] * z) * x + (q[1] * x + q[3] * y + q[4] * z) * y +
           (q[2] * x + q[4] * y + q[5] * z) * z + 2.0 * (q[6] * x + q[7] * y + q[8] * z) + q[9];
}

// The position where the quadric is least, where its 3x3 part is not too close to singular:
// whether it is.
template <class TTerms> inline bool bQuadricMinimum(const TTerms& q, TY3Vector<float>* pvecMinimum)
{
    const double aa = q[0], ab = q[1], ac = q[2], bb = q[3], bc = q[4], cc = q[5];
    const double m = std::max({std::fabs(aa), std::fabs(bb), std::fabs(cc)});
    const double i00 = bb * cc - bc * bc, i01 = ac * bc - ab * cc, i02 = ab * bc - ac * bb;
    const double det = aa * i00 + ab * i01 + ac * i02;
    if (m <= 0.0 || std::fabs(det) <= 1e-9 * m * m * m)
        return false;
    const double i11 = aa * cc - ac * ac, i12 = ab * ac - aa * bc, i22 = aa * bb - ab * ab;
    const double bx = q[6], by = q[7], bz = q[8];
    *pvecMinimum = TY3Vector<float>(float(-(i00 * bx + i01 * by + i02 * bz) / det),
                                    float(-(i01 * bx + i11 * by + i12 * bz) / det),
                                    float(-(i02 * bx + i12 * by + i22 * bz) / det));
    return true;
}

// A collapse's cost from the error at its target: never below 0.
inline float fCostOfError(double dError)
{
    const float fCost = float(dError);
    return fCost > 0.0f ? fCost : 0.0f;
}

} // namespace

// Inline: every cost update solves once or twice, and the sum it reads stays in registers.
__attribute__((always_inline)) inline TY3Vector<float> CMeshIOData::CDecimator::vecCollapseTarget(const SQuadric& oQ, const TY3Vector<float>& vecP,
                                                            const TY3Vector<float>& vecS, bool* pbSymmetric)
{
    TY3Vector<float> vecTarget;
    if (bQuadricMinimum(oQ.ad, &vecTarget))
    {
        *pbSymmetric = true;
        return vecTarget;
    }
    const double dErrorS = dQuadricError(oQ.ad, vecS), dErrorP = dQuadricError(oQ.ad, vecP);
    // Equal errors take S, the end that stays: the other direction would take the other
    // end. The midpoint and its error are the same both ways.
    *pbSymmetric = dErrorP < dErrorS || dErrorS < dErrorP;
    vecTarget = dErrorP < dErrorS ? vecP : vecS;
    const TY3Vector<float> vecMid = (vecP + vecS) * 0.5f;
    if (dQuadricError(oQ.ad, vecMid) < std::min(dErrorS, dErrorP))
        vecTarget = vecMid;
    return vecTarget;
}

inline float CMeshIOData::CDecimator::fCostAt(const SQuadric& oQ, const TY3Vector<float>& vecTarget)
{
    return fCostOfError(dQuadricError(oQ.ad, vecTarget));
}

void CMeshIOData::CDecimator::CollectNewTriangles(SCollapse& o, SScratch& oScratch) const
{
    std::vector<SNewTriangle>& aNew = oScratch.aNew;
    std::vector<const std::vector<TY3Vector<float>>*>& apPointLists = oScratch.apPointLists;
    aNew.clear();
    apPointLists.clear();
    oScratch.nCornerBlocks = 0;
    // A pinned end counts as a feature: the collapse is never taken.
    o.bFeature = m_abPinned[o.P] || m_abPinned[o.S];
    // A target that is not a finite position would spread into the mesh.
    o.bFlip = !std::isfinite(o.vecTarget.x) || !std::isfinite(o.vecTarget.y) || !std::isfinite(o.vecTarget.z);
    o.fMinQuality = 1.0f;
    if (o.bFeature || o.bFlip)
        return;
    // First the fans' triangles, then their shapes four at a time (ShapeNewTriangles). A
    // forbidden collapse is refused whatever else is found, so the shapes of all are taken
    // before any verdict is read: the verdicts are those of a walk that stops at the first.
    const uint32_t h = o.h, f0 = o.f0, f1 = o.f1;
    const size_t nStepBound = 3 * m_aFaces.size();
    for (const uint32_t nFirst : {h, o.t})
    {
        // The walk of VisitAround, spelled out: each step reads its triangle's record once
        // for the corners, the flags and the way on.
        uint32_t g = nFirst;
        for (size_t nSteps = 0; nSteps < nStepBound; ++nSteps)
        {
            const uint32_t f = nFace(g), j = g & 3;
            const SFace& oFace = m_aFaces[f];
            const uint32_t nFlags = oFace.nFlags;
            const bool bRemoved = f == f0 || f == f1;
            if ((nFirst == h || !bRemoved) && (nFlags & nFacePoints))
                apPointLists.push_back(&m_aaPoints[f]);
            if (g != nFirst && (nFlags >> j & 1))
            {
                o.bFeature = true;
                return;
            }
            if (!bRemoved)
            {
                // Its old normal, which the shapes read after both walks, on its way meanwhile.
                __builtin_prefetch(&m_avecNormals[f]);
                aNew.push_back({f, oFace.anVertex[j == 2 ? 0 : j + 1], oFace.anVertex[j == 0 ? 2 : j - 1], {}});
            }
            g = nNext(oFace.anTwin[j]);
            if (g == nFirst)
                break;
        }
    }
    if (!aNew.empty())
        ShapeNewTriangles(o, oScratch);
}

void CMeshIOData::CDecimator::ShapeNewTriangles(SCollapse& o, SScratch& oScratch) const
{
    // Each lane the operations of one triangle in the order a scalar pass takes them: the
    // cross product (B - target) x (C - B), its squared length, the squared edges, the shape
    // bound's test from the squares, the quality where that test does not settle it, the
    // turned sign and, where that does not settle, the unit normal's cosine.
    // The turned sign tells from n itself whether n / |n| would meet the old normal at a
    // cosine of at most 0: surely (turned), surely not, or unsettled where the sum is too close
    // to 0 (or too small, or not finite) for its sign to settle the rounded one; the rounding of
    // either sum is a few parts in 1e7 of the sum of the terms' magnitudes.
    // The last block repeats its last triangle in the lanes beyond: the same verdicts again.
    std::vector<SNewTriangle>& aNew = oScratch.aNew;
    const size_t n = aNew.size();
    const __m128 vecTx = _mm_set1_ps(o.vecTarget.x), vecTy = _mm_set1_ps(o.vecTarget.y),
                 vecTz = _mm_set1_ps(o.vecTarget.z);
    const __m128 vecZero = _mm_setzero_ps(), vecHuge = _mm_set1_ps(1e30f), vecTiny = _mm_set1_ps(1e-30f);
    const __m128 vecScale = _mm_set1_ps(fQualityScale), vecFour = _mm_set1_ps(4.0f), vecTwo = _mm_set1_ps(2.0f);
    const __m128 vecGoodShape = _mm_set1_ps(m_fGoodShapeSq), vecMargin = _mm_set1_ps(1e-5f);
    const __m128 vecSign = _mm_set1_ps(-0.0f);
    const bool bGoodShapeTest = m_fGoodShapeSq > 0.0f;
    __m128 vecMinQuality = _mm_set1_ps(1.0f);
    int nFlipLanes = 0, nFlatLanes = 0;
    // The far corners go to the bound check's blocks as they pass: a lane beyond the last
    // triangle repeats its corner, which the search meets first in the triangle's own lane.
    std::vector<float>& afCorners = oScratch.afCornerBlocks;
    oScratch.nCornerBlocks = uint32_t((n + 3) / 4);
    if (afCorners.size() < 12 * size_t(oScratch.nCornerBlocks))
        afCorners.resize(12 * size_t(oScratch.nCornerBlocks));
    for (size_t k = 0; k < n; k += 4)
    {
        const auto [bx, by, bz, cx, cy, cz] = oFarCornerLanes(aNew, k, m_avecPositions);
        _mm_storeu_ps(afCorners.data() + 3 * k, bx);
        _mm_storeu_ps(afCorners.data() + 3 * k + 4, by);
        _mm_storeu_ps(afCorners.data() + 3 * k + 8, bz);
        // The old normals of the triangles the new ones replace.
        const TY3Vector<float>* apvecOld[4];
        for (size_t l = 0; l < 4; ++l)
            apvecOld[l] = &m_avecNormals[aNew[std::min(k + l, n - 1)].nTriangle];
        const __m128 ox = vecAxisLanes(apvecOld, 0), oy = vecAxisLanes(apvecOld, 1),
                     oz = vecAxisLanes(apvecOld, 2);
        // u = B - target, v = C - B, w = target - C.
        const __m128 ux = _mm_sub_ps(bx, vecTx), uy = _mm_sub_ps(by, vecTy), uz = _mm_sub_ps(bz, vecTz);
        const __m128 vx = _mm_sub_ps(cx, bx), vy = _mm_sub_ps(cy, by), vz = _mm_sub_ps(cz, bz);
        const __m128 wx = _mm_sub_ps(vecTx, cx), wy = _mm_sub_ps(vecTy, cy), wz = _mm_sub_ps(vecTz, cz);
        const __m128 nx = _mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(uz, vy));
        const __m128 ny = _mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(ux, vz));
        const __m128 nz = _mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(uy, vx));
        const auto Dot = [](__m128 ax, __m128 ay, __m128 az, __m128 cx2, __m128 cy2, __m128 cz2)
        { return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, cx2), _mm_mul_ps(ay, cy2)), _mm_mul_ps(az, cz2)); };
        const __m128 vecLengthSq = Dot(nx, ny, nz, nx, ny, nz);
        // !(fLengthSq > 0): no area (or not a number).
        const __m128 vecHasArea = _mm_cmpgt_ps(vecLengthSq, vecZero);
        nFlatLanes |= ~_mm_movemask_ps(vecHasArea) & 15;
        const __m128 vecEdgesSq =
            _mm_add_ps(_mm_add_ps(Dot(vx, vy, vz, vx, vy, vz), Dot(ux, uy, uz, ux, uy, uz)), Dot(wx, wy, wz, wx, wy, wz));
        const __m128 vecLeft = _mm_mul_ps(_mm_mul_ps(vecLengthSq, vecScale), vecScale);
        const __m128 vecRight = _mm_mul_ps(_mm_mul_ps(vecFour, vecEdgesSq), vecEdgesSq);
        __m128 vecGood = _mm_setzero_ps();
        if (bGoodShapeTest)
            vecGood = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(vecLeft, vecHuge), _mm_cmplt_ps(vecRight, vecHuge)),
                                 _mm_and_ps(_mm_cmpgt_ps(vecRight, vecTiny),
                                            _mm_cmpgt_ps(vecLeft, _mm_mul_ps(vecGoodShape, vecRight))));
        // The root and the divisions only for a block that reads them: most triangles are
        // clearly well shaped and clearly not turned.
        const __m128 vecLength = _mm_sqrt_ps(vecLengthSq);
        const __m128 vecTaken = _mm_andnot_ps(vecGood, vecHasArea);
        if (_mm_movemask_ps(vecTaken) != 0)
        {
            const __m128 vecQuality = _mm_div_ps(_mm_mul_ps(_mm_div_ps(vecLength, vecTwo), vecScale), vecEdgesSq);
            // std::min(fMinQuality, fQuality) keeps the running minimum where the quality is
            // no number: so does the instruction with the quality first.
            vecMinQuality = _mm_or_ps(_mm_and_ps(vecTaken, _mm_min_ps(vecQuality, vecMinQuality)),
                                      _mm_andnot_ps(vecTaken, vecMinQuality));
        }
        // The turned sign, then the unit normal where it does not settle.
        __m128 vecUnsettled = vecHasArea;
        __m128 vecTurned = _mm_setzero_ps();
        if (!bKeepFeatures)
        {
            const __m128 px = _mm_mul_ps(nx, ox), py = _mm_mul_ps(ny, oy), pz = _mm_mul_ps(nz, oz);
            const __m128 vecDot = _mm_add_ps(_mm_add_ps(px, py), pz);
            const __m128 vecMagnitude = _mm_add_ps(_mm_add_ps(_mm_andnot_ps(vecSign, px), _mm_andnot_ps(vecSign, py)),
                                                   _mm_andnot_ps(vecSign, pz));
            const __m128 vecSized = _mm_cmpgt_ps(vecMagnitude, vecTiny);
            const __m128 vecLaneMargin = _mm_mul_ps(vecMargin, vecMagnitude);
            const __m128 vecAbove = _mm_cmpgt_ps(vecDot, vecLaneMargin);
            const __m128 vecBelow = _mm_cmplt_ps(vecDot, _mm_xor_ps(vecLaneMargin, vecSign));
            vecTurned = _mm_and_ps(vecHasArea, _mm_andnot_ps(vecAbove, _mm_and_ps(vecSized, vecBelow)));
            vecUnsettled = _mm_andnot_ps(_mm_and_ps(vecSized, _mm_or_ps(vecAbove, vecBelow)), vecHasArea);
        }
        nFlipLanes |= _mm_movemask_ps(vecTurned);
        const int nUnsettled = _mm_movemask_ps(vecUnsettled);
        float afUnit[3][4];
        if (nUnsettled != 0)
        {
            const __m128 ux2 = _mm_div_ps(nx, vecLength), uy2 = _mm_div_ps(ny, vecLength),
                         uz2 = _mm_div_ps(nz, vecLength);
            const __m128 vecCos = Dot(ux2, uy2, uz2, ox, oy, oz);
            nFlipLanes |= _mm_movemask_ps(_mm_and_ps(vecUnsettled, _mm_cmple_ps(vecCos, vecZero)));
            _mm_storeu_ps(afUnit[0], ux2);
            _mm_storeu_ps(afUnit[1], uy2);
            _mm_storeu_ps(afUnit[2], uz2);
        }
        // The unit normal is kept only where the normal loss reads it; elsewhere the old one.
        if (bKeepFeatures)
            for (size_t l = 0; l < 4 && k + l < n; ++l)
                aNew[k + l].vecNormal = nUnsettled >> l & 1
                                            ? TY3Vector<float>(afUnit[0][l], afUnit[1][l], afUnit[2][l])
                                            : *apvecOld[l];
    }
    float afMin[4];
    _mm_storeu_ps(afMin, vecMinQuality);
    o.fMinQuality = std::min({afMin[0], afMin[1], afMin[2], afMin[3]});
    if (nFlatLanes != 0)
        o.fMinQuality = 0.0f;
    o.bFlip = (nFlipLanes | nFlatLanes) != 0;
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
    for (size_t i = m_anCollapseMarks[o.P] & nMarkMoved ? 1 : 0, n = anPointNew.size(); i < n; ++i)
    {
        if (i == 1 && (m_anCollapseMarks[o.S] & nMarkMoved))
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
void CMeshIOData::CDecimator::UpdateCostAndTwin(uint32_t h)
{
    const uint32_t t = nTwin(h);
    UpdateCostAndTwin(h, t, nVertex(h), nVertex(t));
}

__attribute__((optimize("no-tree-slp-vectorize"))) void
CMeshIOData::CDecimator::UpdateCostAndTwin(uint32_t h, uint32_t t, uint32_t P, uint32_t S)
{
    SEdgeState& oState = m_aEdgeStates[nPlain(h)];
    SEdgeState& oTwinState = m_aEdgeStates[nPlain(t)];
    // Where both halves end alike, which one's entry stands for both: the lower one's.
    const uint32_t bHigher = h > t;
    const auto MarkAlike = [&]
    {
        oState.nTwinAlike = nTwinAlikeLower + bHigher;
        oTwinState.nTwinAlike = nTwinAlikeHigher - bHigher;
    };
    {
        // Where the sum's minimum exists (nearly always), the target and cost from the sum's
        // terms as they are read, without the sum stored.
        const STermSum q{aQuadrics[P].ad, aQuadrics[S].ad};
        TY3Vector<float> vecTarget;
        if (bQuadricMinimum(q, &vecTarget))
        {
            const float fCost = fCostOfError(dQuadricError(q, vecTarget));
            oState.fCost = fCost;
            oState.vecTarget = vecTarget;
            MarkAlike();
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
    if (bSymmetric)
    {
        MarkAlike();
        oTwinState.fCost = fCost;
        oTwinState.vecTarget = vecTarget;
        return;
    }
    oState.nTwinAlike = nTwinUnlike;
    oTwinState.nTwinAlike = nTwinUnlike;
    // The twin's target from the same sum: the sum of two quadrics is the same either way.
    const TY3Vector<float> vecTwinTarget = vecCollapseTarget(oQ, vecPosition(S), vecPosition(P), &bSymmetric);
    oTwinState.fCost = fCostAt(oQ, vecTwinTarget);
    oTwinState.vecTarget = vecTwinTarget;
}

} // namespace Kv
