#pragma once

// Edge-collapse decimation of indexed, closed, two-manifold mesh data, in place.
//
// Half-edges are ordered by an area-weighted plane-quadric cost in a lazy min-heap. A
// collapse must keep every removed vertex (and every point remembered from earlier
// collapses) within the maximum error of the new surface, keep the triangles around the
// merged vertex reasonably shaped, turn no triangle around and, when asked, leave sharp
// features alone. Collapsing half-edge h removes the vertex h starts at; the vertex its
// twin starts at survives and moves to h's target.
//
// The collapses go in rounds: a round takes the cheapest current half-edges off the heap,
// as many as collapses are still wanted, and tries them in cost order; a half-edge one of
// whose ends an earlier collapse of the round changed is passed over (the changed edges
// are back in the heap with their new costs for the next round). A large round is tried in
// regions of space side by side on the engine's pool: a region takes the half-edges whose
// collapse touches only its own vertices (the ends and their neighbours), so that regions
// never touch the same triangle; what a region may not take is tried by regions of a grid
// shifted by half a cell, then of one shifted by a quarter, and what is left after that on
// one thread. The regions follow the mesh alone, so the result does not depend on the number
// of threads.

#include "CostQueue.h"
#include "Memory/DefaultInitAllocator.h"
#include "Mesh/MeshIOData.h"
#include "Platform/HeapReuse.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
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

// A large table of plain records that the set-up's passes on the pool write whole before any
// is read: sized on the calling thread without a write, so that the pool's threads share the
// first writes of its lines.
template <class T> using TFreshTable = std::vector<T, CUnwrittenAllocator<T>>;
template <class T> TFreshTable<T> aFreshTable(size_t n)
{
    TFreshTable<T> a;
    a.reserve(n);
    Platform::AdviseLargePagesForGrowth(a);
    a.resize(n);
    return a;
}

} // namespace Decimation

