// The half-density surface of a small block of voxels as triangles (marching cubes).

#include "DensityField/DensityField.h"
#include "DensityField/MarchingCubesTables.h"

#include <cmath>

namespace Kv
{

namespace
{

// Position (16.16 of the edge, out of 65535) of the surface on an edge from a corner of
// value a to one of value b. The surface lies at 32767; a saturated corner counts as a full
// density range beyond it.
int64_t nEdgeCrossing(int64_t a, int64_t b)
{
    // For b = 0 this gives 32768, the middle of the edge; for b = 32767 it gives 65535, the far
    // end.
    if (a == 65535)
        return b + 32768;
    if (b == 65535)
        return 32767 - a;
    if (a == 0)
        return 98303 - b;
    if (b == 0)
        return a - 32768;
    // Guards the division below; an edge that crosses half density has different end values.
    if (a == b)
        return 32767;
    // Linear interpolation, with half the divisor added to round to nearest: a = 30000, b = 40000
    // gives 18134, about 0.277 of the way to b.
    return ((32767 - a) * 65536 + ((b - a) >> 1)) / (b - a);
}

} // namespace

// Samples the block once, then walks its (nSize - 1)^3 cells, each with eight neighbouring voxels
// as corners. The result holds four entries per triangle: three vertices, then the normal. It is
// cleared first, so an unsupported size leaves it empty.
void CDensityField::GetLocalTriangles(const TY3IntVector<int>& vecPos, int nSize,
                                      std::vector<TY3Vector<float>>& avecTriangles, bool bSkipSaturated) const
{
    avecTriangles.clear();
    if (nSize < 2 || nSize > nMaxLocalBlock)
        return;
    // Size 5 runs from vecPos - 2 to vecPos + 2 and size 3 from -1 to +1, both centred; size 4
    // covers -1 to +2.
    const int nMargin = nSize == 5 ? 2 : 1;
    const TY3IntVector<int> vecFirst(vecPos.x - nMargin, vecPos.y - nMargin, vecPos.z - nMargin);
    TDensity atBlock[nMaxLocalBlock * nMaxLocalBlock * nMaxLocalBlock];
    const auto nIndex = [nSize](int x, int y, int z) { return x + nSize * (y + nSize * z); };
    for (int z = 0; z < nSize; ++z)
        for (int y = 0; y < nSize; ++y)
            for (int x = 0; x < nSize; ++x)
                atBlock[nIndex(x, y, z)] = tGetValue({vecFirst.x + x, vecFirst.y + y, vecFirst.z + z});
    avecTriangles.reserve(size_t(20 * nSize * nSize));

    const float fVoxel = m_oVoxelSize.m_fVoxelSize;
    for (int z = 0; z + 1 < nSize; ++z)
        for (int y = 0; y + 1 < nSize; ++y)
            for (int x = 0; x + 1 < nSize; ++x)
            {
                TDensity atCorner[8];
                unsigned int nCase = 0;
                bool bSaturated = false;
                for (int k = 0; k < 8; ++k)
                {
                    atCorner[k] = atBlock[nIndex(x + anCubeCornerOffsets[k][0], y + anCubeCornerOffsets[k][1],
                                                 z + anCubeCornerOffsets[k][2])];
                    // Bit k stands for corner k, so the case number indexes both the edge mask
                    // table and the triangle table.
                    if (atCorner[k] >= tHalfDensity)
                        nCase |= 1u << k;
                    bSaturated |= atCorner[k] == 0 || atCorner[k] == 65535;
                }
                const unsigned int nEdges = anCubeEdgeMasks[nCase];
                // With bSkipSaturated one corner at 0 or 65535 drops the whole cell, leaving only
                // vertices that come from true interpolation.
                if (nEdges == 0 || (bSkipSaturated && bSaturated))
                    continue;
                const auto vecCorner = [&](int k)
                {
                    // Values sit at voxel centres, hence the half: index 3 at voxel size 2 lies at
                    // 7.
                    return TY3Vector<float>(
                        (float(vecFirst.x + x + anCubeCornerOffsets[k][0]) + 0.5f) * fVoxel,
                        (float(vecFirst.y + y + anCubeCornerOffsets[k][1]) + 0.5f) * fVoxel,
                        (float(vecFirst.z + z + anCubeCornerOffsets[k][2]) + 0.5f) * fVoxel);
                };
                TY3Vector<float> avecVertex[12];
                for (int e = 0; e < 12; ++e)
                    if (nEdges & (1u << e))
                    {
                        // Only edges flagged in the mask get a vertex; the triangle list of the
                        // same case must refer to no others.
                        const int a = anCubeEdgeCorners[e][0], b = anCubeEdgeCorners[e][1];
                        const float t = float(nEdgeCrossing(atCorner[a], atCorner[b])) / 65535.0f;
                        const TY3Vector<float> vecA = vecCorner(a);
                        avecVertex[e] = vecA + (vecCorner(b) - vecA) * t;
                    }
                const int8_t* aiEdges = aiCubeTriangleEdges[nCase];
                // Edge numbers come in threes, and a negative entry ends the list.
                for (int i = 0; aiEdges[i] >= 0; i += 3)
                {
                    const TY3Vector<float>& v0 = avecVertex[aiEdges[i]];
                    const TY3Vector<float>& v1 = avecVertex[aiEdges[i + 1]];
                    const TY3Vector<float>& v2 = avecVertex[aiEdges[i + 2]];
                    const TY3Vector<double> vecBase(v0);
                    // Computed in double from the float vertices; the length is twice the
                    // triangle's area, and the order v2, v1 fixes which side it points to.
                    const TY3Vector<double> vecNormal =
                        (TY3Vector<double>(v2) - vecBase).vecCross(TY3Vector<double>(v1) - vecBase);
                    // Vertices that coincide or line up give a near-zero normal, so such slivers
                    // are left out.
                    if (std::fabs(vecNormal.x) <= 1e-6 && std::fabs(vecNormal.y) <= 1e-6 &&
                        std::fabs(vecNormal.z) <= 1e-6)
                        continue;
                    avecTriangles.push_back(v0);
                    avecTriangles.push_back(v1);
                    avecTriangles.push_back(v2);
                    // Stored without normalising; readers must step through the list by four.
                    avecTriangles.push_back(TY3Vector<float>(vecNormal));
                }
            }
}

} // namespace Kv
