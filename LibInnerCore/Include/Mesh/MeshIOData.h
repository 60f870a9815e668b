#pragma once

// The plain triangle-mesh buffer that every mesh path passes around: file readers and
// contouring fill it, welding and clean-up work on it in place, splitting labels its
// connected pieces, the assembly builder and the exporters consume it. Held through
// std::shared_ptr; plain fixed-size records in flat arrays, 32-bit indices.
//
// Keys: every triangle and its entry in each non-empty per-triangle array carry the same
// key (the triangle's creation index, after splitting its solid number); nDeletedTag marks a
// deleted triangle that stays in place until ReportReduction drops it. Every operation that
// reorders triangles applies one permutation to all four per-triangle arrays.
//
// Soup layout (bIndexed false, as the readers build it): triangle t owns the vertices 3t,
// 3t+1 and 3t+2, vertex v is corner v % 3 of triangle v / 3.

#include "Math/Color.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Memory/ScratchBlocks.h"
#include "Mesh/MeshView.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class IYActionProgress;

namespace Kv
{

class CVoxelSize;

class CMeshIOData
{
public:
    // Marks a deleted triangle (key) and a merged-away or unused vertex (tag).
    static constexpr uint32_t nDeletedTag = 0xFFFFFFFFu;
    // A sort key that is not computed yet: the largest float.
    static constexpr float fNoSortKey = 3.4028235e38f;

    class CVertex
    {
    public:
        CVertex() = default;
        CVertex(const TY3Vector<float>& vecPos, uint32_t nTagIn) : vecPosition(vecPos), nTag(nTagIn) {}

        // The position along the fixed sort direction, computed once and cached. Vertices
        // closer than d differ in key by at most d, so a scan along the sorted order stops
        // once the key difference exceeds its radius.
        float fGetSortKey()
        {
            if (fSortKey == fNoSortKey)
                fSortKey = fComputeSortKey(vecPosition);
            return fSortKey;
        }
        static float fComputeSortKey(const TY3Vector<float>& vec);

        TY3Vector<float> vecPosition;
        // The creation index; while welding bit 31 marks a matched outgoing edge and
        // nDeletedTag a merged-away vertex; after splitting the solid number.
        uint32_t nTag = 0;
        // Representative while welding (a sorted position).
        uint32_t nRep = 0;
        float fSortKey = fNoSortKey;
    };

    class CTriangle
    {
    public:
        CTriangle() = default;
        CTriangle(uint32_t nA, uint32_t nB, uint32_t nC, uint32_t nKeyIn)
            : anVertices{nA, nB, nC}, nKey(nKeyIn)
        {
        }

        // Unit normal of the corners, worked out in double; follows merged-away corners to
        // their representatives without changing the indices. Zero for a degenerate triangle.
        void CalculateNormal(const std::vector<CVertex>& aVertices);
        // The unnormalised cross product (p1 - p0) x (p2 - p0): twice the area.
        void CalculateCrossProduct(const std::vector<CVertex>& aVertices);

        uint32_t anVertices[3] = {0, 0, 0};
        // Half-edge slots of the decimator, copied with the triangle and otherwise unused.
        uint32_t anSlots[3] = {nDeletedTag, nDeletedTag, nDeletedTag};
        TY3Vector<float> vecNormal;
        uint32_t nKey = 0;
    };

    struct STriangleUVs
    {
        TY2Vector<float> avecUV[3];
        uint32_t nKey = 0;
    };

    class CTriangleClrIdx
    {
    public:
        uint32_t nKey = 0;
        uint32_t nMaterial = 0;
    };

    // Which edges of a triangle are edges of its source polygon: bit 0 corner 0 to 1, bit 1
    // corner 1 to 2, bit 2 corner 2 to 0.
    struct STrianglePrimalEdges
    {
        uint32_t nKey = 0;
        uint32_t nPolygon = nDeletedTag;
        uint32_t nEdgeMask = 7;
    };

    // The counts only reserve capacity.
    CMeshIOData(uint32_t nVertexCount = 0, uint32_t nTriangleCount = 0);

    // Reorders the triangles and the per-triangle arrays ascending by key (deleted last).
    void SortTrianglesByKey();

    // What the caller of the reduction and the split knows of the vertices and triangles:
    // eAsWelded, that they are as the read and weld in one (poReadWeldedSTL) left them, but
    // for the reduction's removal of its deleted triangles. Only then do both take what that
    // weld left in the spare memory (its joins, its keys in order) instead of working it out.
    enum class EWeldState
    {
        eUnknown,
        eAsWelded
    };

    // Drops the deleted triangles and reports "Mesh reduced from N to M triangles" (Info)
    // when there were any. Vertices stay.
    void ReportReduction(EWeldState eState = EWeldState::eUnknown);

    // Welds. Each runs once, on a fresh buffer whose vertex tags are the creation indices.
    // tol is 1 % of the voxel size's edge length; distances compare squared in float.
    //
    // Merges runs of vertices in (z, y, x) order against the run's head (a distance of
    // exactly tol merges) and deletes triangles that collapse. Returns (vertices merged,
    // triangles deleted). Nothing on indexed data.
    std::pair<uint32_t, uint32_t> oWeldVerticesWithTheSamePosition(const CVoxelSize& oVoxelSize,
                                                                   IYActionProgress* poProgress);
    // The same weld for a buffer as the readers leave it (tag i at index i, no vertex
    // colours): the same heads, corners, normals, deletions and counts, but the merged
    // vertices leave the buffer, the heads keeping their order. Exact repeats of a position
    // are found by hashing, so that only distinct positions are sorted. Any other buffer
    // goes through the weld above.
    std::pair<uint32_t, uint32_t> oWeldVerticesDroppingMerged(const CVoxelSize& oVoxelSize,
                                                              IYActionProgress* poProgress);
    // Soup only: matches edges pairwise and merges the corners of matched pairs; warns
    // about edges left without a partner.
    void WeldVertices(const CVoxelSize& oVoxelSize, bool* pbNakedEdges, IYActionProgress* poProgress);
    // Clusters vertices around running centroids, deletes degenerate (and with
    // bRemoveSlivers near-zero-area) and duplicate triangles, counts open and
    // non-manifold edges. Returns the number of triangles deleted.
    uint32_t oWeldAndClean(const CVoxelSize& oVoxelSize, bool* pbNakedEdges, bool* pbNonManifoldEdges,
                           bool bRemoveSlivers, IYActionProgress* poProgress);
    // Reports the triangles with a repeated corner index (deleted ones included).
    bool bHasDegenerateTriangles();

