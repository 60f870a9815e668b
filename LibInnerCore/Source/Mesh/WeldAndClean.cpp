// The shell shapers' weld: vertices cluster around running centroids, then degenerate,
// sliver and duplicate triangles go and the edges are counted.

#include "Mesh/MeshIOData.h"
#include "MeshSteps.h"

#include <algorithm>
#include <unordered_map>

namespace Kv
{

using namespace MeshSteps;

namespace
{

// Only equal indices count here, so the triangle's corners must already name cluster heads; a
// triangle whose edge collapsed in the weld then shows two equal corners.
bool bIsDegenerate(const uint32_t* pn)
{
    return pn[0] == pn[1] || pn[1] == pn[2] || pn[0] == pn[2];
}

// Same key for every corner order of one corner set (collisions are possible and checked).
uint64_t nCornerSetKey(const uint32_t* pn)
{
    uint32_t a[3] = {pn[0], pn[1], pn[2]};
    std::sort(a, a + 3);
    // The middle index overlaps both halves through the XOR, which is where collisions come from.
    // Corners 5, 2, 9 sort to 2, 5, 9 and give (9 << 32 | 2) ^ (5 << 16) in every order.
    return (uint64_t(a[2]) << 32 | a[0]) ^ (uint64_t(a[1]) << 16);
}

// Looks for A's corners in B only. That is enough when A's three corners differ, so degenerate
// triangles must be gone first: (1, 1, 2) would pass against (1, 2, 3).
bool bSameCorners(const uint32_t* pnA, const uint32_t* pnB)
{
    for (int k = 0; k < 3; ++k)
        if (pnA[k] != pnB[0] && pnA[k] != pnB[1] && pnA[k] != pnB[2])
            return false;
    return true;
}

} // namespace

uint32_t CMeshIOData::oWeldAndClean(const CVoxelSize& oVoxelSize, bool* pbNakedEdges,
                                    bool* pbNonManifoldEdges, bool bRemoveSlivers,
                                    IYActionProgress* poProgress)
{
    if (aVertices.empty() || !bHasCreationTags(*this, "CMeshIOData::oWeldAndClean"))
        return 0;

    const float fTol = fWeldTolerance(oVoxelSize);
    const float fTolSquared = fTol * fTol;
    const uint32_t n = uint32_t(aVertices.size());
    CStepProgress oProgress(poProgress, {0.1f, 0.03f, 0.4f, 0.4f, 0.15f, 0.04f, 0.03f});

    oProgress.BeginStep(0);
    SortVerticesByKey(*this);
    if (oProgress.bAbort())
        return 0;

    oProgress.BeginStep(1);
    std::vector<uint32_t> aSortedPosition(n);
    for (uint32_t k = 0; k < n; ++k)
    {
        // Must run before clustering, which overwrites the tags of absorbed vertices. Triangles
        // still name creation indices: if vertex 7 sorted to place 2, entry 7 holds 2.
        aSortedPosition[nCreationIndex(aVertices[k].nTag)] = k;
        aVertices[k].nRep = k;
    }

    // A vertex that an earlier cluster took may still join a later one it is closer to.
    oProgress.BeginStep(2);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (oProgress.bAbortAt(i, n))
            return 0;
        // Absorbed vertices start no cluster. Clusters take only vertices after their head, so a
        // head keeps nRep equal to its own index and one lookup reaches it, without chains.
        if (aVertices[i].nRep != i)
            continue;
        TY3Vector<float> vecCentroid = aVertices[i].vecPosition;
        float fCentroidKey = aVertices[i].fSortKey;
        TY3Vector<double> vecSum(vecCentroid);
        uint32_t nMembers = 1;
        for (uint32_t j = i + 1; j < n; ++j)
        {
            CVertex& o = aVertices[j];
            // The keys ascend, so every later vertex lies at least this far past the centroid's
            // key.
            if (o.fSortKey - fCentroidKey > fTol)
                break;
            // Written as a negated "less than" so that a NaN distance keeps the vertex out of the
            // cluster.
            if (!(fDistanceSquared(o.vecPosition, vecCentroid) < fTolSquared))
                continue;
            o.nRep = i;
            o.nTag = nDeletedTag;
            // Summed in double and divided afresh for each member, so that float rounding does not
            // build up in the moving centroid.
            vecSum += TY3Vector<double>(o.vecPosition);
            ++nMembers;
            vecCentroid = TY3Vector<float>(vecSum / double(nMembers));
            fCentroidKey = CVertex::fComputeSortKey(vecCentroid);
        }
        if (nMembers > 1)
            aVertices[i].vecPosition = vecCentroid;
    }

