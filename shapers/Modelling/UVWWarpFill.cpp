/*
 * Fills the volume above a mesh triangle with pattern densities, one voxel row at a time. Both
 * fill methods build six corners, take the clipped voxel box around them, and hand a per-voxel
 * function to a shared row walker. That function finds the height of a voxel centre, builds the
 * triangle slice at that height and samples the pattern through the blended UVs. Finished rows are
 * merged into the target by maximum, so overlapping prisms give the same result in any order. The
 * two row buffers and the accessors are reused between calls, so one object serves one thread at a
 * time.
 */
#include "Modelling/UVWWarpFill.h"

#include "DensityField/FieldAccessors.h"
#include "DensityField/TriangleGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kv
{

namespace
{

// The direction follows the winding of the two edges and the length is twice the triangle's area,
// so a zero length marks a triangle without a face normal.
TY3Vector<float> vecCross(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float fDot(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// b.x, b.y and b.z weigh corners 0, 1 and 2, so aUV must list its corners in the same order as the
// triangle that gave the weights.
TY2Vector<float> vecBlend(const TY2Vector<float> aUV[3], const TY3Vector<float>& b)
{
    return {b.x * aUV[0].x + b.y * aUV[1].x + b.z * aUV[2].x, b.x * aUV[0].y + b.y * aUV[1].y + b.z * aUV[2].y};
}

} // namespace

int SUVWPatternMapping::iValue(float u, float v, float w) const
{
    // The third axis never repeats, whatever the flags for u and v say. The result is a plain int,
    // which tSample clamps to the density range.
    return poPattern->iTrilinearValue(vecPatternPosition(u, v, w), bRepeatU, bRepeatV, false,
                                      bUseWrapBox ? &oWrapBox : nullptr);
}

// The mapping is kept by reference and must outlive this object. m_fDiagonalSqr is computed from
// m_fVoxelLength, which therefore has to stay declared before it.
CUVWPrismFill::CUVWPrismFill(CDensityField& oTarget, const SUVWPatternMapping& oMapping)
    : m_oTarget(oTarget), m_oMapping(oMapping), m_fVoxelLength(oTarget.oVoxelSize().m_fVoxelSize),
      m_fVoxelsPerUnit(oTarget.oVoxelSize().m_fVoxelsPerUnit),
      m_fDiagonalSqr(3 * m_fVoxelLength * m_fVoxelLength), m_oReader(oTarget), m_oWriter(oTarget)
{
}

TDensity CUVWPrismFill::tSample(const TY3Vector<float> aT[3], const TY2Vector<float> aUV[3], float h,
                                const TY3Vector<float>& X) const
{
    TY3Vector<float> b;
    // Weights of exactly 0 count as inside, so a voxel centre on an edge gets the full pattern
    // value from both triangles sharing it.
    if (bBarycentricCoordinates(aT[0], aT[1], aT[2], X, &b) && b.x >= 0 && b.y >= 0 && b.z >= 0)
    {
        const TY2Vector<float> uv = vecBlend(aUV, b);
        return TDensity(std::clamp(m_oMapping.iValue(uv.x, uv.y, h), 0, 0xFFFF));
    }
    // Just outside the slice: the value of the nearest point of the triangle, faded linearly
    // to 0 at one voxel diagonal.
    TY3Vector<float> Y;
    vecClosestPointOnTriangle(aT[0], aT[1], aT[2], X, &Y);
    const TY3Vector<float> d = X - Y;
    const float fDistanceSqr = fDot(d, d);
    if (fDistanceSqr >= m_fDiagonalSqr)
        return 0;
    // The fade is a 16-bit fixed-point factor, 65536 being 1.0. At half a voxel diagonal f is
    // 32768, so a pattern value of 40000 gives 40000 * 32768 >> 16 = 20000. The product needs 64
    // bits, since 65535 * 65536 is close to the limit of 32.
    const uint64_t f = uint64_t(
        std::floor(std::min(1.0f, std::max(0.0f, 1.0f - std::sqrt(fDistanceSqr / m_fDiagonalSqr))) * 65536.0f + 0.5f));
    if (f == 0 || !bBarycentricCoordinates(aT[0], aT[1], aT[2], Y, &b))
        return 0;
    const TY2Vector<float> uv = vecBlend(aUV, b);
    const uint64_t nProduct = uint64_t(std::clamp(m_oMapping.iValue(uv.x, uv.y, h), 0, 0xFFFF)) * f;
    return nProduct > 0xFFFF ? TDensity(std::min<uint64_t>(nProduct >> 16, 0xFFFF)) : 0;
}

bool CUVWPrismFill::bVoxelBox(const TY3Vector<float>* aPoints, int nPoints, TYIntegerBox<int>& oBox) const
{
    TY3Vector<float> vecMin = aPoints[0], vecMax = aPoints[0];
    for (int n = 1; n < nPoints; ++n)
    {
        vecMin = vecMin.vecComponentMin(aPoints[n]);
        vecMax = vecMax.vecComponentMax(aPoints[n]);
    }
    const TYIntegerBox<int> oWindow = m_oTarget.oDataWindow();
    for (int a = 0; a < 3; ++a)
    {
        // Voxel i has its centre at (i + 0.5) voxel lengths, hence the shift by half; the upper
        // bound is exclusive, hence the + 1. With a voxel length of 1, points from 2.2 to 4.7 give
        // floor(1.7) = 1 and ceil(4.2) + 1 = 6, so voxels 1 to 5.
        const float fMin = std::floor(vecMin[a] * m_fVoxelsPerUnit - 0.5f);
        const float fMax = std::ceil(vecMax[a] * m_fVoxelsPerUnit - 0.5f) + 1;
        // A corner that is infinite or not a number yields no box. The callers take that as
        // nothing to fill, not as a failure.
        if (!std::isfinite(fMin) || !std::isfinite(fMax))
            return false;
        oBox.vecMin[a] = int(std::max(fMin, float(oWindow.vecMin[a])));
        oBox.vecMax[a] = int(std::min(fMax, float(oWindow.vecMax[a])));
        if (oBox.vecMin[a] >= oBox.vecMax[a])
            return false;
    }
    return true;
}

namespace
{

// Half-spaces n.X <= c that hold the six corners of a prism, and so their convex hull, and
// everything within fMargin of it: the planes of the two end triangles and of the three
// sides, each pushed out to the farthest corner and then by the margin.
struct SHalfSpaces
{
    TY3Vector<float> an[5];
    float ac[5];
    int nCount = 0;

    SHalfSpaces(const TY3Vector<float> aBottom[3], const TY3Vector<float> aTop[3], float fMargin)
    {
        const TY3Vector<float> aCorners[6] = {aBottom[0], aBottom[1], aBottom[2], aTop[0], aTop[1], aTop[2]};
        TY3Vector<float> vecCentre(0, 0, 0);
        for (const TY3Vector<float>& p : aCorners)
            vecCentre = vecCentre + p * (1.0f / 6);
        // Any direction bounds the corners by their largest projection; pointing away from
        // the centre through the face it belongs to, it bounds them tightly.
        auto fnAdd = [&](TY3Vector<float> n, const TY3Vector<float>& vecOnFace)
        {
            const float fLength = std::sqrt(fDot(n, n));
            // A collapsed face gives no direction. Leaving its plane out only loosens the bound,
            // so no voxel is lost.
            if (!(fLength > 1e-12f))
                return;
            n = n * ((fDot(n, vecOnFace - vecCentre) < 0 ? -1.0f : 1.0f) / fLength);
            // The bound is taken over all six corners, not just those of the face, so it still
            // holds when the prism is twisted or a side is not flat.
            float c = -FLT_MAX;
            for (const TY3Vector<float>& p : aCorners)
                c = std::max(c, fDot(n, p));
            an[nCount] = n;
            ac[nCount++] = c + fMargin;
        };
        fnAdd(vecCross(aBottom[1] - aBottom[0], aBottom[2] - aBottom[0]), aBottom[0]);
        fnAdd(vecCross(aTop[1] - aTop[0], aTop[2] - aTop[0]), aTop[0]);
        for (int i = 0; i < 3; ++i)
        {
            const int j = (i + 1) % 3;
            // The sum of the rises at both ends of the edge stands for a side whose four corners
            // need not lie in one plane. Its length does not matter, as fnAdd normalizes.
            const TY3Vector<float> vecRise = (aTop[i] - aBottom[i]) + (aTop[j] - aBottom[j]);
            fnAdd(vecCross(aBottom[j] - aBottom[i], vecRise), aBottom[i]);
        }
    }

    // The x range [fMin, fMax] of the line (., y, z) inside all half-spaces; false when empty.
    bool bRange(float y, float z, float& fMin, float& fMax) const
    {
        // Each plane is solved for x, and dividing by a negative n.x turns the inequality round: n
        // = (-1, 0, 0) with c = -2 gives x >= 2. A plane parallel to the row keeps or rejects it
        // whole. fMin and fMax are only narrowed, so the caller must set them wide beforehand.
        for (int k = 0; k < nCount; ++k)
        {
            const float fRest = ac[k] - an[k].y * y - an[k].z * z;
            if (an[k].x > 0)
                fMax = std::min(fMax, fRest / an[k].x);
            else if (an[k].x < 0)
                fMin = std::max(fMin, fRest / an[k].x);
            else if (fRest < 0)
                return false;
        }
        return fMin <= fMax;
    }
};

} // namespace

// Returns false only when a row could not be written, and stops there with the earlier rows
// already in the target.
template <typename F>
bool CUVWPrismFill::bFillBox(const TYIntegerBox<int>& oBox, const TY3Vector<float> aBottom[3],
                             const TY3Vector<float> aTop[3], F&& fnValue)
{
    // The margin: a voxel diagonal, and a voxel more against rounding.
    const SHalfSpaces oHull(aBottom, aTop, std::sqrt(m_fDiagonalSqr) + m_fVoxelLength);
    m_atNew.resize(size_t(oBox.vecMax.x - oBox.vecMin.x));
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
        {
            const float fY = (float(y) + 0.5f) * m_fVoxelLength, fZ = (float(z) + 0.5f) * m_fVoxelLength;
            float fMin = -FLT_MAX, fMax = FLT_MAX;
            if (!oHull.bRange(fY, fZ, fMin, fMax))
                continue;
            // The limits at 1e9 matter when no plane bounds the row on that side: the range is
            // then still near FLT_MAX, which does not fit an int.
            const int x0 = std::max(oBox.vecMin.x, int(std::max(-1e9f, std::floor(fMin / m_fVoxelLength - 0.5f))));
            const int x1 = std::min(oBox.vecMax.x, int(std::min(1e9f, std::ceil(fMax / m_fVoxelLength - 0.5f))) + 1);
            if (x0 >= x1)
                continue;
            bool bAny = false;
            for (int x = x0; x < x1; ++x)
            {
                const TY3Vector<float> X((float(x) + 0.5f) * m_fVoxelLength, fY, fZ);
                TDensity& t = m_atNew[size_t(x - x0)];
                t = fnValue(X);
                bAny = bAny || t != 0;
            }
            // Rows without any density never reach the accessors.
            if (bAny && !bUniteRow({x0, y, z}, x1 - x0))
                return false;
        }
    return true;
}

// Keeps the larger of the old and new density per voxel, and writes back only if one grew. Only
// the first n entries of m_atNew belong to this row; the rest may be left from a longer one.
bool CUVWPrismFill::bUniteRow(const TY3IntVector<int>& vecStart, int n)
{
    // The writer holds a brick lock that the reader must not meet: give it back first.
    m_oWriter.Release();
    m_atOld.resize(size_t(n));
    m_oReader.GetRow(vecStart, n, m_atOld.data());
    bool bChanged = false;
    for (size_t i = 0; i < size_t(n); ++i)
        if (m_atNew[i] > m_atOld[i])
        {
            m_atOld[i] = m_atNew[i];
            bChanged = true;
        }
    return !bChanged || m_oWriter.bSetRow(vecStart, n, m_atOld.data());
}

bool CUVWPrismFill::bFillAlongNormals(const TY3Vector<float> aP[3], const TY3Vector<float> aN[3],
                                      const TY2Vector<float> aUV[3], float d0, float d1)
{
    TY3Vector<float> N = vecCross(aP[1] - aP[0], aP[2] - aP[0]);
    const float fLength = std::sqrt(fDot(N, N));
    if (!(fLength > 0))
        return true;
    N = N * (1.0f / fLength);
    // Corner i on the plane at distance d: P_i + n_i (N.(P_0 + d N - P_i)) / (N.n_i).
    TY3Vector<float> aStep[3];
    float afBase[3];
    for (int i = 0; i < 3; ++i)
    {
        // Dividing by N.n_i cancels both the length and the sign of the vertex normal, so the
        // winding of the triangle alone decides which side is positive. With N = (0, 0, 1) and n =
        // (0.6, 0, 0.8) the step is (0.75, 0, 1), and at d = 2 the corner has moved by (1.5, 0,
        // 2).
        const float fDn = fDot(N, aN[i]);
        if (std::fabs(fDn) < 1e-6f)
            return true;
        aStep[i] = aN[i] * (1.0f / fDn);
        afBase[i] = fDot(N, aP[0] - aP[i]);
    }
    auto fnSlice = [&](float d, TY3Vector<float> aT[3])
    {
        for (int i = 0; i < 3; ++i)
            aT[i] = aP[i] + aStep[i] * (afBase[i] + d);
    };
    TY3Vector<float> aCorners[6];
    fnSlice(d0, aCorners);
    fnSlice(d1, aCorners + 3);
    TYIntegerBox<int> oBox;
    if (!bVoxelBox(aCorners, 6, oBox))
        return true;
    return bFillBox(oBox, aCorners, aCorners + 3,
                    [&](const TY3Vector<float>& X) -> TDensity
                    {
                        // The slice at w is parallel to the face and passes through X, so the fade
                        // in tSample acts sideways only and the ends at d0 and d1 are cut sharply.
                        // If d0 exceeds d1, nothing is filled. The pattern receives w as a
                        // distance, so the mapping's z scale must suit that unit.
                        const float w = fDot(N, X - aP[0]);
                        if (!(d0 <= w && w <= d1))
                            return 0;
                        TY3Vector<float> aT[3];
                        fnSlice(w, aT);
                        return tSample(aT, aUV, w, X);
                    });
}

bool CUVWPrismFill::bFillBetween(const TY3Vector<float> aP[3], const TY3Vector<float> aS[3],
                                 const TY2Vector<float> aUV[3])
{
    TY3Vector<float> Np = vecCross(aP[1] - aP[0], aP[2] - aP[0]);
    TY3Vector<float> Ns = vecCross(aS[1] - aS[0], aS[2] - aS[0]);
    // Both normals point from the primary towards the secondary mesh.
    float fSign = 1;
    // One secondary corner behind the primary plane is enough to flip both normals. They stay
    // unnormalized because only the signs of their products are used.
    for (int i = 0; i < 3; ++i)
        if (fDot(aS[i] - aP[0], Np) < 0)
            fSign = -1;
    Np = Np * fSign;
    Ns = Ns * fSign;
    const TY3Vector<float> aD[3] = {aS[0] - aP[0], aS[1] - aP[1], aS[2] - aP[2]};
    TY3Vector<float> aCorners[6] = {aP[0], aP[1], aP[2], aS[0], aS[1], aS[2]};
    TYIntegerBox<int> oBox;
    if (!bVoxelBox(aCorners, 6, oBox))
        return true;
    return bFillBox(oBox, aP, aS,
                    [&](const TY3Vector<float>& X) -> TDensity
                    {
                        if (fDot(X - aP[0], Np) < 0 || fDot(X - aS[0], Ns) > 0)
                            return 0;
                        // The height of X: the blended triangle through it, by bisection.
                        float t = 0.5f, fStep = 0.25f;
                        TY3Vector<float> aT[3];
                        // Sixteen halvings keep t strictly between 0 and 1 and end with a step of
                        // 2^-17. For parallel triangles one unit apart and X at height 0.7, t runs
                        // 0.5, 0.75, 0.625, 0.6875 and so on. A slice without area counts as
                        // distance 0 and ends the search.
                        for (int k = 0; k < 16; ++k)
                        {
                            for (int i = 0; i < 3; ++i)
                                aT[i] = aP[i] + aD[i] * t;
                            const TY3Vector<float> n = vecCross(aT[1] - aT[0], aT[2] - aT[0]) * fSign;
                            const float fLength = std::sqrt(fDot(n, n));
                            const float fDistance = fLength > 0 ? fDot(X - aT[0], n) / fLength : 0.0f;
                            if (fDistance > 1e-6f)
                                t += fStep;
                            else if (fDistance < -1e-6f)
                                t -= fStep;
                            else
                                break;
                            fStep *= 0.5f;
                        }
                        // The last step may have moved t after aT was built, so the slice is
                        // rebuilt to match the height passed on.
                        for (int i = 0; i < 3; ++i)
                            aT[i] = aP[i] + aD[i] * t;
                        return tSample(aT, aUV, t, X);
                    });
}

} // namespace Kv
