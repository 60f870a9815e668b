// Edge analysis, hole patching, orientation and splitting of a solid.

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
constexpr uint32_t nNone = SInfo::nNone;

uint32_t nPrevRecord(uint32_t h)
{
    return h - h % 3 + (h + 2) % 3;
}

uint32_t nNextRecord(uint32_t h)
{
    return h - h % 3 + (h + 1) % 3;
}

// Appends b to a's neighbours unless it is there already or a has three.
void AddNeighbour(SInfo& oA, uint32_t b)
{
    const uint32_t n = oA.nNeighbourCount();
    for (uint32_t i = 0; i < n; ++i)
    {
        if (oA.anNeighbours[i] == b)
            return;
    }
    if (n == 3)
        return;
    oA.anNeighbours[n] = b;
    oA.nFlags = (oA.nFlags & ~SInfo::nNeighbourCountMask) | (n + 1);
}

void LinkNeighbours(std::vector<SInfo>& aInfos, uint32_t a, uint32_t b)
{
    AddNeighbour(aInfos[a], b);
    AddNeighbour(aInfos[b], a);
}

// Depth-first over valid neighbours from a start triangle, the parent of each triangle kept
// in anParent (nNone: not reached). Calls fnVisit(triangle, parent) when a triangle is
// reached for the first time, the start with itself as parent.
template <class TVisit>
void WalkNeighbours(const std::vector<SInfo>& aInfos, std::vector<uint32_t>& anParent, uint32_t nStart,
                    TVisit&& fnVisit)
{
    const uint32_t nCount = uint32_t(aInfos.size());
    anParent[nStart] = nStart;
    fnVisit(nStart, nStart);
    uint32_t h = nStart;
    for (;;)
    {
        const SInfo& oInfo = aInfos[h];
        uint32_t m = nNone;
        for (uint32_t i = 0; i < oInfo.nNeighbourCount(); ++i)
        {
            const uint32_t n = oInfo.anNeighbours[i];
            if (n < nCount && anParent[n] == nNone)
            {
                m = n;
                break;
            }
        }
        if (m != nNone)
        {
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

bool CSolid::EnforceManifoldness()
{
    if (bEdgesAnalysed)
        return true;
    bEdgesAnalysed = true;

    const uint32_t nTriangles = nTriangleCount();
    aTriangleInfos.resize(nTriangles);
    // Sized for every corner, so that a broken index cannot write out of range.
    const size_t nVertexSlots = Kv::nVertexSlots(aTriangles, nVertexCount());

    // Half-edge 3t + j runs from corner j to corner j + 1 of triangle t; its ends are read
    // from the triangle, only its twin is stored. Records ordered by edge key and then by
    // record give both the twins (consecutive records of one key, so a third is linked with
    // the second) and a repeatable pairing of four-fold edges.
    auto nFromOf = [this](uint32_t h) { return aTriangles[h]; };
    auto nToOf = [this](uint32_t h) { return aTriangles[nNextRecord(h)]; };
    const size_t nRecords = 3 * size_t(nTriangles);
    std::vector<uint32_t> anTwin(nRecords, nNone);
    std::vector<uint32_t> anLeaving(nVertexSlots, 0);
    std::vector<uint32_t> anLastLeaving(nVertexSlots, nNone);
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        for (uint32_t h = 3 * t; h < 3 * t + 3; ++h)
        {
            ++anLeaving[nFromOf(h)];
            anLastLeaving[nFromOf(h)] = h;
        }
        aTriangleInfos[t].nFlags &= ~uint32_t(SInfo::nAnalysisMask);
    }
    std::vector<uint32_t> anOrder = anHalfEdgesByKey(aTriangles, nVertexSlots);
    aBoundaryEdges.clear();
    aFixedEdges.clear();
    aUnfixedEdges.clear();

    std::vector<bool> abNonManifold(nVertexSlots, false);
    auto nKeyOf = [&](uint32_t h) { return nEdgeKey(nFromOf(h), nToOf(h)); };
    for (size_t i = 0; i < nRecords;)
    {
        const uint64_t nKey = nKeyOf(anOrder[i]);
        size_t nEnd = i + 1;
        while (nEnd < nRecords && nKeyOf(anOrder[nEnd]) == nKey)
            ++nEnd;
        for (size_t k = i + 1; k < nEnd; ++k)
        {
            anTwin[anOrder[k - 1]] = anOrder[k];
            anTwin[anOrder[k]] = anOrder[k - 1];
        }
        const size_t nRun = nEnd - i;
        const uint32_t a = uint32_t(nKey >> 32), b = uint32_t(nKey);
        ++nEdges;
        if (nRun == 1)
        {
            aBoundaryEdges.push_back(nKey);
            bWatertight = false;
            const uint32_t h = anOrder[i], t = h / 3;
            SInfo& oInfo = aTriangleInfos[t];
            const uint32_t* pn = &aTriangles[3 * size_t(t)];
            auto bJoins = [a, b](uint32_t p, uint32_t q) { return (p == a && q == b) || (p == b && q == a); };
            oInfo.nFlags += 1u << SInfo::nBoundaryCountShift;
            if (bJoins(pn[0], pn[1]))
                oInfo.nFlags |= SInfo::nBoundaryEdge01;
            else if (bJoins(pn[1], pn[2]))
                oInfo.nFlags |= SInfo::nBoundaryEdge12;
            else
                oInfo.nFlags |= SInfo::nBoundaryEdge20;
        }
        else if (nRun == 2)
            LinkNeighbours(aTriangleInfos, anOrder[i] / 3, anOrder[i + 1] / 3);
        else
        {
            abNonManifold[a] = abNonManifold[b] = true;
            bool bFixed = false;
            if (nRun == 4)
            {
                // Per direction the first two triangles; a third in one direction spoils it.
                uint32_t aanTriangles[2][2];
                int anCount[2] = {0, 0};
                bool bThird = false;
                for (size_t k = i; k < nEnd && !bThird; ++k)
                {
                    const uint32_t h = anOrder[k];
                    const int iDirection = nFromOf(h) < nToOf(h) ? 1 : 0;
                    if (anCount[iDirection] == 2)
                        bThird = true;
                    else
                        aanTriangles[iDirection][anCount[iDirection]++] = anOrder[k] / 3;
                }
                bFixed = anCount[0] == 2 && anCount[1] == 2;
                if (bFixed)
                {
                    LinkNeighbours(aTriangleInfos, aanTriangles[0][0], aanTriangles[1][0]);
                    LinkNeighbours(aTriangleInfos, aanTriangles[0][1], aanTriangles[1][1]);
                }
            }
            (bFixed ? aFixedEdges : aUnfixedEdges).push_back(nKey);
        }
        i = nEnd;
    }
    aBoundaryEdges.shrink_to_fit();
    aFixedEdges.shrink_to_fit();
    aUnfixedEdges.shrink_to_fit();
    aUnfixedVertices.clear();
    anOrder = {};

    // Walk the fan of every manifold vertex. A record's visit stamp is the vertex walked + 1.
    std::vector<uint32_t> anVisited(anTwin.size(), 0);
    for (size_t nSlot = 0; nSlot < nVertexSlots; ++nSlot)
    {
        const uint32_t v = uint32_t(nSlot);
        if (anLeaving[v] == 0 || abNonManifold[v])
            continue;
        abNonManifold[v] = true;
        const uint32_t nStamp = v + 1;
        uint32_t nFailed = nNone;
        auto bVisit = [&](uint32_t h)
        {
            if (anVisited[h] == nStamp)
            {
                nFailed = h;
                return false;
            }
            anVisited[h] = nStamp;
            return true;
        };
        auto bSameWay = [&](uint32_t h, uint32_t g)
        { return nFromOf(h) == nFromOf(g) && nToOf(h) == nToOf(g); };

        // Phase A: round the fan in the winding's direction; the flag tells that the walk
        // now follows edges into v because it crossed a triangle wound the other way.
        const uint32_t h0 = anLastLeaving[v];
        uint32_t nCount = 0;
        bool bFlag = false, bClosed = false;
        for (uint32_t h = h0; anTwin[h] != nNone;)
        {
            const uint32_t nTwin = anTwin[h];
            if (bSameWay(h, nTwin))
                bFlag = !bFlag;
            const uint32_t nNext = bFlag ? nPrevRecord(nTwin) : nNextRecord(nTwin);
            if (!bVisit(nNext))
                break;
            ++nCount;
            if (nNext == h0)
            {
                bClosed = true;
                break;
            }
            h = nNext;
        }
        // Phase B: the fan is open; round it the other way from the start.
        if (!bClosed && nFailed == nNone)
        {
            uint32_t h = nPrevRecord(h0);
            bFlag = false;
            if (bVisit(h))
            {
                ++nCount;
                while (anTwin[h] != nNone)
                {
                    const uint32_t nTwin = anTwin[h];
                    if (bSameWay(h, nTwin))
                        bFlag = !bFlag;
                    const uint32_t nNext = bFlag ? nNextRecord(nTwin) : nPrevRecord(nTwin);
                    if (!bVisit(nNext))
                        break;
                    const uint32_t nNextTwin = anTwin[nNext];
                    if (nNextTwin != nNone && !bVisit(nNextTwin))
                        break;
                    ++nCount;
                    if (nNextTwin == nNone)
                        break;
                    h = nNext;
                }
            }
        }
        if (nFailed != nNone)
        {
            const QString strText = YTr("CSolid::EnforceManifoldness: Half-edge ") +
                                    QString::number(nFailed) + YTr(" of vertex ") + QString::number(v) +
                                    YTr(" was visited more than once in a circulation!");
            std::fprintf(stderr, "%s\n", strText.toUtf8().constData());
            YSetError(strText);
            return false;
        }
        if (nCount != anLeaving[v])
            aUnfixedVertices.push_back(v);
    }
    aUnfixedVertices.shrink_to_fit();
    return true;
}

bool CSolid::bPatchHoles()
{
    if (bWatertight)
        return true;

    struct SEdge
    {
        uint32_t nFrom, nTo, nTriangle;
        // The corner of its triangle off the edge.
        uint32_t nApex;
        bool bAlive;
    };
    struct SCandidate
    {
        float fScore;
        uint32_t nFirst, nSecond;
        // The ear (s, a, b): s shared, a the first edge's other end, b the second's.
        uint32_t s, a, b;
        // Lowest score first; equal scores in the order the candidates were made.
        bool operator>(const SCandidate& o) const
        {
            if (fScore != o.fScore)
                return fScore > o.fScore;
            return nFirst != o.nFirst ? nFirst > o.nFirst : nSecond > o.nSecond;
        }
    };

    std::vector<SEdge> aEdges;
    const uint32_t nTriangles = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleInfos.size()));
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        const uint32_t* pn = &aTriangles[3 * size_t(t)];
        for (uint32_t j = 0; j < 3; ++j)
        {
            if (aTriangleInfos[t].nFlags & (SInfo::nBoundaryEdge01 << j))
                aEdges.push_back({pn[j], pn[(j + 1) % 3], t, pn[(j + 2) % 3], true});
        }
    }
    const size_t nBoundary = aEdges.size();
    if (nBoundary < 3)
        return false;
    aTriangles.reserve(aTriangles.size() + 3 * (nBoundary - 2));
    aTriangleInfos.reserve(aTriangleInfos.size() + nBoundary - 2);

    auto vecPoint = [this](uint32_t n) { return vecVertex(n); };
    // How far the triangle towards c continues the one towards b across the edge p0-a:
    // 2 flat, 0 folded back.
    auto fFold = [&](uint32_t p0, uint32_t a, uint32_t b, uint32_t c)
    {
        const TY3Vector<float> vecP0 = vecPoint(p0);
        const TY3Vector<float> d = vecPoint(a) - vecP0;
        const float m = d.rLengthSqr();
        if (m <= 1e-6f)
            return 1.0f;
        TY3Vector<float> u = vecPoint(b) - vecP0, w = vecPoint(c) - vecP0;
        u -= d * (u.rDot(d) / m);
        w -= d * (w.rDot(d) / m);
        u.rNormalize();
        w.rNormalize();
        return 1.0f - u.rDot(w);
    };

    std::priority_queue<SCandidate, std::vector<SCandidate>, std::greater<SCandidate>> oCandidates;
    // Boundary edges by vertex, in list order; removed edges stay and are skipped.
    std::unordered_map<uint32_t, std::vector<uint32_t>> oEdgesAt;
    auto AddCandidate = [&](uint32_t e, uint32_t p)
    {
        const SEdge &oE = aEdges[e], &oP = aEdges[p];
        const bool bFromShared = oE.nFrom == oP.nFrom || oE.nFrom == oP.nTo;
        const uint32_t s = bFromShared ? oE.nFrom : oE.nTo;
        const uint32_t a = bFromShared ? oE.nTo : oE.nFrom;
        const uint32_t b = oP.nFrom == s ? oP.nTo : oP.nFrom;
        float fScore = -(fFold(s, a, oE.nApex, b) * fFold(s, b, oP.nApex, a));
        // Corners that are not numbers rank last and keep the ordering strict.
        if (std::isnan(fScore))
            fScore = std::numeric_limits<float>::infinity();
        oCandidates.push({fScore, e, p, s, a, b});
    };
    for (uint32_t e = 0; e < nBoundary; ++e)
    {
        oEdgesAt[aEdges[e].nFrom].push_back(e);
        if (aEdges[e].nTo != aEdges[e].nFrom)
            oEdgesAt[aEdges[e].nTo].push_back(e);
    }
    for (uint32_t e = 0; e < nBoundary; ++e)
    {
        // Each pair once, at the vertex the pair's ear would share.
        const SEdge& oE = aEdges[e];
        std::vector<uint32_t> anPartners;
        for (uint32_t x : {oE.nFrom, oE.nTo})
        {
            for (uint32_t p : oEdgesAt[x])
            {
                if (p > e && aEdges[p].nTriangle != oE.nTriangle)
                    anPartners.push_back(p);
            }
        }
        std::sort(anPartners.begin(), anPartners.end());
        anPartners.erase(std::unique(anPartners.begin(), anPartners.end()), anPartners.end());
        for (uint32_t p : anPartners)
            AddCandidate(e, p);
    }

    size_t nRemaining = nBoundary;
    uint32_t nCreated = 0;
    while (nRemaining > 2)
    {
        // Candidates of removed edges are dropped as they come up.
        while (!oCandidates.empty() &&
               !(aEdges[oCandidates.top().nFirst].bAlive && aEdges[oCandidates.top().nSecond].bAlive))
            oCandidates.pop();
        if (oCandidates.empty())
            break;
        const SCandidate c = oCandidates.top();
        oCandidates.pop();

        const uint32_t nNew = nTriangleCount();
        aTriangles.insert(aTriangles.end(), {c.s, c.a, c.b});
        aTriangleInfos.emplace_back();
        // Keep the attribute arrays complete: zero UVs, the colour of the triangle beside.
        if (!aTriangleUVs.empty())
            aTriangleUVs.resize(aTriangleUVs.size() + 6, 0.0f);
        if (!aTriangleColorIndices.empty())
        {
            const uint32_t nBeside = aEdges[c.nFirst].nTriangle;
            aTriangleColorIndices.push_back(
                nBeside < aTriangleColorIndices.size() ? aTriangleColorIndices[nBeside] : 0);
        }
        ++nCreated;
        aEdges[c.nFirst].bAlive = aEdges[c.nSecond].bAlive = false;
        nRemaining -= 2;

        uint32_t nClosing = nNone;
        for (uint32_t e : oEdgesAt[c.a])
        {
            const SEdge& oEdge = aEdges[e];
            if (oEdge.bAlive &&
                ((oEdge.nFrom == c.a && oEdge.nTo == c.b) || (oEdge.nFrom == c.b && oEdge.nTo == c.a)))
            {
                nClosing = e;
                break;
            }
        }
        if (nClosing != nNone)
        {
            // The ear closed a three-edge hole.
            aEdges[nClosing].bAlive = false;
            --nRemaining;
            continue;
        }
        const uint32_t nEdge = uint32_t(aEdges.size());
        aEdges.push_back({c.a, c.b, nNew, c.s, true});
        ++nRemaining;
        std::vector<uint32_t> anPartners;
        for (uint32_t x : {c.a, c.b})
        {
            for (uint32_t p : oEdgesAt[x])
            {
                if (aEdges[p].bAlive)
                    anPartners.push_back(p);
            }
        }
        std::sort(anPartners.begin(), anPartners.end());
        anPartners.erase(std::unique(anPartners.begin(), anPartners.end()), anPartners.end());
        oEdgesAt[c.a].push_back(nEdge);
        if (c.b != c.a)
            oEdgesAt[c.b].push_back(nEdge);
        for (uint32_t p : anPartners)
            AddCandidate(nEdge, p);
    }

    MeshSteps::ReportLevel("Info", YTr("Created ") + QString::number(nCreated) +
                                       YTr(" triangles during hole patching"));
    if (nRemaining != 0)
        return false;
    bWatertight = true;
    bEdgesAnalysed = false;
    const bool bAnalysed = EnforceManifoldness();
    return bAnalysed && bWatertight;
}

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
    double dFlipped = 0, dKept = 0;
    WalkNeighbours(aTriangleInfos, anMarks, 0,
                   [&](uint32_t m, uint32_t h)
                   {
                       if (m == h || m >= nTriangles || h >= nTriangles)
                           return;
                       UpdateTriangleArea(m);
                       const uint32_t* pnH = &aTriangles[3 * size_t(h)];
                       const uint32_t* pnM = &aTriangles[3 * size_t(m)];
                       // The shared edge runs the same way in both when, for some rotation of
                       // m's corners, two of them sit where h has them.
                       bool bAgainst = false;
                       for (int r = 0; r < 3 && !bAgainst; ++r)
                       {
                           int nSame = 0;
                           for (int i = 0; i < 3; ++i)
                               nSame += pnM[(i + r) % 3] == pnH[i] ? 1 : 0;
                           bAgainst = nSame >= 2;
                       }
                       if (bAgainst)
                       {
                           ReverseTriangle(m);
                           dFlipped += aTriangleInfos[m].fArea;
                       }
                       else
                           dKept += aTriangleInfos[m].fArea;
                   });
    for (size_t t = 0; t < aTriangleInfos.size(); ++t)
        aTriangleInfos[t].nMark = anMarks[t];
    if (dFlipped > dKept)
        FlipOrientation();
}

