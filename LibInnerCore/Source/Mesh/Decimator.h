#pragma once

// Edge-collapse decimation of indexed, closed, two-manifold mesh data, in place.
//
// Half-edges are ordered by an area-weighted plane-quadric cost in a lazy min-heap. A
// collapse must keep every removed vertex (and every point remembered from earlier
// collapses) within the maximum error of the new surface, keep the triangles around the
// merged vertex reasonably shaped, turn no triangle around and, when asked, leave sharp
// features alone. Collapsing half-edge h removes the vertex h starts at; the vertex its
// twin starts at survives and moves to h's target.

#include "CostQueue.h"
#include "Mesh/MeshIOData.h"

#include <cstdint>
#include <vector>

class IYActionProgress;

namespace Kv
{

// What the decimator's source files share.
namespace Decimation
{

// The smallest normal float: cross products at or below it count as zero area.
constexpr float fTinyLength = 1.1754944e-38f;
// 4 sqrt(3): a triangle's quality 4 sqrt(3) area / (sum of squared edges) is 1 when equilateral.
constexpr float fQualityScale = 6.928203f;

} // namespace Decimation

class CMeshIOData::CDecimator
{
public:
    CDecimator(const CVoxelSize* pVoxelSize, bool bKeepFeatures, float fKeepRatio);
    ~CDecimator();
    CDecimator(const CDecimator&) = delete;
    CDecimator& operator=(const CDecimator&) = delete;

    // The whole run on oMesh; fMaxError is in voxels. False when the mesh is refused (with
    // the reason in the error report) or the progress asked to stop.
    bool bDecimate(CMeshIOData& oMesh, float fMaxError, IYActionProgress* poProgress);

private:
    static constexpr uint32_t nUnset = 0xFFFFFFFFu;
    static constexpr float fHuge = 3.4028235e38f;

    // The live triangles in mesh order, one cache line each half: half-edge j of triangle f
    // is number 4f + j and runs from corner j to the next corner. These numbers order as the
    // plain count 3f + j does, which ties in the queue and the tables per half-edge go by.
    struct alignas(32) SFace
    {
        // Our number of the vertex each half-edge starts at.
        uint32_t anVertex[3];
        // The mesh's index of the triangle.
        uint32_t nMeshTriangle;
        // The partner half-edges; nUnset until paired.
        uint32_t anTwin[3];
        // Bits 0 to 2: the half-edge is a feature edge; bit 3: the triangle was collapsed away;
        // bit 4: the triangle answers for remembered points (its list in m_aaPoints is not
        // empty), read with the record the walks load anyway instead of the list.
        uint32_t nFlags;
    };
    static constexpr uint32_t nFaceDeleted = 8;
    static constexpr uint32_t nFacePoints = 16;

    uint32_t nVertex(uint32_t h) const { return m_aFaces[h >> 2].anVertex[h & 3]; }
    uint32_t& nVertex(uint32_t h) { return m_aFaces[h >> 2].anVertex[h & 3]; }
    uint32_t nTwin(uint32_t h) const { return m_aFaces[h >> 2].anTwin[h & 3]; }
    uint32_t& nTwin(uint32_t h) { return m_aFaces[h >> 2].anTwin[h & 3]; }
    static uint32_t nNext(uint32_t h) { return (h & 3) == 2 ? h - 2 : h + 1; }
    static uint32_t nFace(uint32_t h) { return h >> 2; }
    bool bDeleted(uint32_t h) const { return m_aFaces[h >> 2].nFlags & nFaceDeleted; }
    bool bFeature(uint32_t h) const { return m_aFaces[h >> 2].nFlags >> (h & 3) & 1; }
    // The plain count of a half-edge, 3f + j: its place in the tables per half-edge.
    static uint32_t nPlain(uint32_t h) { return h - (h >> 2); }
    uint32_t nHalfEdgeBound() const { return uint32_t(4 * m_aFaces.size()); }

    // Calls fVisit(g) for the outgoing half-edges of a vertex, from nFirst around by
    // rotation, until the walk is back at nFirst or fVisit answers false. The step bound
    // keeps a broken map from looping.
    template <typename FVisit> void VisitAround(uint32_t nFirst, FVisit fVisit) const
    {
        uint32_t g = nFirst;
        for (size_t nSteps = 0, nBound = 3 * m_aFaces.size(); nSteps < nBound; ++nSteps)
        {
            if (!fVisit(g))
                return;
            g = nRotate(g);
            if (g == nFirst)
                return;
        }
    }

    // Per half-edge (plain count), all that the heap and its checks read, in one record: the
    // cost of its latest evaluation (NaN once the half-edge is collapsed away, so that its
    // entries count as stale); the cost bits of the entry last pushed for it while that
    // entry waits in the heap, else nNotQueued; the decimator's stamp at the last full
    // evaluation (nUnset after a cheap one); and the squared error the evaluation found,
    // fHuge where the collapse is forbidden (bad shape, normal loss, a feature, a turned
    // triangle, the distance bound), so that it alone tells whether the collapse may be taken.
    // The target is not kept: it depends on the two ends alone and is worked out again when
    // the collapse is taken.
    struct alignas(16) SEdgeState
    {
        float fCost = 0;
        uint32_t nQueuedCost = 0xFFFFFFFFu;
        uint32_t nStamp = nUnset;
        float fErrorSq = 0;
    };

