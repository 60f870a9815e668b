// Orientation and splitting of a solid (its edge analysis and hole patching have files of
// their own).

#include "Mesh/HalfEdgeOrder.h"
#include "Mesh/MeshSteps.h"
#include "Mesh/Solid.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace Kv
{

namespace
{

using SInfo = CSolid::STriangleInfo;

// Depth-first over valid neighbours from a start triangle, the parent of each triangle kept
// in anParent (SInfo::nNone: not reached). Calls fnVisit(triangle, parent) when a triangle is
// reached for the first time, the start with itself as parent.
template <class TVisit>
void WalkNeighbours(const std::vector<SInfo>& aInfos, std::vector<uint32_t>& anParent, uint32_t nStart,
                    TVisit&& fnVisit)
{
    // No stack is needed: the parent links lead back, and each return to a triangle scans its
    // neighbours again from the first. For a strip 0-1-2 started at 0 the visits are 0, 1, 2, then
    // h climbs back to 0 and the walk ends. nStart must be a valid index; it is visited even when
    // it already has a parent.
    const uint32_t nCount = uint32_t(aInfos.size());
    anParent[nStart] = nStart;
    fnVisit(nStart, nStart);
    uint32_t h = nStart;
    for (;;)
    {
        const SInfo& oInfo = aInfos[h];
        uint32_t m = SInfo::nNone;
        for (uint32_t i = 0; i < oInfo.nNeighbourCount(); ++i)
        {
            const uint32_t n = oInfo.anNeighbours[i];
            // An entry at or past the record count is passed over, so it is never used as an
            // index.
            if (n < nCount && anParent[n] == SInfo::nNone)
            {
                m = n;
                break;
            }
        }
        if (m != SInfo::nNone)
        {
            // The parent is set before the descent, so a ring of neighbours cannot enter m a
            // second time.
            anParent[m] = h;
            fnVisit(m, h);
            h = m;
        }
        else if (h == nStart)
            return;
        else
            h = anParent[h];
    }
}

} // namespace

// Carries one winding outwards from triangle 0 over the neighbour links, then lets the areas of
// turned and kept triangles decide which of the two possible orientations stays. While
// non-manifold vertices or edges remain it only reports them, because across an edge with more
// than two triangles no consistent winding need exist. Triangles with no neighbour path to
// triangle 0 are not reached by the walk.
void CSolid::FixMeshNormals()
{
    if (!aUnfixedVertices.empty())
    {
        MeshSteps::ReportWarning("Unfixed Non-Manifold Vertices Before Fixing Mesh Normals: ",
                                 int64_t(aUnfixedVertices.size()));
        return;
    }
    if (!aUnfixedEdges.empty())
    {
        MeshSteps::ReportWarning("Unfixed Non-Manifold Edges Before Fixing Mesh Normals: ",
                                 int64_t(aUnfixedEdges.size()));
        return;
    }
    const uint32_t nTriangles = nTriangleCount();
    // The walk below starts at triangle 0 without a check of its own, so at least one record and
    // one triangle have to exist.
    if (aTriangleInfos.empty() || aVertices.empty() || aTriangles.empty())
    {
        MeshSteps::ReportLevel("Warning", YTr("Nothing to Compute Mesh Normals From: #Of Triangle Infos: ") +
                                              QString::number(aTriangleInfos.size()) +
                                              YTr(", #Of Vertices: ") + QString::number(nVertexCount()) +
                                              YTr(", #Of Triangles: ") + QString::number(nTriangles));
        return;
    }

    // The walk keeps its marks in the records: a triangle marked by an earlier walk is not
    // entered again.
    std::vector<uint32_t> anMarks(aTriangleInfos.size());
    for (size_t t = 0; t < aTriangleInfos.size(); ++t)
        anMarks[t] = aTriangleInfos[t].nMark;
    // The start triangle counts in neither sum, as it is compared with nothing.
    double dFlipped = 0, dKept = 0;
    WalkNeighbours(aTriangleInfos, anMarks, 0,
                   [&](uint32_t m, uint32_t h)
                   {
                       if (m == h || m >= nTriangles || h >= nTriangles)
                           return;
                       // The area must be current before either sum takes it. The parent h was
                       // visited earlier, so m is compared with h's corrected corners and not with
                       // the winding h came with.
                       UpdateTriangleArea(m);
                       const uint32_t* pnH = &aTriangles[3 * size_t(h)];
                       const uint32_t* pnM = &aTriangles[3 * size_t(m)];
                       // The shared edge runs the same way in both when, for some rotation of
                       // m's corners, two of them sit where h has them.
                       bool bAgainst = false;
                       // With h = (a, b, c), a neighbour (a, b, d) matches in two places at r = 0
                       // and is against h. A neighbour (b, a, d) runs the shared edge the other
                       // way and matches in at most one place for each r, so it is kept.
                       for (int r = 0; r < 3 && !bAgainst; ++r)
                       {
                           int nSame = 0;
                           for (int i = 0; i < 3; ++i)
                               nSame += pnM[(i + r) % 3] == pnH[i] ? 1 : 0;
                           bAgainst = nSame >= 2;
                       }
                       if (bAgainst)
                       {
                           // Turning m now, before the walk goes on, is what lets m's own
                           // neighbours be compared with it.
                           ReverseTriangle(m);
                           dFlipped += aTriangleInfos[m].fArea;
                       }
                       else
                           dKept += aTriangleInfos[m].fArea;
                   });
    // With the marks stored, another call over the same links visits triangle 0 alone, both sums
    // stay 0 and nothing is turned.
    for (size_t t = 0; t < aTriangleInfos.size(); ++t)
        aTriangleInfos[t].nMark = anMarks[t];
    // With 6 units of area turned and 4 kept, most of the surface disagreed with triangle 0, so
    // the orientation is flipped in favour of the larger part. On a tie the winding of triangle 0
    // stays.
    if (dFlipped > dKept)
        FlipOrientation();
}

// Appends one new solid for each group of triangles joined by neighbour links. A first pass lists
// the groups, a second copies each with its own vertex and triangle numbers. This solid keeps its
// geometry and loses only its marks. Without fixed edges, or with fewer than two groups, the list
// is left as it came.
void CSolid::SplitIntoConnectedSolids(std::vector<std::shared_ptr<CSolid>>& apoSolids)
{
    if (aFixedEdges.empty())
        return;
    const uint32_t nTriangles = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleInfos.size()));
    const uint32_t nVertices = nVertexCount();

    // Components in walk order, with their distinct vertex counts.
    std::vector<uint32_t> anParent(aTriangleInfos.size(), SInfo::nNone);
    std::vector<uint32_t> anOrder;
    anOrder.reserve(nTriangles);
    std::vector<size_t> anComponentStart;
    std::vector<uint32_t> anComponentVertices;
    std::vector<uint32_t> anVertexStamp(nVertices, 0);
    for (uint32_t nStart = 0; nStart < nTriangles; ++nStart)
    {
        if (anParent[nStart] != SInfo::nNone)
            continue;
        anComponentStart.push_back(anOrder.size());
        // Stamps count from 1 because 0 means not seen yet. Comparing with the current stamp saves
        // clearing the array between components, and a vertex touched by two components is counted
        // once in each.
        const uint32_t nStamp = uint32_t(anComponentStart.size());
        uint32_t nDistinct = 0;
        WalkNeighbours(aTriangleInfos, anParent, nStart,
                       [&](uint32_t t, uint32_t)
                       {
                           anOrder.push_back(t);
                           for (int j = 0; j < 3; ++j)
                           {
                               uint32_t& nVertexStamp = anVertexStamp[aTriangles[3 * size_t(t) + j]];
                               if (nVertexStamp != nStamp)
                               {
                                   nVertexStamp = nStamp;
                                   ++nDistinct;
                               }
                           }
                       });
        anComponentVertices.push_back(nDistinct);
    }
    for (SInfo& oInfo : aTriangleInfos)
        oInfo.nMark = SInfo::nNone;
    const size_t nComponents = anComponentStart.size();
    if (nComponents < 2)
        return;
    // A closing entry lets component c be the range from start c to start c + 1: for 12 and 8
    // triangles the starts are 0, 12, 20.
    anComponentStart.push_back(anOrder.size());

    // Entries are erased from these copies as they are handed out, so the second triangle at an
    // edge does not list it again. What two pieces share goes to the piece that reaches it first.
    std::unordered_set<uint64_t> oFixed(aFixedEdges.begin(), aFixedEdges.end());
    std::unordered_set<uint64_t> oUnfixed(aUnfixedEdges.begin(), aUnfixedEdges.end());
    std::unordered_set<uint64_t> oBoundary(aBoundaryEdges.begin(), aBoundaryEdges.end());
    std::unordered_set<uint32_t> oUnfixedVertices(aUnfixedVertices.begin(), aUnfixedVertices.end());
    std::vector<uint32_t> anNewVertex(nVertices, SInfo::nNone);
    std::vector<uint32_t> anNewTriangle(aTriangleInfos.size(), SInfo::nNone);
    const bool bColors = !aVertexColors.empty(), bUVs = !aTriangleUVs.empty();
    const bool bColorIndices = !aTriangleColorIndices.empty();

    for (size_t c = 0; c < nComponents; ++c)
    {
        const size_t nBegin = anComponentStart[c], nEnd = anComponentStart[c + 1];
        auto poSolid = std::make_shared<CSolid>(anComponentVertices[c], uint32_t(nEnd - nBegin));
        CSolid& o = *poSolid;
        // The piece joins the list before it is filled, so it stays there even if its manifold
        // step fails below.
        apoSolids.push_back(poSolid);
        o.bEdgesAnalysed = bEdgesAnalysed;
        std::vector<uint32_t> anUsed;
        for (size_t i = nBegin; i < nEnd; ++i)
        {
            const uint32_t t = anOrder[i];
            const uint32_t* pn = &aTriangles[3 * size_t(t)];
            uint32_t anCorners[3];
            for (int j = 0; j < 3; ++j)
            {
                const uint32_t v = pn[j];
                if (anNewVertex[v] == SInfo::nNone)
                {
                    // The number is taken before the coordinates are appended, so the first vertex
                    // of a piece becomes 0.
                    anNewVertex[v] = o.nVertexCount();
                    anUsed.push_back(v);
                    const TY3Vector<float> vec = vecVertex(v);
                    o.aVertices.insert(o.aVertices.end(), {vec.x, vec.y, vec.z});
                    o.oBoundingBox.IncludePoint(vec);
                    if (bColors)
                        o.aVertexColors.insert(o.aVertexColors.end(), aVertexColors.begin() + 4 * size_t(v),
                                               aVertexColors.begin() + 4 * size_t(v) + 4);
                }
                anCorners[j] = anNewVertex[v];
                o.aTriangles.push_back(anCorners[j]);
                if (oUnfixedVertices.erase(v))
                    o.aUnfixedVertices.push_back(anCorners[j]);
            }
            for (int j = 0; j < 3; ++j)
            {
                const uint64_t nKey = nEdgeKey(pn[j], pn[(j + 1) % 3]);
                // The key has to be built again from the new corners, since renumbering can change
                // which end of an edge has the smaller index.
                const uint64_t nNewKey = nEdgeKey(anCorners[j], anCorners[(j + 1) % 3]);
                if (oFixed.erase(nKey))
                    o.aFixedEdges.push_back(nNewKey);
                else if (oUnfixed.erase(nKey))
                    o.aUnfixedEdges.push_back(nNewKey);
                else if (oBoundary.erase(nKey))
                    o.aBoundaryEdges.push_back(nNewKey);
            }
            if (bUVs)
                o.aTriangleUVs.insert(o.aTriangleUVs.end(), aTriangleUVs.begin() + 6 * size_t(t),
                                      aTriangleUVs.begin() + 6 * size_t(t) + 6);
            if (bColorIndices)
            {
                const uint32_t nIndex = aTriangleColorIndices[t];
                const QString strColor =
                    nIndex < aTriangleColors.size() ? aTriangleColors[nIndex] : QString();
                auto it = std::find(o.aTriangleColors.begin(), o.aTriangleColors.end(), strColor);
                // For a colour new to this piece the search ends at the palette's size, which is
                // the index the colour gets when it is appended next. The palette thus holds just
                // the colours the piece uses, without repeats.
                o.aTriangleColorIndices.push_back(uint32_t(it - o.aTriangleColors.begin()));
                if (it == o.aTriangleColors.end())
                    o.aTriangleColors.push_back(strColor);
            }
            anNewTriangle[t] = uint32_t(i - nBegin);
            o.aTriangleInfos.push_back(aTriangleInfos[t]);
            o.aTriangleInfos.back().nMark = SInfo::nNone;
        }
        // Neighbours are renumbered in a pass of their own because a triangle may point to one
        // that comes later in walk order and had no new number when its record was copied.
        for (SInfo& oInfo : o.aTriangleInfos)
        {
            for (uint32_t k = 0; k < oInfo.nNeighbourCount(); ++k)
            {
                if (oInfo.anNeighbours[k] < anNewTriangle.size())
                    oInfo.anNeighbours[k] = anNewTriangle[oInfo.anNeighbours[k]];
            }
        }
        // Resetting only the used entries keeps the cost in proportion to the piece. Without it, a
        // vertex where two pieces touch would carry its old number into the next piece instead of
        // being copied there.
        for (uint32_t v : anUsed)
            anNewVertex[v] = SInfo::nNone;
        const bool bAnalysed = o.EnforceManifoldness();
        o.aFixedEdges.shrink_to_fit();
        o.aUnfixedEdges.shrink_to_fit();
        o.aBoundaryEdges.shrink_to_fit();
        // The piece inherits the analysis, so its watertightness is that of its own edges.
        o.bWatertight = o.aBoundaryEdges.empty();
        // A failure ends the split: the list then holds the pieces up to and including the failed
        // one, and the rest are not made.
        if (!bAnalysed)
            return;
    }
}

} // namespace Kv
