/*
 * Derives normals, areas, volume, bounds and transformed copies from a triangle mesh held in flat
 * arrays: three floats per vertex, three vertex indices per triangle. Per-triangle results are
 * cached in aTriangleInfos behind validity flags, so vertex normals and footprint points pull in
 * triangle normals on demand and repeated calls cost little. aTriangleInfos must be sized before
 * any of this has an effect, which EnforceManifoldness does; loops over triangles stop at the
 * shorter of the index and info arrays. Reversing a triangle edits its cached data in place
 * instead of discarding it.
 */
#include "Mesh/Solid.h"
#include "Mesh/NormalTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Kv
{

namespace
{

TY3Vector<double> vecCorner(const std::vector<float>& aVertices, uint32_t nVertex)
{
    // The index is widened before multiplying, since 3 * nVertex would wrap in 32 bits for very
    // large meshes. There is no range check, so nVertex must be a valid vertex.
    const float* p = &aVertices[3 * size_t(nVertex)];
    return {double(p[0]), double(p[1]), double(p[2])};
}

// (p1 - p0) x (p2 - p0) in double, rounded to float: areas and mass properties share it so
// that both see the same figure.
TY3Vector<float> vecTriangleCross(const std::vector<float>& aVertices, const uint32_t* pnCorners)
{
    const TY3Vector<double> p0 = vecCorner(aVertices, pnCorners[0]);
    return TY3Vector<float>(
        (vecCorner(aVertices, pnCorners[1]) - p0).vecCross(vecCorner(aVertices, pnCorners[2]) - p0));
}

} // namespace

CSolid::CSolid(uint32_t nVertexCapacity, uint32_t nTriangleCapacity)
{
    // Only room is set aside; both arrays stay empty, so the vertex and triangle counts still come
    // from what is appended later.
    aVertices.reserve(3 * size_t(nVertexCapacity));
    aTriangles.reserve(3 * size_t(nTriangleCapacity));
}

void CSolid::UpdateTriangleNormal(uint32_t nTriangle)
{
    STriangleInfo& oInfo = aTriangleInfos[nTriangle];
    if (oInfo.nFlags & STriangleInfo::nNormalValid)
        return;
    const uint32_t* pn = &aTriangles[3 * size_t(nTriangle)];
    const TY3Vector<double> p0 = vecCorner(aVertices, pn[0]);
    // Kept in double until after normalising, so that the tiny cross product of a sliver triangle
    // is not rounded to float before its direction is taken.
    TY3Vector<double> vec = (vecCorner(aVertices, pn[1]) - p0).vecCross(vecCorner(aVertices, pn[2]) - p0);
    vec.rNormalize();
    oInfo.vecNormal = TY3Vector<float>(vec);
    oInfo.nFlags |= STriangleInfo::nNormalValid;
}

void CSolid::UpdateTriangleArea(uint32_t nTriangle)
{
    STriangleInfo& oInfo = aTriangleInfos[nTriangle];
    if (oInfo.nFlags & STriangleInfo::nAreaValid)
        return;
    // The cross product's length is twice the area: legs of 3 and 4 at a right angle give 12,
    // hence an area of 6.
    oInfo.fArea = 0.5f * vecTriangleCross(aVertices, &aTriangles[3 * size_t(nTriangle)]).rLength();
    oInfo.nFlags |= STriangleInfo::nAreaValid;
}

void CSolid::CalculateNormals()
{
    if (aTriangleInfos.empty() || (aTriangleInfos[0].nFlags & STriangleInfo::nNormalValid))
        return;
    const uint32_t nCount = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleInfos.size()));
    for (uint32_t t = 0; t < nCount; ++t)
        UpdateTriangleNormal(t);
}

void CSolid::CalculateVertexNormals()
{
    // A non-empty array is itself the mark that the work is done; there is no separate flag.
    if (!aVertexNormals.empty())
        return;
    CalculateNormals();
    if (aTriangleInfos.empty())
        return;
    aVertexNormals.assign(nVertexCount(), TY3Vector<float>());
    const uint32_t nCount = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleInfos.size()));
    for (uint32_t t = 0; t < nCount; ++t)
    {
        // Unit normals are summed, so each triangle weighs the same at a vertex whatever its area
        // or corner angle.
        for (int j = 0; j < 3; ++j)
            aVertexNormals[aTriangles[3 * size_t(t) + j]] += aTriangleInfos[t].vecNormal;
    }
    for (TY3Vector<float>& vec : aVertexNormals)
    {
        // A vertex that no triangle uses, or whose normals cancel exactly, keeps a zero normal
        // because it has no direction to scale.
        if (!vec.bIsZero())
            vec.rNormalize();
    }
}