void CSolid::SplitIntoConnectedSolids(std::vector<std::shared_ptr<CSolid>>& apoSolids)
{
    if (aFixedEdges.empty())
        return;
    const uint32_t nTriangles = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleInfos.size()));
    const uint32_t nVertices = nVertexCount();

    // Components in walk order, with their distinct vertex counts.
    std::vector<uint32_t> anParent(aTriangleInfos.size(), nNone);
    std::vector<uint32_t> anOrder;
    anOrder.reserve(nTriangles);
    std::vector<size_t> anComponentStart;
    std::vector<uint32_t> anComponentVertices;
    std::vector<uint32_t> anVertexStamp(nVertices, 0);
    for (uint32_t nStart = 0; nStart < nTriangles; ++nStart)
    {
        if (anParent[nStart] != nNone)
            continue;
        anComponentStart.push_back(anOrder.size());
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
        oInfo.nMark = nNone;
    const size_t nComponents = anComponentStart.size();
    if (nComponents < 2)
        return;
    anComponentStart.push_back(anOrder.size());

    std::unordered_set<uint64_t> oFixed(aFixedEdges.begin(), aFixedEdges.end());
    std::unordered_set<uint64_t> oUnfixed(aUnfixedEdges.begin(), aUnfixedEdges.end());
    std::unordered_set<uint64_t> oBoundary(aBoundaryEdges.begin(), aBoundaryEdges.end());
    std::unordered_set<uint32_t> oUnfixedVertices(aUnfixedVertices.begin(), aUnfixedVertices.end());
    std::vector<uint32_t> anNewVertex(nVertices, nNone);
    std::vector<uint32_t> anNewTriangle(aTriangleInfos.size(), nNone);
    const bool bColors = !aVertexColors.empty(), bUVs = !aTriangleUVs.empty();
    const bool bColorIndices = !aTriangleColorIndices.empty();

    for (size_t c = 0; c < nComponents; ++c)
    {
        const size_t nBegin = anComponentStart[c], nEnd = anComponentStart[c + 1];
        auto poSolid = std::make_shared<CSolid>(anComponentVertices[c], uint32_t(nEnd - nBegin));
        CSolid& o = *poSolid;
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
                if (anNewVertex[v] == nNone)
                {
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
                o.aTriangleColorIndices.push_back(uint32_t(it - o.aTriangleColors.begin()));
                if (it == o.aTriangleColors.end())
                    o.aTriangleColors.push_back(strColor);
            }
            anNewTriangle[t] = uint32_t(i - nBegin);
            o.aTriangleInfos.push_back(aTriangleInfos[t]);
            o.aTriangleInfos.back().nMark = nNone;
        }
        for (SInfo& oInfo : o.aTriangleInfos)
        {
            for (uint32_t k = 0; k < oInfo.nNeighbourCount(); ++k)
            {
                if (oInfo.anNeighbours[k] < anNewTriangle.size())
                    oInfo.anNeighbours[k] = anNewTriangle[oInfo.anNeighbours[k]];
            }
        }
        for (uint32_t v : anUsed)
            anNewVertex[v] = nNone;
        const bool bAnalysed = o.EnforceManifoldness();
        o.aFixedEdges.shrink_to_fit();
        o.aUnfixedEdges.shrink_to_fit();
        o.aBoundaryEdges.shrink_to_fit();
        // The piece inherits the analysis, so its watertightness is that of its own edges.
        o.bWatertight = o.aBoundaryEdges.empty();
        if (!bAnalysed)
            return;
    }
}

} // namespace Kv