    // The symmetric 4x4 plane quadric: aa, ab, ac, bb, bc, cc, ad, bd, cd, dd.
    struct SQuadric
    {
        double ad[10] = {};

        SQuadric& operator+=(const SQuadric& o)
        {
            for (int i = 0; i < 10; ++i)
                ad[i] += o.ad[i];
            return *this;
        }
        double dError(const TY3Vector<float>& vec) const;
    };

    // A triangle of the surface as a collapse would leave it: (target, B, C).
    struct SNewTriangle
    {
        uint32_t nTriangle;
        uint32_t nB;
        uint32_t nC;
        TY3Vector<float> vecNormal;
    };

    // Numbers the vertices the live triangles use in the order of first use: the walks and
    // the tables below go by these numbers, so that they stay dense where a weld left
    // merged-away vertices between the used ones.
    void NumberUsedVertices();
    void BuildEdgeMap();
    void InitQuadrics();
    // The collapse of a half-edge worked out and stored in it: target, cost, shape and
    // normal loss, and (bFull) the error bound check; a cheap evaluation skips the distances.
    // True when the target does not depend on which end goes: a cheap evaluation of the twin
    // would then find the same target, cost, new triangles and verdict (the walks meet the
    // same triangles in another order, and the verdict and the cost do not depend on it).
    // aNew is the scratch list of the new triangles: one per thread. A full evaluation (which
    // only the collapse loop runs) uses m_aNewTriangles.
    bool bEvaluateEdge(uint32_t h, bool bFull, std::vector<SNewTriangle>& aNew);
    bool bEvaluateEdge(uint32_t h, bool bFull) { return bEvaluateEdge(h, bFull, m_aNewTriangles); }
    // The cheap evaluation of a half-edge and its twin, the twin's taken over where it would
    // be the same. Writes the states of these two half-edges alone, and reads nothing a
    // cheap evaluation writes: the evaluations of different edges may run side by side.
    void EvaluateEdgeAndTwin(uint32_t h, std::vector<SNewTriangle>& aNew);
    void EvaluateEdgeAndTwin(uint32_t h) { EvaluateEdgeAndTwin(h, m_aNewTriangles); }
    // The cheap evaluation of every edge, on the pool, with the first filling's tests.
    void EvaluateAllEdges();
    // Per half-edge (plain count): whether the queue's first filling takes it (the cheap
    // evaluation allows its collapse and the link test holds); released once the queue holds them.
    std::vector<uint8_t> m_abFirstQueued;
    // anRing is the scratch list of the test: one per thread.
    bool bLinkCondition(uint32_t h, std::vector<uint32_t>& anRing) const;
    bool bLinkCondition(uint32_t h) { return bLinkCondition(h, m_anRing); }
    bool bCollapseEdges(IYActionProgress* poProgress);
    // The triangles around both ends but the two a collapse removes, into m_anAffected.
    void CollectAffectedTriangles(uint32_t h);
    // Changes our tables, the removed triangles' keys and the survivor's position; the
    // corners and normals of the mesh's triangles wait for WriteBackFaces.
    uint32_t nCollapse(uint32_t nEdge);
    // The corners and normals of the mesh's triangles from ours, at the end of the run or
    // when it is stopped.
    void WriteBackFaces();
    void RedistributePoints(const std::vector<uint32_t>& anTriangles);
    // Evaluates the half-edges of the triangles around a vertex and of their far sides and
    // offers each to the heap.
    void EvaluateEdgesAroundVertex(uint32_t nEdge);
    // Fetches what the evaluations around a vertex read of its neighbours' fans, the fans
    // walked side by side: one walk after the other waits for each step's record in turn.
    void FetchNeighbourFans(uint32_t nEdge);

    // What the map and the walks rely on beyond the edge pairing: corners that name
    // vertices, and every vertex's outgoing half-edges forming one fan.
    bool bHasValidCorners() const;
    void PinVerticesWithSeveralFans();

    // From an outgoing half-edge of a vertex to the next one around it.
    uint32_t nRotate(uint32_t nEdge) const { return nNext(nTwin(nEdge)); }
    const TY3Vector<float>& vecPosition(uint32_t nVertex) const { return m_avecPositions[nVertex]; }
    float fDistanceSqToTriangle(const TY3Vector<float>& vecPoint, const TY3Vector<float>& a,
                                const TY3Vector<float>& b, const TY3Vector<float>& c) const;
    // The spheres around the new triangles (m_aNewSpheres), widened by the bound.
    void GatherNewTriangleSpheres(const TY3Vector<float>& vecTarget);
    // Whether the point lies closer than the bound to one of the new triangles. Before the
    // first point of an evaluation, m_aNewSpheres is emptied and m_nNearestNew is 0.
    bool bNearNewSurface(const TY3Vector<float>& vecPoint, const TY3Vector<float>& vecTarget);
    void PushIfAllowed(uint32_t h);
    // Pushes (cost, h) unless that very entry is known to wait in the heap already: two equal
    // entries pop one after the other and the second finds what the first left, so it never
    // changes what is collapsed.
    void Push(float fCost, uint32_t h);
    std::vector<SEdgeState> m_aEdgeStates;
    static constexpr uint32_t nNotQueued = 0xFFFFFFFFu;
    // Every stored cost is the cost of the ends as they are now: the survivor's edges are
    // evaluated again after each collapse. Unset after a collapse whose survivor's edges could
    // not be walked; then no evaluation is skipped on the strength of it.
    bool m_bCostsCurrent = true;