void CSolid::CalculateMassProperties()
{
    if (aTriangleInfos.empty() || aVertices.empty() || aTriangles.empty())
        return;
    double dS0 = 0, dSx = 0, dSy = 0, dSz = 0;
    const uint32_t nCount = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleInfos.size()));
    for (uint32_t t = 0; t < nCount; ++t)
    {
        const uint32_t* pn = &aTriangles[3 * size_t(t)];
        // Left unnormalised on purpose: its direction and its length, twice the area, both enter
        // the sums below.
        const TY3Vector<float> d = vecTriangleCross(aVertices, pn);
        STriangleInfo& oInfo = aTriangleInfos[t];
        if (!(oInfo.nFlags & STriangleInfo::nAreaValid))
        {
            oInfo.fArea = 0.5f * d.rLength();
            oInfo.nFlags |= STriangleInfo::nAreaValid;
        }
        dSurfaceArea += oInfo.fArea;

        // Divergence theorem over the triangle: f sums the corners, g their second moments.
        const TY3Vector<double> p0 = vecCorner(aVertices, pn[0]);
        const TY3Vector<double> p1 = vecCorner(aVertices, pn[1]);
        const TY3Vector<double> p2 = vecCorner(aVertices, pn[2]);
        double af[3], ag[3];
        for (int k = 0; k < 3; ++k)
        {
            af[k] = p0[k] + p1[k] + p2[k];
            // For corner values 0, 1 and 2, af is 3 and ag is 0 + 1 * 1 + 2 * 3 = 7, the sum of
            // all squares and pairwise products.
            ag[k] = p0[k] * p0[k] + p1[k] * (p0[k] + p1[k]) + p2[k] * af[k];
        }
        dS0 += double(d.x) * af[0];
        dSx += double(d.x) * ag[0];
        dSy += double(d.y) * ag[1];
        dSz += double(d.z) * ag[2];
    }
    // The sums are signed by winding. For the tetrahedron of the origin and the three unit points,
    // only the slanted face contributes: dS0 is 1, the volume 1/6, and each centre coordinate 1 /
    // 24 / (1/6) = 0.25.
    dVolume = dS0 / 6.0;
    vecCenterOfMass = TY3Vector<float>(TY3Vector<double>(dSx, dSy, dSz) / 24.0 / dVolume);
}

void CSolid::ReverseTriangle(uint32_t nTriangle)
{
    const size_t i = 3 * size_t(nTriangle);
    std::swap(aTriangles[i], aTriangles[i + 1]);
    if (!aTriangleUVs.empty())
    {
        // UVs are stored per triangle corner, six floats a triangle, so they must move with the
        // corners they belong to.
        std::swap(aTriangleUVs[2 * i], aTriangleUVs[2 * i + 2]);
        std::swap(aTriangleUVs[2 * i + 1], aTriangleUVs[2 * i + 3]);
    }
    STriangleInfo& oInfo = aTriangleInfos[nTriangle];
    // Swapping two corners negates the cross product, so the cached normal is turned rather than
    // recomputed. The area does not change and stays valid.
    if (oInfo.nFlags & STriangleInfo::nNormalValid)
        oInfo.vecNormal = -oInfo.vecNormal;
    // With corners 0 and 1 swapped, the edge 1-2 becomes the edge 2-0 and the other way
    // round; the edge bits follow their edges.
    const uint32_t nSwapped = STriangleInfo::nBoundaryEdge12 | STriangleInfo::nBoundaryEdge20 |
                              STriangleInfo::nPolygonEdge12 | STriangleInfo::nPolygonEdge20;
    const uint32_t nBits = oInfo.nFlags & nSwapped;
    // Relies on each 20 bit lying directly above its 12 bit: a triangle with only nBoundaryEdge12
    // set ends with only nBoundaryEdge20 set. Edge 0-1 keeps its place, so its bits are left
    // alone.
    const uint32_t nMoved =
        ((nBits & (STriangleInfo::nBoundaryEdge12 | STriangleInfo::nPolygonEdge12)) << 1) |
        ((nBits & (STriangleInfo::nBoundaryEdge20 | STriangleInfo::nPolygonEdge20)) >> 1);
    oInfo.nFlags = (oInfo.nFlags & ~nSwapped) | nMoved;
}

void CSolid::FlipOrientation()
{
    const uint32_t nCount = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleInfos.size()));
    for (uint32_t t = 0; t < nCount; ++t)
        ReverseTriangle(t);
    dVolume = -dVolume;
}

const TYAxisAlignedBox<float>& CSolid::oBBox()
{
    // A maximum below the minimum on any axis means the box was not filled yet. Once filled it is
    // returned as it is, without looking at the vertices again.
    const bool bEmpty = oBoundingBox.vecMax.x < oBoundingBox.vecMin.x ||
                        oBoundingBox.vecMin.y > oBoundingBox.vecMax.y ||
                        oBoundingBox.vecMin.z > oBoundingBox.vecMax.z;
    if (bEmpty)
    {
        for (uint32_t v = 0, n = nVertexCount(); v < n; ++v)
            oBoundingBox.IncludePoint(vecVertex(v));
    }
    return oBoundingBox;
}

