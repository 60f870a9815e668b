#pragma once

// A solid brought into the voxel coordinates of a field, with what the layer tasks of the
// mesh voxelization read: vertices, triangle indices (inside-out solids reversed), unit
// normals and the triangles' z ranges sorted by their lower end. Built once per solid, then
// only read, by any number of tasks at once.

#include "Math/AxisAlignedBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"
#include "Mesh/MeshView.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Kv
{

class CSolid;

class CTransformedSolid
{
public:
    struct SZRange
    {
        uint32_t nTriangle;
        float fMin;
        float fMax;
    };

    std::vector<TY3Vector<float>> avecVertices;
    std::vector<uint32_t> anIndices;
    std::vector<SZRange> aZRanges;
    std::vector<TY3Vector<float>> avecNormals;
    TYAxisAlignedBox<float> oBox;
    // Signed volume of the lifted mesh in cubic voxels; 0 unless a lift was applied.
    double dVolume = 0;

    uint32_t nTriangles() const { return uint32_t(anIndices.size() / 3); }
    const TY3Vector<float>& vecCorner(uint32_t nTriangle, int i) const
    {
        return avecVertices[anIndices[3 * size_t(nTriangle) + size_t(i)]];
    }
};

// Transforms the mesh's positions by mat (object to voxel coordinates; the view's own
// placement is not applied here), reverses every live triangle when bReversed (an inside-out
// mesh) and lifts down-facing surfaces by fLift voxels (0: none). False when the arrays
// cannot be had or a triangle names a vertex the view does not have.
bool bBuildTransformedSolid(CTransformedSolid& oSolid, const CMeshView& oMesh, bool bReversed,
                            const TY44Matrix<float>& mat, float fLift);
// A solid, reversed when its signed volume is negative.
bool bBuildTransformedSolid(CTransformedSolid& oSolid, std::shared_ptr<CSolid> poSolid,
                            const TY44Matrix<float>& mat, float fLift);

// The segment (x0, y0, x1, y1) that the plane z = fZ cuts from the triangle: a corner is
// above when fZ < its z, otherwise below; only a corner alone on its side gives a segment,
// from the crossing of its edge to the next corner in stored order to the other's.
bool bCutTriangleAtHeight(const TY3Vector<float>* avecCorners, float fZ, float afSegment[4]);

} // namespace Kv