// Hidden from the library's exports: its calls to its own members need no lookup through the
// library's tables and may be inlined, which a function another library could replace may not.
class __attribute__((visibility("hidden"))) CMeshIOData::CDecimator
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

    // Per half-edge (plain count): the collapse's quadric cost with the ends as they are now
    // (NaN once the half-edge is collapsed away, so that its entries count as stale), and
    // the cost bits of the entry last pushed for it while that entry waits in the heap, else
    // nNotQueued. Beside them the target the cost was taken at, which a collapse attempt
    // reads instead of solving again (every change of an end sets both anew), and whether
    // the twin's collapse ends at the same target, and then which half's entry stands for
    // both (the lower one's): the claims read it with the cost, not the twin's number from
    // the triangle's record. Last, one more than the round that last listed the half-edge to
    // be offered to the heap: a survivor's walk lists the very half-edges whose states it
    // has just written or read. One record per half line, none across two lines.
    static constexpr uint32_t nTwinUnlike = 0, nTwinAlikeLower = 1, nTwinAlikeHigher = 2;
    struct alignas(32) SEdgeState
    {
        float fCost = 0;
        uint32_t nQueuedCost = 0xFFFFFFFFu;
        TY3Vector<float> vecTarget;
        uint32_t nTwinAlike = nTwinUnlike;
        // Only a region's own collapses list the half-edges around its vertices, so the
        // regions of a phase never write the same stamp.
        uint32_t nListedInRound = 0;
    };

    // The symmetric 4x4 plane quadric: aa, ab, ac, bb, bc, cc, ad, bd, cd, dd.
    struct SQuadric
    {
        double ad[10];

        // Pairs of terms spelled out: the compiler adds each pair in one instruction, with no
        // loop and no zeroing of the fresh sum first.
        SQuadric& operator+=(const SQuadric& o)
        {
            AddPairs(ad, ad, o.ad);
            return *this;
        }
        friend SQuadric operator+(const SQuadric& a, const SQuadric& b)
        {
            SQuadric o{NoInit{}};
            AddPairs(o.ad, a.ad, b.ad);
            return o;
        }
        SQuadric() : ad{} {}

    private:
        struct NoInit
        {
        };
        explicit SQuadric(NoInit) {}
        static void AddPair(double* pOut, const double* pA, const double* pB)
        {
            using TPair = double __attribute__((vector_size(16)));
            TPair a, b;
            std::memcpy(&a, pA, sizeof a);
            std::memcpy(&b, pB, sizeof b);
            const TPair o = a + b;
            std::memcpy(pOut, &o, sizeof o);
        }
        static void AddPairs(double* pOut, const double* pA, const double* pB)
        {
            AddPair(pOut, pA, pB);
            AddPair(pOut + 2, pA + 2, pB + 2);
            AddPair(pOut + 4, pA + 4, pB + 4);
            AddPair(pOut + 6, pA + 6, pB + 6);
            AddPair(pOut + 8, pA + 8, pB + 8);
        }
    };

    // A triangle of the surface as a collapse would leave it: (target, B, C).
    struct SNewTriangle
    {
        uint32_t nTriangle;
        uint32_t nB;
        uint32_t nC;
        // Its unit normal, only where feature keeping reads it (else zero).
        TY3Vector<float> vecNormal;
    };

    // Per-thread scratch of the collapse attempts.
    struct SSphere
    {
        TY3Vector<float> vecCenter;
        float fReach;
    };
    struct SScratch
    {
        std::vector<SNewTriangle> aNew;
        std::vector<const std::vector<TY3Vector<float>>*> apPointLists;
        // Per new triangle, a sphere around it whose reach the bound and the rounding widen:
        // a point beyond it is not within the bound of that triangle.
        std::vector<SSphere> aSpheres;
        // The new triangle that took the last point; spheres are made only for points it misses.
        uint32_t nNearestNew = 0;
        // The far corners (B) of the new triangles, four at a time: the x of four, their y,
        // then their z; the last block padded with its last corner again.
        std::vector<float> afCornerBlocks;
        uint32_t nCornerBlocks = 0;
        // Per point the distance bound checked (the old ends, then the remembered points of
        // o.apPointLists in order), the new triangle (its place in aNew) it lies within the
        // bound of: the triangle that answers for it once the collapse is made.
        std::vector<uint32_t> anPointNew;
        std::vector<uint32_t> anRing;
        std::vector<TY3Vector<float>> aMovedPoints;
        // The lists of triangles collapsed away, emptied with their room kept: a triangle
        // whose list has no room yet takes one, instead of a list grown from nothing by
        // allocation after allocation inside the collapse loop.
        std::vector<std::vector<TY3Vector<float>>> aSpareLists;
        static constexpr size_t nSpareLists = 256;
        // Half-edges whose entries the collapses of a phase leave to be pushed after it, and
        // the keys of those claimed.
        std::vector<uint32_t> anPush;
        std::vector<uint64_t> anPushKeys;
        // The survivors of the collapses done with this scratch since it was last logged.
        std::vector<uint32_t> anMoved;
        // The places, in the phase's list and ascending, of the half-edges a region phase
        // found reaching beyond this scratch's region.
        std::vector<uint32_t> anLeftAt;
    };

    // Numbers the vertices the live triangles use in the order of first use: the walks and
    // the tables below go by these numbers, so that they stay dense where a weld left
    // merged-away vertices between the used ones.
    void NumberUsedVertices();
    void BuildEdgeMap();
    // How a half-edge pairs: with one partner, leaving the surface open, or breaking it.
    static constexpr int nPairs = 0, nPairOpen = 1, nPairBroken = 2;
    void InitQuadrics();
    // The cost of collapsing h, stored in its state, and the twin's: taken over where the
    // target does not depend on which end goes (then the twin's collapse ends at the same
    // target with the same cost). Writes the states of these two half-edges alone.
    void UpdateCostAndTwin(uint32_t h);
    // The same where the caller has h's twin t and the vertices they start at (P and S) at hand.
    void UpdateCostAndTwin(uint32_t h, uint32_t t, uint32_t P, uint32_t S);
    // The costs of every edge, on the pool, and the heap's first filling.
    void FillQueue();
    // The link condition of collapsing h: the ends share exactly two neighbours (the apexes of
    // the two triangles the collapse removes). In region nRegion (nAnyRegion: none) it also
    // tells a collapse that would reach beyond the region, and passes over an edge whose other
    // end changed in this round.
    static constexpr uint8_t nAnyRegion = 0xFF;
    static constexpr int nLinkHolds = 0, nLinkBroken = 1, nLinkElsewhere = 2, nLinkPassedOver = 3;
    int nLinkTest(uint32_t h, uint8_t nRegion, std::vector<uint32_t>& anRing) const;
    bool bCollapseEdges(IYActionProgress* poProgress);
    // A round of at least nRegionRound half-edges into anRound, taken off the queue in bulk.
    void TakeLargeRound(uint32_t nWanted, std::vector<uint32_t>& anRound);
    // Its keys taken off the queue, the parts they came in (a part not followed has entries
    // still to be told that they left the queue), and where each part's entries start in the
    // round.
    std::vector<uint64_t, CUnwrittenAllocator<uint64_t>> m_anTakenKeys;
    std::vector<CCostQueue::SPart> m_aoTakenParts;
    std::vector<size_t> m_anPartRoundAt;
    // How many keys the last take moved, and how many of them were current.
    size_t m_nLastTakeMoved = 0;
    size_t m_nLastTakeKept = 0;
    // The rounds' parts. A round's half-edges, tried in order on one thread; false when the
    // progress asked to stop (only the calling thread asks it).
    bool bTryInOrder(const std::vector<uint32_t>& anEdges, SScratch& o, const std::function<bool()>& fnStop);
    // The round's half-edges tried in the regions of grid nGrid side by side; those no
    // region could take are left in anLeft, in order. False when stopped.
    bool bTryInRegions(const std::vector<uint32_t>& anEdges, int nGrid, std::vector<uint32_t>& anLeft,
                       const std::function<bool()>& fnCallerStop);
    // Whether h is to be passed over: removed, or an end changed in this round.
    bool bPassedOver(uint32_t h) const;
    // The loops over a round's candidates fetch each one's record eight ahead, then from it,
    // four ahead, the records its tests read first.
    void PrefetchCandidate(uint32_t h) const;
    // The full test of the collapse of h on the mesh as it is now, and the collapse when it
    // passes; in region nRegion (nAnyRegion: none) a collapse that would reach beyond the
    // region is left alone.
    static constexpr int nCollapsed = 0, nRefused = 1, nElsewhere = 2;
    int nTryCollapse(uint32_t h, uint8_t nRegion, SScratch& o);
    // Changes our tables and marks; the mesh's records wait for WriteBack (the survivor's
    // position only where the mesh's normals are worked out from the mesh's positions), the
    // normals of the survivor's triangles in our table for UpdateAroundSurvivor. The
    // survivor's first outgoing half-edge, or nUnset where it has none.
    uint32_t nCollapse(uint32_t nEdge, const TY3Vector<float>& vecTarget, SScratch& o);
    // The mesh's records from ours, at the end of the run or when it is stopped: the
    // triangles' corners and normals and the removed ones' keys, the removed vertices' tags
    // and the survivors' positions and sort keys. The collapses leave the mesh's records
    // alone, which lie all over memory, a miss for each write.
    void WriteBack();
    // After a collapse: the normals of the survivor's triangles and the costs of its edges
    // anew, and its edges and the far sides of its triangles listed to be offered to the heap.
    void UpdateAroundSurvivor(uint32_t nEdge, SScratch& o);

    // What the map and the walks rely on beyond the edge pairing: corners that name
    // vertices, and every vertex's outgoing half-edges forming one fan.
    // Its pass over the mesh's triangles also counts the live ones per chunk: where each
    // chunk's start among ours, in the chunks the edge map places them by (the last entry:
    // their count).
    bool bHasValidCorners();
    std::vector<uint32_t> m_anLiveChunkStart;
    void PinVerticesWithSeveralFans();

    // From an outgoing half-edge of a vertex to the next one around it.
    uint32_t nRotate(uint32_t nEdge) const { return nNext(nTwin(nEdge)); }
    const TY3Vector<float>& vecPosition(uint32_t nVertex) const { return m_avecPositions[nVertex]; }
    float fDistanceSqToTriangle(const TY3Vector<float>& vecPoint, const TY3Vector<float>& a,
                                const TY3Vector<float>& b, const TY3Vector<float>& c) const;
    // The spheres around the new triangles (o.aSpheres), one per triangle (target, B, C): the
    // centroid, reaching to the farthest corner, widened by the bound and the rounding. A point
    // beyond one (bBeyondSphere) is not within the bound of its triangle, neither by its
    // corners nor by a computed closest point.
    void GatherNewTriangleSpheres(const TY3Vector<float>& vecTarget, SScratch& o) const;
    static bool bBeyondSphere(const TY3Vector<float>& vecPoint, const SSphere& oSphere)
    {
        const float fSlack =
            1e-5f * std::max({std::fabs(vecPoint.x), std::fabs(vecPoint.y), std::fabs(vecPoint.z)});
        const float fReach = oSphere.fReach + fSlack;
        const TY3Vector<float> vecOff = vecPoint - oSphere.vecCenter;
        return vecOff.rLengthSqr() > fReach * fReach;
    }
    // A new triangle (its place in o.aNew) that the point lies closer than the bound to, or
    // nUnset. Before the first point of an evaluation, o.aSpheres is emptied, o.nNearestNew
    // is 0 and o.afCornerBlocks holds the new triangles' far corners (ShapeNewTriangles).
    uint32_t nNearNewTriangle(const TY3Vector<float>& vecPoint, const TY3Vector<float>& vecTarget,
                              SScratch& o) const;
    // The first new triangle whose far corner lies closer than the bound to the point, or nUnset.
    uint32_t nFirstNearCorner(const TY3Vector<float>& vecPoint, const SScratch& o) const;
    // The rest of nNearNewTriangle, where no corner settles it: the closest points.
    uint32_t nNearByClosestPoint(const TY3Vector<float>& vecPoint, const TY3Vector<float>& vecTarget,
                                 SScratch& o) const;
    // Whether (cost, h) is to be pushed: not if that very entry is known to wait in the heap
    // already (two equal entries would pop one after the other and the second would find
    // what the first left). Claims the entry, its key to *pnKey; safe side by side where
    // bSideBySide says that other claims may run meanwhile.
    template <bool bSideBySide> bool bClaimEntry(uint32_t h, uint64_t* pnKey);
    // Pushes what the lists' anPush name, each entry once, and empties them.
    void PushAll(const std::vector<SScratch*>& apLists);
    // Fewer pushes than this are claimed on the calling thread.
    static constexpr size_t nParallelPushes = 8192;
    std::vector<std::vector<uint64_t>*> m_apSortedKeys;
    // Every state is written by FillQueue.
    Decimation::TFreshTable<SEdgeState> m_aEdgeStates;
    static constexpr uint32_t nNotQueued = 0xFFFFFFFFu;

    // The steps of the full test. What a collapse of half-edge h (twin t, removed triangles
    // f0 and f1) would leave: P, where h starts, is removed; S, where t starts, survives.
    struct SCollapse
    {
        uint32_t h, t, f0, f1, P, S;
        TY3Vector<float> vecP, vecS, vecTarget;
        bool bFeature = false;
        bool bFlip = false;
        float fMinQuality = 1.0f;
    };
    // The minimum of the two ends' quadric where it has one, else the better end or midpoint.
    // *pbSymmetric tells whether swapping the ends gives the same target.
    static TY3Vector<float> vecCollapseTarget(const SQuadric& oQ, const TY3Vector<float>& vecP,
                                              const TY3Vector<float>& vecS, bool* pbSymmetric);
    // The cost of the collapse to vecTarget, never negative.
    static float fCostAt(const SQuadric& oQ, const TY3Vector<float>& vecTarget);
    // The triangles around both ends as the collapse would leave them (o.aNew), with the
    // remembered points of the triangles around them (o.apPointLists); sets bFeature, bFlip
    // and the lowest quality. Stops at a pinned end or a feature edge; otherwise the verdicts
    // are those of all the new triangles, which forbid what the first forbidding one would.
    void CollectNewTriangles(SCollapse& oCollapse, SScratch& o) const;
    // Its second half: bFlip and the lowest quality from the shapes of o.aNew (which must not
    // be empty), and their unit normals where the normal loss reads them.
    void ShapeNewTriangles(SCollapse& oCollapse, SScratch& o) const;
    // 1 - the lowest cosine between new neighbouring normals.
    float fNormalLoss(const SCollapse& oCollapse, const SScratch& o) const;
    // Whether the new surface lies within the bound of the old one: the target from the old
    // triangles, the old ends and the remembered points from the new ones (the new triangle
    // each lies within the bound of to o.anPointNew).
    bool bWithinBound(const SCollapse& oCollapse, SScratch& o) const;
    // Before the collapse is made: the remembered points of the triangles around its ends,
    // and the old ends that stand where input vertices stood, handed to the new triangles
    // the bound check found for them.
    void HandOverPoints(const SCollapse& oCollapse, SScratch& o);

    const CVoxelSize* pVoxelSize;
    CMeshIOData* pMesh = nullptr;
    bool bKeepFeatures;
    float fKeepRatio;
    Decimation::TFreshTable<SFace> m_aFaces;
    Decimation::TFreshTable<SQuadric> aQuadrics;
    // Per triangle (ours), the removed vertices and points it answers for (the distance bound).
    std::vector<std::vector<TY3Vector<float>>> m_aaPoints;
    // The surface is open, or not two-manifold, at some edge.
    bool m_bOpen = false;
    bool m_bNonManifold = false;
    // During the setup: the outgoing half-edges of vertex v, ascending, at m_anOutStart[v] up
    // to m_anOutStart[v + 1] in m_anOut, each with the vertex it ends at in its low half.
    std::vector<uint32_t> m_anOutStart;
    Decimation::TFreshTable<uint64_t> m_anOut;
    uint32_t nOutEdge(uint32_t i) const { return uint32_t(m_anOut[i] >> 32); }
    uint32_t nOutEnd(uint32_t i) const { return uint32_t(m_anOut[i]); }
    float fMaxErrorSq = 0;
    // Its square root, which every sphere around a triangle widens by.
    float m_fMaxError = 0;
    float fMaxShapeLoss = 0.7f;
    // A triangle whose squared quality is above this (its square widened by a part in 1e3,
    // far beyond the rounding) is surely better than the shape bound; 0 where that bound
    // leaves no such test.
    float m_fGoodShapeSq = 0.0f;
    float fMaxNormalLoss = 0.25f;

    CCostQueue m_oQueue;
    // Rounds of at least this many half-edges are tried in regions.
    static constexpr size_t nRegionRound = 256;
    // The region grid: cells of 1 / m_fCellsPerUnit from m_vecLow, nRegionsPerAxis per axis.
    static constexpr int nRegionsPerAxis = 6;
    TY3Vector<float> m_vecLow;
    float m_fCellsPerUnit = 0.0f;
    std::vector<SScratch> m_aoRegionScratch;
    // A phase's tables over its half-edges: the region of each, their places grouped by
    // region, and the places of those no region could take.
    std::vector<uint8_t> m_anEdgeRegion;
    std::vector<uint32_t> m_anByRegion;
    std::vector<uint32_t> m_anLeftAt;
    // Collapses done.
    std::atomic<uint32_t> m_nDone{0};
    // Per vertex (ours): one more than the round that last changed it, so that a round passes
    // over the half-edges at it; and the region of the current phase (its grid's table).
    std::vector<uint32_t> m_anChangedInRound;
    uint32_t m_nRound = 0;
    const uint8_t* m_pnRegion = nullptr;
    // Per vertex, its region in the plain grid and in the shifted ones, made when the grid is
    // first used. Only the collapses' survivors move, so a grid is brought up to date from
    // the survivors logged since its last use, not from every vertex.
    std::vector<uint8_t> m_aanGridRegion[3];
    std::vector<uint32_t> m_anMovedLog;
    size_t m_anLoggedUpTo[3] = {0, 0, 0};
    // Logs the survivors of o's collapses (o.anMoved) and empties that list.
    void LogMoved(SScratch& o);
    // Per vertex (ours), what the collapses did to it: it left its input position, it
    // survived a collapse (and so holds a position of its own), it was removed.
    static constexpr uint8_t nMarkMoved = 1, nMarkSurvived = 2, nMarkRemoved = 4;
    std::vector<uint8_t> m_anCollapseMarks;
    // The positions of the used vertices (by our numbers) and the triangle normals, which the
    // mesh's records take at the end: packed, the walks around a vertex touch a fraction of
    // the memory they touch in the mesh's records.
    Decimation::TFreshTable<TY3Vector<float>> m_avecPositions;
    // Our vertex number of each mesh vertex (nUnset where unused), and back.
    std::vector<uint32_t> m_anOwnVertex;
    Decimation::TFreshTable<uint32_t> m_anMeshVertex;
    // Per triangle (ours).
    Decimation::TFreshTable<TY3Vector<float>> m_avecNormals;
    // Whether the normals of the collapses may be worked out from our positions (no corner
    // names a merged-away vertex, whose representative's position the mesh would take).
    bool m_bOwnNormals = true;
    // Vertices where a collapse would break the surface (several fans meet there), and
    // whether there is any.
    std::vector<uint8_t> m_abPinned;
    bool m_bAnyPinned = false;
    // Whether half-edge h starts or ends at a pinned vertex: its collapse is never taken. Reads
    // no record where no vertex is pinned.
    bool bAtPinnedVertex(uint32_t h) const
    {
        return m_bAnyPinned && (m_abPinned[nVertex(h)] || m_abPinned[nVertex(nTwin(h))]);
    }
};

} // namespace Kv
