#pragma once

// One triangle mesh of an assembly, normally a closed connected surface: flat vertex and
// index arrays plus one fixed-size adjacency record per triangle. Derived data (box,
// normals, areas, mass properties) is cached lazily; operations that move geometry return
// new solids and leave this one as it is. Shared through std::shared_ptr; copying copies
// every member. One thread at a time.

#include "Math/AxisAlignedBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"
#include "Mesh/MeshView.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

namespace Kv
{

class CProjectFileReader;
class CProjectFileWriter;

class CSolid
{
public:
    // Per-triangle record; its 40-byte layout is also the one stored in project files.
    struct STriangleInfo
    {
        enum : uint32_t
        {
            nNeighbourCountMask = 0x3,
            nBoundaryCountShift = 2,
            nBoundaryCountMask = 0xC,
            // The edge from corner k to corner k + 1 is a boundary edge: nBoundaryEdge01 << k.
            nBoundaryEdge01 = 0x10,
            nBoundaryEdge12 = 0x20,
            nBoundaryEdge20 = 0x40,
            // The edge from corner k to corner k + 1 is an edge of the source polygon.
            nPolygonEdge01 = 0x80,
            nPolygonEdge12 = 0x100,
            nPolygonEdge20 = 0x200,
            nNormalValid = 0x400,
            nAreaValid = 0x800,
            // Bits rewritten by every edge analysis.
            nAnalysisMask = 0x7F,
            nDefaultFlags = 0x380
        };
        static constexpr uint32_t nNone = 0xFFFFFFFF;

        TY3Vector<float> vecNormal;
        float fArea = 0;
        // Only the first (nFlags & nNeighbourCountMask) are valid; not in edge order.
        uint32_t anNeighbours[3] = {nNone, nNone, nNone};
        // Source polygon; nNone: the triangle is its own polygon.
        uint32_t nPolygon = nNone;
        // Scratch of the triangle walks: nNone unvisited, else the triangle it was reached from.
        uint32_t nMark = nNone;
        uint32_t nFlags = nDefaultFlags;

        uint32_t nNeighbourCount() const { return nFlags & nNeighbourCountMask; }
        uint32_t nBoundaryCount() const { return (nFlags & nBoundaryCountMask) >> nBoundaryCountShift; }
    };

    // Both directions of an edge give one key: smaller index high, larger index low.
    static uint64_t nEdgeKey(uint32_t a, uint32_t b)
    {
        return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
    }

    // Capacity hints only.
    CSolid(uint32_t nVertexCapacity, uint32_t nTriangleCapacity);

    uint32_t nVertexCount() const { return uint32_t(aVertices.size() / 3); }
    uint32_t nTriangleCount() const { return uint32_t(aTriangles.size() / 3); }
    TY3Vector<float> vecVertex(uint32_t nVertex) const
    {
        return {aVertices[3 * size_t(nVertex)], aVertices[3 * size_t(nVertex) + 1],
                aVertices[3 * size_t(nVertex) + 2]};
    }

    // The vertices and triangles as a mesh view; valid while the arrays are unchanged.
    CMeshView oView() const
    {
        return CMeshView(aVertices.data(), 3 * sizeof(float), nVertexCount(), aTriangles.data(),
                         3 * sizeof(uint32_t), nTriangleCount());
    }

    // Unit normal of one triangle, unless its record already holds a valid one; a degenerate
    // triangle keeps a zero normal.
    void UpdateTriangleNormal(uint32_t nTriangle);
    // All triangle normals, unless the first record's normal is valid (they are computed
    // together, so a valid first one stands for all).
    void CalculateNormals();
    // Unweighted mean of the adjacent triangle normals, once.
    void CalculateVertexNormals();
    // Triangle areas (where not yet valid), adds to dSurfaceArea, sets dVolume and
    // vecCenterOfMass. Called once by the producer that needs them.
    void CalculateMassProperties();
    // Reverses every triangle and negates dVolume.
    void FlipOrientation();

    // The cached box, computed when empty.
    const TYAxisAlignedBox<float>& oBBox();
    TYAxisAlignedBox<float> oTransformedBBox(const TY44Matrix<float>& mat);
    std::shared_ptr<CSolid> poTransformed(const TY44Matrix<float>& mat) const;
    // Appends the transformed vertices on the outline seen along z: those with adjacent
    // triangles facing both up and down after the transform. Fills the triangle normals.
    void CollectFootprintPoints(std::vector<TY3Vector<float>>& avecPoints, const TY44Matrix<float>& mat);
    int64_t lnApproxRAMUsage() const;