    oProgress.BeginStep(3);
    uint32_t nDegenerate = 0;
    uint32_t nNonManifold = 0;
    const uint32_t nTriangles = uint32_t(aTriangles.size());
    std::unordered_map<uint64_t, uint32_t> mapCornerSets;
    mapCornerSets.reserve(nTriangles);
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        if (oProgress.bAbortAt(t, nTriangles))
            return 0;
        CTriangle& o = aTriangles[t];
        // Creation index to sorted place to cluster head.
        for (uint32_t& c : o.anVertices)
            c = aVertices[aSortedPosition[c]].nRep;
        if (bIsDegenerate(o.anVertices))
        {
            // Deleted triangles are marked, not erased, so the indices held in mapCornerSets stay
            // valid.
            SetTriangleKey(t, nDeletedTag);
            ++nDegenerate;
            continue;
        }
        o.CalculateCrossProduct(aVertices);
        // Not yet normalised, the cross product is as long as twice the triangle's area; at a
        // tolerance of 0.1 slivers are those below 0.01.
        if (bRemoveSlivers && o.vecNormal.rLength() < fTolSquared)
        {
            SetTriangleKey(t, nDeletedTag);
            ++nDegenerate;
            continue;
        }
        o.vecNormal.rNormalize();
        const auto [it, bNew] = mapCornerSets.try_emplace(nCornerSetKey(o.anVertices), t);
        if (bNew)
            continue;
        CTriangle& oEarlier = aTriangles[it->second];
        if (!bSameCorners(o.anVertices, oEarlier.anVertices))
            continue;
        // A duplicate; a reversed pair encloses nothing, so both go.
        SetTriangleKey(t, nDeletedTag);
        ++nNonManifold;
        // The key test keeps a triangle from being counted twice: of one triangle and two reversed
        // copies, the first copy removes two and the second only itself.
        if (o.vecNormal.rDot(oEarlier.vecNormal) < 0.0f && oEarlier.nKey != nDeletedTag)
        {
            SetTriangleKey(it->second, nDeletedTag);
            ++nNonManifold;
        }
    }

    oProgress.BeginStep(4);
    if (nDegenerate)
        ReportInfo("Deleted degenerate triangles during welding: ", nDegenerate);
    if (nNonManifold)
        ReportInfo("Deleted non-manifold triangles during welding: ", nNonManifold);

    // Edge census: sorted edge keys, each run's length is the edge's use count.
    oProgress.BeginStep(5);
    std::vector<uint64_t> anEdges;
    anEdges.reserve(size_t(nTriangles) * 3);
    for (const CTriangle& o : aTriangles)
    {
        if (o.nKey == nDeletedTag)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t a = o.anVertices[k], b = o.anVertices[(k + 1) % 3];
            // Smaller index in the high half, so 7 to 3 and 3 to 7 give the same key.
            anEdges.push_back(uint64_t(std::min(a, b)) << 32 | std::max(a, b));
        }
    }
    std::sort(anEdges.begin(), anEdges.end());
    if (oProgress.bAbort())
        return 0;
    oProgress.BeginStep(6);
    int64_t nNaked = 0, nNonManifoldEdges = 0;
    for (size_t i = 0; i < anEdges.size();)
    {
        size_t j = i + 1;
        while (j < anEdges.size() && anEdges[j] == anEdges[i])
            ++j;
        // Two uses make a closed edge, one a naked edge, more than two a non-manifold one;
        // direction is not looked at.
        if (j - i == 1)
            ++nNaked;
        else if (j - i > 2)
            ++nNonManifoldEdges;
        i = j;
    }
    if (nNaked)
        ReportWarning("Naked edges after welding: ", nNaked);
    if (nNonManifoldEdges)
        ReportWarning("Non-manifold edges after welding: ", nNonManifoldEdges);
    // An aborted run returns earlier and leaves both flags unwritten, and its 0 looks like a run
    // that deleted nothing.
    if (pbNakedEdges)
        *pbNakedEdges = nNaked != 0;
    if (pbNonManifoldEdges)
        *pbNonManifoldEdges = nNonManifoldEdges != 0;
    return nDegenerate + nNonManifold;
}

} // namespace Kv