    // Numbers the pieces joined through shared vertex indices (0, 1, ... by their lowest
    // vertex), labels live triangles and used vertices with them, groups the triangles by
    // piece and fills the two per-solid maps. Runs once, after any weld.
    void SplitIntoSolids(IYActionProgress* poProgress, EWeldState eState = EWeldState::eUnknown);

    // Edge-collapse decimation (Source/Mesh/Decimator.h) of indexed, closed, two-manifold
    // data with empty attribute arrays. fMaxError is in voxels of oVoxelSize; fKeepRatio is
    // the fraction of live triangles to keep (0 or less: no target). Removed triangles and
    // vertices are marked, not dropped. False when the mesh is refused (reported) or the
    // progress asked to stop (the collapses done stay); true also when nothing collapsed.
    class CDecimator;
    bool bSimplify(IYActionProgress* poProgress, const CVoxelSize& oVoxelSize, float fMaxError,
                   bool bKeepFeatures, float fKeepRatio);

    // Readers append a triangle soup. The ASCII text must be writable and end in a zero
    // byte: the number scanner terminates each vector in place and restores the byte.
    bool bReadBinarySTL(const char* pData, uint64_t nSize);
    bool bReadAsciiSTL(char* pText, uint64_t nSize);
    bool bReadOBJ(const QString& strFileName, const QByteArray& abBytes);

    // The positions and triangles as a mesh view (deleted triangles are skipped by its
    // readers); valid while this buffer's arrays are unchanged.
    CMeshView oView() const;

    bool bIndexed = false;
    std::vector<CVertex> aVertices;
    std::vector<CTriangle> aTriangles;
    std::vector<STriangleUVs> aTriangleUVs;
    std::vector<TYColor<float>> aVertexColors;
    std::vector<QString> aMaterialNames;
    std::vector<CTriangleClrIdx> aTriangleMaterials;
    std::vector<STrianglePrimalEdges> aPrimalEdges;
    std::map<uint32_t, uint32_t> mapSolidVertexCount;
    std::map<uint32_t, uint32_t> mapSolidTriangleCount;

    // Writes the key into triangle t and into its entry of every non-empty per-triangle
    // array (deleting it with nDeletedTag, labelling it with a solid number).
    void SetTriangleKey(uint32_t nTriangle, uint32_t nKey);

    // Working memory the position weld leaves to the split that follows it in an import:
    // its pages are mapped already, so the split has none of its own cleared by the system.
    // The split and bSimplify release it; a copy of the buffer starts without it.
    class CSpareMemory
    {
    public:
        // What the weld of an image alone on one thread leaves in the block, which joins the
        // triangles' corners while it makes them: the block starts with the parents of the
        // pieces over nVertices vertices (the split's union-find) that the corners of the nLive
        // live triangles among the nMade it made join, and every live triangle keeps its index
        // as its key. The split and the removal of the deleted triangles (ReportReduction),
        // which follow the weld in an import, use it only when their caller vouches that the
        // vertices and triangles stay as the weld made them (EWeldState::eAsWelded).
        struct SJoinedPieces
        {
            uint32_t nVertices = 0;
            uint32_t nMade = 0;
            uint32_t nLive = 0;
        };

        CSpareMemory() = default;
        CSpareMemory(const CSpareMemory&) {}
        CSpareMemory& operator=(const CSpareMemory&)
        {
            Release();
            return *this;
        }
        // The pieces go with the block.
        CSpareMemory(CSpareMemory&& o) noexcept
            : m_oBlock(std::move(o.m_oBlock)), m_oJoined(std::exchange(o.m_oJoined, std::nullopt))
        {
        }
        CSpareMemory& operator=(CSpareMemory&& o) noexcept
        {
            m_oBlock = std::move(o.m_oBlock);
            m_oJoined = std::exchange(o.m_oJoined, std::nullopt);
            return *this;
        }

        // The block when it holds at least nWanted bytes, otherwise an empty one (the block
        // given back); the buffer keeps none either way.
        YScratchBlock oTake(size_t nWanted)
        {
            m_oJoined.reset();
            YScratchBlock oHeld = std::move(m_oBlock);
            if (oHeld.nBytes() < nWanted)
                oHeld.Release();
            return oHeld;
        }
        void Release()
        {
            m_oJoined.reset();
            m_oBlock.Release();
        }
        void Keep(YScratchBlock oBlock, std::optional<SJoinedPieces> oJoined = std::nullopt)
        {
            m_oBlock = std::move(oBlock);
            m_oJoined = oJoined;
        }
        // The pieces the block holds joined, if it holds them.
        const std::optional<SJoinedPieces>& oJoined() const { return m_oJoined; }

    private:
        YScratchBlock m_oBlock;
        std::optional<SJoinedPieces> m_oJoined;
    };
    CSpareMemory oSpareMemory;
};

} // namespace Kv