    // Edge analysis: neighbours, boundary, paired four-fold and other non-manifold edges,
    // vertices with several fans. Runs once until bEdgesAnalysed is cleared. False when a
    // vertex walk meets a half-edge twice (reported through YSetError).
    bool EnforceManifoldness();
    // Closes the holes with ears, flattest first; true when watertight afterwards.
    bool bPatchHoles();
    // Makes the winding consistent over the triangles reachable from triangle 0; the
    // orientation covering more area wins.
    void FixMeshNormals();
    // Appends one solid per connected component, nothing when the solid is one piece or has
    // no paired four-fold edge.
    void SplitIntoConnectedSolids(std::vector<std::shared_ptr<CSolid>>& apoSolids);

    // One step of subdivision into a new solid: every triangle into four with edges bent
    // along the vertex normals (computes them here when missing), or Catmull-Clark over the
    // source polygons.
    std::shared_ptr<CSolid> poSubdividedBezier();
    std::shared_ptr<CSolid> poSubdividedCatmullClark() const;
    // The triangles whose colour text is listed (any letter case); empty when none is.
    std::shared_ptr<CSolid> poSubsetByColors(const QStringList& astrColors) const;

    // Project files: a "Solid" element with the counts and the entry "meshes/<uuid>" with
    // the arrays. Saving re-runs the edge analysis first; false when that, opening the
    // entry or a write fails. Loading (the reader on the "Solid" start element) gives null
    // for missing or malformed counts, a short entry or an index out of range.
    bool bSaveToProjectFile(CProjectFileWriter& oWriter, const QUuid& oUuid);
    static std::shared_ptr<CSolid> poLoadFromProjectFile(CProjectFileReader& oReader, QUuid& oUuid);

    // Voxelization must decide inside and outside without outlines: flagged at import, or
    // non-manifold edges were left unfixed.
    bool bNeedsFuzzyVoxelization() const { return bFuzzyVoxelization || !aUnfixedEdges.empty(); }

    bool bFuzzyNonManifold = false;
    bool bFlippedInsideOut = false;
    // Set by the voxelization when the field's volume fell short of the mesh's.
    bool bVoxelizationError = false;
    // x, y, z per vertex.
    std::vector<float> aVertices;
    // Three corners per triangle in winding order.
    std::vector<uint32_t> aTriangles;
    // Empty, or u, v of corners 0, 1, 2 per triangle.
    std::vector<float> aTriangleUVs;
    // Empty, or red, green, blue, alpha per vertex.
    std::vector<float> aVertexColors;
    // Empty, or one index into aTriangleColors per triangle.
    std::vector<uint32_t> aTriangleColorIndices;
    std::vector<QString> aTriangleColors;
    TYAxisAlignedBox<float> oBoundingBox;
    std::vector<TY3Vector<float>> aVertexNormals;
    std::vector<STriangleInfo> aTriangleInfos;
    TY3Vector<float> vecCenterOfMass;
    // Positive when the triangles wind counter-clockwise seen from outside.
    double dVolume = 0;
    double dSurfaceArea = 0;
    // Edges used by exactly one triangle.
    std::vector<uint64_t> aBoundaryEdges;
    // Four-fold edges, two triangles each way, paired into two manifold edges.
    std::vector<uint64_t> aFixedEdges;
    // Every other non-manifold edge.
    std::vector<uint64_t> aUnfixedEdges;
    // Vertices whose triangles form more than one fan.
    std::vector<uint32_t> aUnfixedVertices;
    // Distinct edges counted by the analyses; a capacity hint.
    uint32_t nEdges = 0;
    bool bWatertight = true;
    bool bFuzzyVoxelization = false;
    bool bEdgesAnalysed = false;

private:
    // Swaps corners 0 and 1 with everything attached to them.
    void ReverseTriangle(uint32_t nTriangle);
    // 0.5 |(p1 - p0) x (p2 - p0)| unless the record's area is valid already.
    void UpdateTriangleArea(uint32_t nTriangle);
};

static_assert(sizeof(CSolid::STriangleInfo) == 40, "the triangle record is stored byte for byte");

} // namespace Kv
