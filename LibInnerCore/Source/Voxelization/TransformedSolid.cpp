/*
 * Builds the voxel-space copy of a mesh that the layer loop and its tasks read, and cuts single
 * triangles at a height. Positions are transformed first, because the normals are taken from them;
 * the optional lift then moves vertices, so the box and the z ranges come last and see the final
 * positions. Dead triangles are dropped, so a triangle index here counts live triangles and can
 * differ from the mesh's own.
 */
#include "Voxelization/TransformedSolid.h"

#include "Mesh/Solid.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Kv
{

namespace
{

// The unit normal of the corners in stored order; lengths of exactly 0 or 1 stay as they are.
TY3Vector<float> vecUnitNormal(const TY3Vector<float>& p0, const TY3Vector<float>& p1,
                               const TY3Vector<float>& p2)
{
    const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
    const double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y, bz = double(p2.z) - p0.z;
    double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double dLength = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A triangle without area keeps a zero normal instead of dividing by 0.
    if (dLength != 0 && dLength != 1)
        nx /= dLength, ny /= dLength, nz /= dLength;
    return {float(nx), float(ny), float(nz)};
}

// Raises each vertex by fLift times the steepest downward tilt among its triangles: one shared by
// a floor (normal z -1) and a slope (-0.5) rises by the full fLift. The maxima are gathered before
// anything moves, so a shared vertex moves once. Vertices below z = 1 stay put.
void Lift(CTransformedSolid& o, float fLift)
{
    std::vector<float> afDown(o.avecVertices.size(), 0.0f);
    for (uint32_t t = 0; t < o.nTriangles(); ++t)
    {
        const float fDown = -o.avecNormals[t].z;
        if (fDown > 0)
            for (int i = 0; i < 3; ++i)
            {
                float& f = afDown[o.anIndices[3 * size_t(t) + size_t(i)]];
                f = std::max(f, fDown);
            }
    }
    std::vector<bool> abMoved(o.avecVertices.size(), false);
    for (size_t v = 0; v < o.avecVertices.size(); ++v)
        if (afDown[v] > 0 && o.avecVertices[v].z >= 1)
        {
            o.avecVertices[v].z += afDown[v] * fLift;
            abMoved[v] = true;
        }
    double dSum = 0;
    for (uint32_t t = 0; t < o.nTriangles(); ++t)
    {
        const TY3Vector<float>&p0 = o.vecCorner(t, 0), &p1 = o.vecCorner(t, 1), &p2 = o.vecCorner(t, 2);
        const uint32_t* an = &o.anIndices[3 * size_t(t)];
        if (abMoved[an[0]] || abMoved[an[1]] || abMoved[an[2]])
        {
            TY3Vector<float> n = (p1 - p0).vecCross(p2 - p0);
            const float fLength = std::sqrt(n.rDot(n));
            if (fLength != 0 && fLength != 1)
                n /= fLength;
            o.avecNormals[t] = n;
        }
        // Volume from the x part of the surface integral. For a unit cube at the origin only the
        // two triangles at x = 1 count, each 3 * 1, giving 6 / 6 = 1.
        const double dNx =
            (double(p1.y) - p0.y) * (double(p2.z) - p0.z) - (double(p1.z) - p0.z) * (double(p2.y) - p0.y);
        dSum += (double(p0.x) + p1.x + p2.x) * dNx;
    }
    o.dVolume = dSum / 6.0;
}

} // namespace

// On failure o is left empty. Without a lift dVolume is not computed here, and the driver's volume
// check falls back to the mesh's own volume when it reads 0.
bool bBuildTransformedSolid(CTransformedSolid& o, const CMeshView& oMesh, bool bReversed,
                            const TY44Matrix<float>& mat, float fLift)
{
    o = CTransformedSolid();
    if (!oMesh.bIndicesInRange())
        return false;
    const uint32_t nVertices = oMesh.nVertexCount(), nTriangles = oMesh.nLiveTriangleCount();
    try
    {
        o.avecVertices.reserve(nVertices);
        o.anIndices.reserve(3 * size_t(nTriangles));
        o.aZRanges.reserve(nTriangles);
        o.avecNormals.reserve(nTriangles);
    }
    catch (const std::bad_alloc&)
    {
        o = CTransformedSolid();
        return false;
    }
    for (uint32_t v = 0; v < nVertices; ++v)
        o.avecVertices.push_back(mat * oMesh.vecPosition(v));
    for (uint32_t t = 0; t < oMesh.nTriangleCount(); ++t)
    {
        if (!oMesh.bLive(t))
            continue;
        const uint32_t* pn = oMesh.pnCorners(t);
        uint32_t an[3] = {pn[0], pn[1], pn[2]};
        // Swapping two corners flips the winding, and with it the normal computed below.
        if (bReversed)
            std::swap(an[1], an[2]);
        o.anIndices.insert(o.anIndices.end(), an, an + 3);
        o.avecNormals.push_back(
            vecUnitNormal(o.avecVertices[an[0]], o.avecVertices[an[1]], o.avecVertices[an[2]]));
    }
    if (fLift > 0)
        Lift(o, fLift);
    // Vertices that no live triangle uses count too, so the box can exceed the surface.
    for (const TY3Vector<float>& vec : o.avecVertices)
        o.oBox.IncludePoint(vec);
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        const float z0 = o.vecCorner(t, 0).z, z1 = o.vecCorner(t, 1).z, z2 = o.vecCorner(t, 2).z;
        o.aZRanges.push_back({t, std::min({z0, z1, z2}), std::max({z0, z1, z2})});
    }
    // The layer loop adds triangles with one forward cursor that stops at the first range starting
    // too high, which works only in ascending fMin order.
    std::sort(o.aZRanges.begin(), o.aZRanges.end(),
              [](const CTransformedSolid::SZRange& a, const CTransformedSolid::SZRange& b)
              { return a.fMin < b.fMin; });
    return true;
}

