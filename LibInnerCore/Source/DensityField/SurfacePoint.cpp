// Surface points: the nearest surface cell or the first crossing along a ray, refined on
// the local iso-surface, with the normals derived from it.

#include "DensityField/SurfacePoint.h"

#include "DensityField/TriangleGeometry.h"
#include "FieldRayWalk.h"
#include "SurfaceCellSearch.h"

#include <cmath>

namespace Kv
{

namespace
{

// Compared with a squared length, so corners closer than 0.001 units count as one vertex.
constexpr double dSameVertex = 1e-6;

// The trilinear density at voxel-index coordinates (voxel g centred at g), without locks.
double dTrilinearUnsafe(const CDensityField& oField, const TY3Vector<double>& p)
{
    // floor rather than a cast keeps the weights from going negative below zero: -0.25 gives base
    // voxel -1 and weight 0.75, where a cast would give voxel 0 and weight -0.25.
    const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
    const int x = int(fx), y = int(fy), z = int(fz);
    const double wx = p.x - fx, wy = p.y - fy, wz = p.z - fz;
    double d = 0;
    // Bit 0 of k picks the x neighbour, bit 1 the y and bit 2 the z: k = 5 reads (x+1, y, z+1)
    // with weight wx * (1 - wy) * wz.
    for (int k = 0; k < 8; ++k)
    {
        const double w = ((k & 1) ? wx : 1 - wx) * ((k & 2) ? wy : 1 - wy) * ((k & 4) ? wz : 1 - wz);
        // A corner of weight 0 is not read, so at an exact voxel position just that one voxel is
        // touched.
        if (w != 0)
            d += w * oField.tGetValueUnsafe({x + (k & 1), y + ((k >> 1) & 1), z + ((k >> 2) & 1)});
    }
    return d;
}

} // namespace

CDensityField::CSurfacePoint::CSurfacePoint(const CDensityField* poField, const TY3Vector<float>& vecPosition)
    : m_poField(poField), m_vecSearchOrigin(vecPosition)
{
    // Index coordinates put voxel g at g, while its centre lies at g + 0.5 voxel sizes, hence the
    // -0.5: with 2 voxels per unit, position 1.25 becomes index 2.0.
    const double dVpu = poField->oVoxelSize().m_fVoxelsPerUnit;
    for (int a = 0; a < 3; ++a)
        m_vecQuery[a] = double(vecPosition[a]) * dVpu - 0.5;
}

// Query and origin must name the same point, the voxel's centre: the cell search starts from the
// query, the triangle distances are taken from the origin. Voxel 3 at size 0.5 has its origin at
// 1.75.
CDensityField::CSurfacePoint::CSurfacePoint(const CDensityField* poField, const TY3IntVector<int>& vecVoxel)
    : m_poField(poField), m_vecQuery(vecVoxel.x, vecVoxel.y, vecVoxel.z)
{
    const float s = poField->oVoxelSize().m_fVoxelSize;
    m_vecSearchOrigin = TY3Vector<float>((float(vecVoxel.x) + 0.5f) * s, (float(vecVoxel.y) + 0.5f) * s,
                                         (float(vecVoxel.z) + 0.5f) * s);
}

// m_bOnRay sends the accessors to SearchAlongRay instead of the nearest-cell search; tLevel is the
// density whose crossing is looked for.
CDensityField::CSurfacePoint::CSurfacePoint(const CDensityField* poField, const TYRay<float>& oRay,
                                            TDensity tLevel)
    : m_poField(poField), m_vecSearchOrigin(oRay.vecOrigin), m_oRay(oRay.vecOrigin, oRay.vecDirection),
      m_tLevel(tLevel), m_bOnRay(true)
{
}

// The direction handed on is all of B - A, so a ray parameter above 1 lies past vecB; m_bBounded
// makes SearchAlongRay drop such a hit.
CDensityField::CSurfacePoint::CSurfacePoint(const CDensityField* poField, const TY3Vector<float>& vecA,
                                            const TY3Vector<float>& vecB)
    : m_poField(poField), m_vecSearchOrigin(vecA), m_oRay(vecA, vecB - vecA), m_bOnRay(true), m_bBounded(true)
{
}

void CDensityField::CSurfacePoint::SearchNearestCell()
{
    if (m_bNearestSearched)
        return;
    // Set before the search runs, so a search that finds nothing is not repeated by later calls.
    m_bNearestSearched = true;
    CNearestCellSearch oSearch(*m_poField, m_vecQuery);
    TY3IntVector<int> vecCell;
    if (!oSearch.bRun(&vecCell))
        return;
    const float s = m_poField->oVoxelSize().m_fVoxelSize;
    m_vecFoundVoxel = vecCell;
    // The box is three voxel sizes wide on every axis: cell 4 at size 1 gives 3.5 to 6.5.
    m_oApproximateLocation =
        TYAxisAlignedBox<float>(TY3Vector<float>((float(vecCell.x) - 0.5f) * s, (float(vecCell.y) - 0.5f) * s,
                                                 (float(vecCell.z) - 0.5f) * s),
                                TY3Vector<float>((float(vecCell.x) + 2.5f) * s, (float(vecCell.y) + 2.5f) * s,
                                                 (float(vecCell.z) + 2.5f) * s));
    m_bSurfaceCellFound = true;
}

// Refines the found cell to the closest point on the triangles around it. The triangle list stays
// in the object because the smooth and averaged normals read it again, with m_iNearestTriangle
// indexing into it.
bool CDensityField::CSurfacePoint::bMakePreciseLocation()
{
    if (m_bPreciseLocationFound)
        return true;
    if (!m_bLocalTrianglesMade)
    {
        SearchNearestCell();
        if (!m_bSurfaceCellFound)
            return false;
        // The list is flat, four vectors per triangle: three corners, then the normal. It is
        // fetched around the search cell, before m_vecFoundVoxel is overwritten below with the
        // voxel of the refined point.
        m_poField->GetLocalTriangles(m_vecFoundVoxel, 4, m_avecLocalTriangles, false);
        m_bLocalTrianglesMade = true;
    }
    float fBest = 0;
    for (size_t i = 0; i + 3 < m_avecLocalTriangles.size(); i += 4)
    {
        TY3Vector<float> vecClosest;
        vecClosestPointOnTriangle(m_avecLocalTriangles[i], m_avecLocalTriangles[i + 1],
                                  m_avecLocalTriangles[i + 2], m_vecSearchOrigin, &vecClosest);
        const float fDistance = (vecClosest - m_vecSearchOrigin).rLengthSqr();
        // A negative index means no triangle yet, so the first is taken whatever fBest holds; the
        // strict comparison keeps the earlier of two equally near ones.
        if (m_iNearestTriangle < 0 || fDistance < fBest)
        {
            fBest = fDistance;
            // Offset of the first corner in the flat list, not a triangle number: the third
            // triangle stores 8.
            m_iNearestTriangle = int(i);
            m_vecPreciseLocation = vecClosest;
        }
    }
    if (m_iNearestTriangle < 0)
        return false;
    m_vecLocalNormal = m_avecLocalTriangles[size_t(m_iNearestTriangle) + 3].vecNormalized();
    m_vecFoundVoxel = m_poField->oVoxelSize().vecUnitsToVoxels(m_vecPreciseLocation);
    m_bPreciseLocationFound = true;
    return true;
}

// Steps along the ray in index coordinates and compares neighbouring samples of four values each.
// The first interval whose interpolated densities lie on different sides of m_tLevel gives the
// hit, which is then refined; a miss returns with the found flags untouched.
void CDensityField::CSurfacePoint::SearchAlongRay()
{
    const CFieldRayWalk oWalk(*m_poField, m_oRay, m_poField->oBoundingBoxInUnits());
    if (!oWalk.bValid())
        return;
    const auto bAbove = [this](TDensity t) { return t > m_tLevel; };
    const auto bOneSide = [&](const TDensity at[4], bool bSide)
    {
        return bAbove(at[0]) == bSide && bAbove(at[1]) == bSide && bAbove(at[2]) == bSide &&
               bAbove(at[3]) == bSide;
    };

    TY3Vector<double> vecPrevious = oWalk.vecStart();
    if (oWalk.bStartsInside() && oWalk.bBeyondField(vecPrevious))
        return;
    TDensity atPrevious[4], atNext[4];
    oWalk.ReadSample(vecPrevious, atPrevious);
    bool bFound = false;
    TY3Vector<double> vecNext;
    for (int i = 0; i < oWalk.nStepLimit() && !bFound; ++i)
    {
        vecNext = vecPrevious + oWalk.vecStep();
        oWalk.ReadSample(vecNext, atNext);
        const bool bSide = bAbove(atPrevious[0]);
        // Interpolation is skipped while all eight values of the two samples lie on one side of
        // the level.
        if (!(bOneSide(atPrevious, bSide) && bOneSide(atNext, bSide)))
        {
            const TDensity tPrevious = oWalk.tInterpolate(vecPrevious, atPrevious);
            const TDensity tNext = oWalk.tInterpolate(vecNext, atNext);
            // Crossings count in both directions, into denser material or out of it.
            if ((m_tLevel < tPrevious) != (m_tLevel < tNext))
            {
                bFound = true;
                // Distance estimates in units of the two samples; the hit aims at the
                // half-density distance 0 whatever the level looked for.
                const double c = m_poField->oVoxelSize().m_fVoxelDiagonal;
                const double k = m_poField->oVoxelSize().m_dUnitsPerDensity;
                auto vecBetween =
                    [&](const TY3Vector<double>& a, const TY3Vector<double>& b, double tA, double tB)
                {
                    // Both calls pass two unequal densities, which the division by dA - dB relies
                    // on. dA = 0.5 and dB = -1.5 give f = 0.25, a quarter of the way from a to b;
                    // f of 1 or more stops at b.
                    const double dA = c - tA * k, dB = c - tB * k;
                    const double f = std::fabs(dA / (dA - dB));
                    return f >= 1 ? b : f > 0 ? a + (b - a) * f : a;
                };
                TY3Vector<double> vecHit = vecBetween(vecPrevious, vecNext, tPrevious, tNext);
                // The walk reads whole layers along its dominant axis, which places the
                // crossing up to a voxel off: the crossing is looked for again in trilinear
                // reads over the step and one step on either side.
                constexpr int nSub = 16;
                const TY3Vector<double> vecSub = oWalk.vecStep() * (1.0 / nSub);
                // Starting one step early, the 48 sub-steps cover three whole steps, up to one
                // step past vecNext.
                TY3Vector<double> vecA = vecPrevious - oWalk.vecStep();
                double tA = dTrilinearUnsafe(*m_poField, vecA);
                for (int n = 1; n <= 3 * nSub; ++n)
                {
                    const TY3Vector<double> vecB = vecA + vecSub;
                    const double tB = dTrilinearUnsafe(*m_poField, vecB);
                    if ((double(m_tLevel) < tA) != (double(m_tLevel) < tB))
                    {
                        // The first fine crossing replaces the coarse hit; if the loop meets none,
                        // the coarse hit stands.
                        vecHit = vecBetween(vecA, vecB, tA, tB);
                        break;
                    }
                    vecA = vecB;
                    tA = tB;
                }
                const float s = m_poField->oVoxelSize().m_fVoxelSize;
                // Undoes the half-voxel shift of index coordinates: index 2.0 at size 0.5 is 1.25
                // units.
                const TY3Vector<float> vecLocation(float((vecHit.x + 0.5) * s), float((vecHit.y + 0.5) * s),
                                                   float((vecHit.z + 0.5) * s));
                const TY3Vector<float> vecDir = m_oRay.vecDirection;
                // Dividing by the squared length expresses the hit as a multiple of the direction
                // vector, whatever its length.
                const float fT = (vecLocation - m_oRay.vecOrigin).rDot(vecDir) / vecDir.rLengthSqr();
                if (m_bBounded && fT > 1)
                    return;
                m_vecPreciseLocation = vecLocation;
                m_vecFoundVoxel = m_poField->oVoxelSize().vecUnitsToVoxels(vecLocation);
                m_fRayParameter = fT;
                m_bSurfaceCellFound = true;
                m_bPreciseLocationFound = true;
                return;
            }
        }
        vecPrevious = vecNext;
        // The sample is carried over, so each step reads one new sample.
        std::copy(atNext, atNext + 4, atPrevious);
        // Tested after the interval was examined, so a crossing in the step that leaves the field
        // is still found.
        if (oWalk.bBeyondField(vecPrevious))
            return;
    }
}

// A ray point has no box: the search is run for its side effects, and null comes back even when it
// hits.
const TYAxisAlignedBox<float>* CDensityField::CSurfacePoint::oApproximateLocation()
{
    if (m_bOnRay)
    {
        if (!m_bPreciseLocationFound)
            SearchAlongRay();
        return nullptr;
    }
    SearchNearestCell();
    return m_bSurfaceCellFound ? &m_oApproximateLocation : nullptr;
}

const TY3Vector<float>* CDensityField::CSurfacePoint::vecPreciseLocation()
{
    if (m_bOnRay)
    {
        if (!m_bPreciseLocationFound)
            SearchAlongRay();
        return m_bPreciseLocationFound ? &m_vecPreciseLocation : nullptr;
    }
    return bMakePreciseLocation() ? &m_vecPreciseLocation : nullptr;
}

// Null for a ray point even after a hit, because only bMakePreciseLocation picks a nearest
// triangle.
const TY3Vector<float>* CDensityField::CSurfacePoint::vecLocalNormal()
{
    if (!vecPreciseLocation() || m_iNearestTriangle < 0)
        return nullptr;
    return &m_vecLocalNormal;
}

const TY3Vector<float>* CDensityField::CSurfacePoint::vecGradientNormal()
{
    if (m_bGradientNormalReady)
        return &m_vecGradientNormal;
    if (!vecPreciseLocation())
        return nullptr;
    // Success alone is cached; a voxel that yields no normal is asked again on the next call.
    m_bGradientNormalReady = m_poField->bVoxelNormal(m_vecFoundVoxel, m_vecGradientNormal);
    return m_bGradientNormalReady ? &m_vecGradientNormal : nullptr;
}

const TY3Vector<float>* CDensityField::CSurfacePoint::vecSmoothNormal()
{
    if (m_bSmoothNormalReady)
        return &m_vecSmoothNormal;
    if (!vecPreciseLocation() || m_iNearestTriangle < 0)
        return nullptr;
    const size_t nNearest = size_t(m_iNearestTriangle);
    TY3Vector<float> avecCorner[3], avecVertexNormal[3];
    for (int k = 0; k < 3; ++k)
    {
        avecCorner[k] = m_avecLocalTriangles[nNearest + size_t(k)];
        // Starts from the nearest triangle's own normal, which is why that triangle is skipped
        // below.
        avecVertexNormal[k] = m_vecLocalNormal;
        for (size_t i = 0; i + 3 < m_avecLocalTriangles.size(); i += 4)
        {
            if (i == nNearest)
                continue;
            // The break counts a neighbour once per corner, even if two of its corners fall within
            // the tolerance.
            for (int v = 0; v < 3; ++v)
                if ((m_avecLocalTriangles[i + size_t(v)] - avecCorner[k]).rLengthSqr() < dSameVertex)
                {
                    avecVertexNormal[k] += m_avecLocalTriangles[i + 3];
                    break;
                }
        }
        avecVertexNormal[k].rNormalize();
    }
    TY3Vector<float> vecWeights;
    // Fails when the nearest triangle is degenerate and its corners cannot weight the point; the
    // caller then gets null.
    if (!bBarycentricCoordinates(avecCorner[0], avecCorner[1], avecCorner[2], m_vecPreciseLocation,
                                 &vecWeights))
        return nullptr;
    // At a corner the weights are 1, 0, 0 and that corner's normal comes out; at the centroid all
    // three count a third.
    m_vecSmoothNormal = (avecVertexNormal[0] * vecWeights.x + avecVertexNormal[1] * vecWeights.y +
                         avecVertexNormal[2] * vecWeights.z)
                            .vecNormalized();
    m_bSmoothNormalReady = true;
    return &m_vecSmoothNormal;
}

const TY3Vector<float>* CDensityField::CSurfacePoint::vecNormalizedGradient()
{
    if (m_bAveragedNormalReady)
        return &m_vecAveragedNormal;
    if (!vecPreciseLocation())
        return nullptr;
    if (!m_bLocalTrianglesMade)
    {
        m_poField->GetLocalTriangles(m_vecFoundVoxel, 4, m_avecLocalTriangles, false);
        m_bLocalTrianglesMade = true;
    }
    TY3Vector<float> vecSum;
    int nFacing = 0;
    for (size_t i = 0; i + 3 < m_avecLocalTriangles.size(); i += 4)
    {
        const TY3Vector<float>& vecNormal = m_avecLocalTriangles[i + 3];
        // Triangles turned away from the local normal, such as the far side of a thin wall, would
        // cancel the sum and are left out.
        if (vecNormal.rDot(m_vecLocalNormal) > 0)
        {
            vecSum += vecNormal.vecNormalized();
            ++nFacing;
        }
    }
    // The mean is not rescaled: two unit normals 60 degrees apart give a vector of length 0.866.
    m_vecAveragedNormal = nFacing >= 2 ? vecSum / float(nFacing) : m_vecLocalNormal;
    m_bAveragedNormalReady = true;
    return &m_vecAveragedNormal;
}

} // namespace Kv