    // The steps of EvaluateEdge. What a collapse of half-edge h (twin t, removed triangles
    // f0 and f1) would leave: P, where h starts, is removed; S, where t starts, survives.
    struct SCollapse
    {
        uint32_t h, t, f0, f1, P, S;
        // Where the new triangles go.
        std::vector<SNewTriangle>* paNew = nullptr;
        TY3Vector<float> vecP, vecS, vecTarget;
        bool bFeature = false;
        bool bFlip = false;
        float fMinQuality = 1.0f;
    };
    // The minimum of the two ends' quadric where it has one, else the better end or midpoint.
    // *pbSymmetric tells whether swapping the ends gives the same target.
    static TY3Vector<float> vecCollapseTarget(const SQuadric& oQ, const TY3Vector<float>& vecP,
                                              const TY3Vector<float>& vecS, bool* pbSymmetric);
    // The target of collapsing half-edge h, from the ends as they are now; oQ gets the sum of
    // their quadrics.
    TY3Vector<float> vecTargetOf(uint32_t h, SQuadric& oQ, bool* pbSymmetric) const;
    // The triangles around both ends as the collapse would leave them (*paNew), with
    // the remembered points of the triangles around them (bFull, m_apPointLists); sets
    // bFeature, bFlip and the lowest quality. Stops as soon as the collapse is forbidden.
    void CollectNewTriangles(SCollapse& o, bool bFull);
    // 1 - the lowest cosine between new neighbouring normals.
    float fNormalLoss(const SCollapse& o);
    // fHuge once the new surface lies as far as the bound from the old one (the target from
    // the old triangles, the old ends and the remembered points from the new ones), else
    // the target's squared distance from the old surface: only whether it is below the
    // bound is ever read.
    float fCollapseErrorSq(const SCollapse& o);

    const CVoxelSize* pVoxelSize;
    CMeshIOData* pMesh = nullptr;
    bool bKeepFeatures;
    float fKeepRatio;
    std::vector<SFace> m_aFaces;
    std::vector<SQuadric> aQuadrics;
    // Per triangle (ours), the removed vertices and points it answers for (the distance bound).
    std::vector<std::vector<TY3Vector<float>>> m_aaPoints;
    std::vector<std::vector<uint32_t>> aNonManifoldEdges;
    std::vector<uint32_t> aOpenEdges;
    float fMaxErrorSq = 0;
    float fMaxShapeLoss = 0.7f;
    // A triangle whose squared quality is above this (its square widened by a part in 1e3,
    // far beyond the rounding) is surely better than the shape bound; 0 where that bound
    // leaves no such test.
    float m_fGoodShapeSq = 0.0f;
    float fMaxNormalLoss = 0.25f;
    uint32_t nStamp = 0;
    // Per triangle (ours).
    std::vector<uint32_t> aTriangleStamps;
    // The link test's list of the neighbours of one end.
    std::vector<uint32_t> m_anRing;

    // Scratch of the evaluation and the heap, kept to avoid an allocation per edge.
    std::vector<SNewTriangle> m_aNewTriangles;
    std::vector<const std::vector<TY3Vector<float>>*> m_apPointLists;
    // Per new triangle, a sphere around it whose reach the bound and the rounding widen: a
    // point beyond it is not within the bound of that triangle.
    struct SSphere
    {
        TY3Vector<float> vecCenter;
        float fReach;
    };
    std::vector<SSphere> m_aNewSpheres;
    // The new triangle that took the last point; spheres are made only for points it misses.
    uint32_t m_nNearestNew = 0;
    CCostQueue m_oQueue;
    std::vector<uint32_t> m_anAffected;
    std::vector<TY3Vector<float>> m_aMovedPoints;
    // The positions of the used vertices (by our numbers) and the triangle normals, kept
    // equal to the mesh's: packed, the walks around a vertex touch a fraction of the memory
    // they touch in the mesh's records.
    std::vector<TY3Vector<float>> m_avecPositions;
    // Our vertex number of each mesh vertex (nUnset where unused), and back.
    std::vector<uint32_t> m_anOwnVertex;
    std::vector<uint32_t> m_anMeshVertex;
    // Per triangle (ours).
    std::vector<TY3Vector<float>> m_avecNormals;
    // Whether the normals of the collapses may be worked out from our positions (no corner
    // names a merged-away vertex, whose representative's position the mesh would take).
    bool m_bOwnNormals = true;
    // Vertices where a collapse would break the surface (several fans meet there).
    std::vector<uint8_t> m_abPinned;
};

} // namespace Kv