TYAxisAlignedBox<float> CSolid::oTransformedBBox(const TY44Matrix<float>& mat)
{
    if (mat.bIsIdentity())
        return oBBox();
    TYAxisAlignedBox<float> oBox;
    // Each vertex is transformed, not the eight corners of the cached box, so the result stays
    // tight under rotation.
    for (uint32_t v = 0, n = nVertexCount(); v < n; ++v)
        oBox.IncludePoint(mat * vecVertex(v));
    return oBox;
}

std::shared_ptr<CSolid> CSolid::poTransformed(const TY44Matrix<float>& mat) const
{
    auto poSolid = std::make_shared<CSolid>(0, 0);
    CSolid& o = *poSolid;
    o.aBoundaryEdges = aBoundaryEdges;
    o.aFixedEdges = aFixedEdges;
    o.aUnfixedEdges = aUnfixedEdges;
    o.aUnfixedVertices = aUnfixedVertices;
    o.bWatertight = bWatertight;
    o.bFuzzyVoxelization = bFuzzyVoxelization;
    o.aTriangles = aTriangles;
    o.aTriangleInfos = aTriangleInfos;
    o.aTriangleUVs = aTriangleUVs;
    o.aVertexColors = aVertexColors;
    o.aTriangleColors = aTriangleColors;
    o.aTriangleColorIndices = aTriangleColorIndices;
    if (mat.bIsIdentity())
    {
        o.aVertices = aVertices;
        o.aVertexNormals = aVertexNormals;
        return poSolid;
    }

    const TY44Matrix<float> matNormal = matNormalTransform(mat);
    // A translation leaves normals as they are; the copy then recomputes them on demand.
    const bool bTurnsNormals = !matNormal.bIsIdentity();
    o.aVertices.reserve(aVertices.size());
    for (uint32_t v = 0, n = nVertexCount(); v < n; ++v)
    {
        const TY3Vector<float> vec = mat * vecVertex(v);
        o.aVertices.insert(o.aVertices.end(), {vec.x, vec.y, vec.z});
    }
    // When skipped, the copy's vertex normals stay empty, which is what CalculateVertexNormals
    // looks for, while the triangle normals copied above still hold.
    if (bTurnsNormals)
    {
        o.aVertexNormals.reserve(aVertexNormals.size());
        for (const TY3Vector<float>& vec : aVertexNormals)
            o.aVertexNormals.push_back(matNormal * vec);
        for (STriangleInfo& oInfo : o.aTriangleInfos)
        {
            // Normals not computed yet are left for UpdateTriangleNormal, which will work from the
            // transformed vertices.
            if (oInfo.nFlags & STriangleInfo::nNormalValid)
                oInfo.vecNormal = matNormal * oInfo.vecNormal;
        }
    }
    return poSolid;
}

void CSolid::CollectFootprintPoints(std::vector<TY3Vector<float>>& avecPoints, const TY44Matrix<float>& mat)
{
    // Per vertex: bit 0 an adjacent triangle faces up, bit 1 one faces down. A vertical
    // triangle counts as both, a non-finite one as neither.
    std::vector<uint8_t> anFacing(nVertexCount(), 0);
    const TY44Matrix<float> matNormal = matNormalTransform(mat);
    const uint32_t nCount = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleInfos.size()));
    for (uint32_t t = 0; t < nCount; ++t)
    {
        UpdateTriangleNormal(t);
        const float fZ = (matNormal * aTriangleInfos[t].vecNormal).z;
        // A zero fZ passes both tests and gives 3; a NaN fails both and gives 0.
        const uint8_t nFacing = uint8_t((fZ >= 0 ? 1 : 0) | (fZ <= 0 ? 2 : 0));
        for (int j = 0; j < 3; ++j)
            anFacing[aTriangles[3 * size_t(t) + j]] |= nFacing;
    }
    for (uint32_t v = 0, n = nVertexCount(); v < n; ++v)
    {
        // Keeps the vertices where upward and downward triangles meet, the outline seen along z.
        // Vertices without triangles hold 0 and drop out. Points are appended, so earlier contents
        // of avecPoints survive.
        if (anFacing[v] == 3)
            avecPoints.push_back(mat * vecVertex(v));
    }
}

int64_t CSolid::lnApproxRAMUsage() const
{
    // Capacities are counted rather than sizes, so room reserved but not used is included.
    return 4 * int64_t(aVertices.capacity() + aTriangles.capacity() + aUnfixedVertices.capacity()) +
           8 * int64_t(aBoundaryEdges.capacity() + aFixedEdges.capacity() + aUnfixedEdges.capacity()) +
           40 * int64_t(aTriangleInfos.capacity() + 9);
}

} // namespace Kv