bool bBuildTransformedSolid(CTransformedSolid& o, std::shared_ptr<CSolid> poSolid,
                            const TY44Matrix<float>& mat, float fLift)
{
    if (!poSolid)
    {
        o = CTransformedSolid();
        return false;
    }
    return bBuildTransformedSolid(o, poSolid->oView(), poSolid->dVolume < 0, mat, fLift);
}

bool bCutTriangleAtHeight(const TY3Vector<float>* p, float fZ, float afSegment[4])
{
    // A corner exactly at fZ counts as below, so a triangle that touches the height from below, or
    // lies flat in it, gives no segment.
    const bool b0 = fZ < p[0].z, b1 = fZ < p[1].z, b2 = fZ < p[2].z;
    int iAlone;
    if (b0 != b1 && b0 != b2)
        iAlone = 0;
    else if (b1 != b0 && b1 != b2)
        iAlone = 1;
    else if (b2 != b0 && b2 != b1)
        iAlone = 2;
    else
        return false;
    static const int s_aiA[3] = {1, 0, 1}, s_aiB[3] = {2, 2, 0};
    const TY3Vector<float>& l = p[iAlone];
    const TY3Vector<float>& a = p[s_aiA[iAlone]];
    const TY3Vector<float>& b = p[s_aiB[iAlone]];
    // The lone corner is on the other side from a and b, so neither divisor is 0. Corner heights
    // 0, 2 and 4 cut at 1 give ta = 0.5 and tb = 0.25.
    const float ta = (fZ - l.z) / (a.z - l.z), tb = (fZ - l.z) / (b.z - l.z);
    afSegment[0] = l.x + (a.x - l.x) * ta;
    afSegment[1] = l.y + (a.y - l.y) * ta;
    afSegment[2] = l.x + (b.x - l.x) * tb;
    afSegment[3] = l.y + (b.y - l.y) * tb;
    return true;
}

} // namespace Kv
