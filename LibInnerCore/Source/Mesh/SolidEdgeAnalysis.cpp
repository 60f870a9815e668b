// Edge analysis of a solid: every edge classified by the triangles that share it (boundary,
// manifold, four-fold and paired, otherwise non-manifold), neighbours linked across the
// manifold and paired edges, then the fan of every manifold vertex walked to find the
// vertices whose triangles form more than one fan.

#include "Mesh/HalfEdgeOrder.h"
#include "Mesh/Solid.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <cstdio>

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

// Half-edge 3t + j runs from corner j to corner j + 1 of triangle t; its ends are read from
// the triangle, only its twin is stored. Records ordered by edge key and then by record give
// both the twins (consecutive records of one key, so a third is linked with the second) and
// a repeatable pairing of four-fold edges.
class CEdgeAnalysis
{
public:
    explicit CEdgeAnalysis(CSolid& oSolid)
        : o(oSolid), m_nTriangles(oSolid.nTriangleCount()),
          // Sized for every corner, so that a broken index cannot write out of range.
          m_nVertexSlots(Kv::nVertexSlots(oSolid.aTriangles, oSolid.nVertexCount())),
          m_nRecords(3 * size_t(m_nTriangles)), m_anTwin(m_nRecords, nNone), m_anLeaving(m_nVertexSlots, 0),
          m_anLastLeaving(m_nVertexSlots, nNone), m_abNonManifold(m_nVertexSlots, false)
    {
    }

    bool bRun()
    {
        o.aTriangleInfos.resize(m_nTriangles);
        CountLeavingEdges();
        ClassifyEdges();
        return bWalkFans();
    }

private:
    uint32_t nFromOf(uint32_t h) const { return o.aTriangles[h]; }
    uint32_t nToOf(uint32_t h) const { return o.aTriangles[nNextRecord(h)]; }
    uint64_t nKeyOf(uint32_t h) const { return CSolid::nEdgeKey(nFromOf(h), nToOf(h)); }

    // Half-edges leaving each vertex, and the last of them; the analysis flags cleared.
    void CountLeavingEdges()
    {
        for (uint32_t t = 0; t < m_nTriangles; ++t)
        {
            for (uint32_t h = 3 * t; h < 3 * t + 3; ++h)
            {
                ++m_anLeaving[nFromOf(h)];
                m_anLastLeaving[nFromOf(h)] = h;
            }
            o.aTriangleInfos[t].nFlags &= ~uint32_t(SInfo::nAnalysisMask);
        }
    }

    // Each run of half-edges with one key is one edge: twins linked, and the edge recorded by
    // how many triangles share it.
    void ClassifyEdges()
    {
        std::vector<uint32_t> anOrder = anHalfEdgesByKey(o.aTriangles, m_nVertexSlots);
        o.aBoundaryEdges.clear();
        o.aFixedEdges.clear();
        o.aUnfixedEdges.clear();
        for (size_t i = 0; i < m_nRecords;)
        {
            const uint64_t nKey = nKeyOf(anOrder[i]);
            size_t nEnd = i + 1;
            while (nEnd < m_nRecords && nKeyOf(anOrder[nEnd]) == nKey)
                ++nEnd;
            for (size_t k = i + 1; k < nEnd; ++k)
            {
                m_anTwin[anOrder[k - 1]] = anOrder[k];
                m_anTwin[anOrder[k]] = anOrder[k - 1];
            }
            const size_t nRun = nEnd - i;
            ++o.nEdges;
            if (nRun == 1)
                MarkBoundaryEdge(nKey, anOrder[i]);
            else if (nRun == 2)
                LinkNeighbours(o.aTriangleInfos, anOrder[i] / 3, anOrder[i + 1] / 3);
            else
            {
                m_abNonManifold[uint32_t(nKey >> 32)] = m_abNonManifold[uint32_t(nKey)] = true;
                const bool bFixed = nRun == 4 && bPairFourFoldEdge(anOrder.data() + i);
                (bFixed ? o.aFixedEdges : o.aUnfixedEdges).push_back(nKey);
            }
            i = nEnd;
        }
        o.aBoundaryEdges.shrink_to_fit();
        o.aFixedEdges.shrink_to_fit();
        o.aUnfixedEdges.shrink_to_fit();
        o.aUnfixedVertices.clear();
    }

    // An edge of one triangle: the solid is open, the triangle counts one more boundary edge.
    void MarkBoundaryEdge(uint64_t nKey, uint32_t h)
    {
        o.aBoundaryEdges.push_back(nKey);
        o.bWatertight = false;
        const uint32_t a = uint32_t(nKey >> 32), b = uint32_t(nKey), t = h / 3;
        SInfo& oInfo = o.aTriangleInfos[t];
        const uint32_t* pn = &o.aTriangles[3 * size_t(t)];
        auto bJoins = [a, b](uint32_t p, uint32_t q) { return (p == a && q == b) || (p == b && q == a); };
        oInfo.nFlags += 1u << SInfo::nBoundaryCountShift;
        if (bJoins(pn[0], pn[1]))
            oInfo.nFlags |= SInfo::nBoundaryEdge01;
        else if (bJoins(pn[1], pn[2]))
            oInfo.nFlags |= SInfo::nBoundaryEdge12;
        else
            oInfo.nFlags |= SInfo::nBoundaryEdge20;
    }

    // Four half-edges, two each way: the first of each direction are linked, and the second
    // of each. False (nothing linked) when one direction has more than two.
    bool bPairFourFoldEdge(const uint32_t* pnRun)
    {
        uint32_t aanTriangles[2][2];
        int anCount[2] = {0, 0};
        for (size_t k = 0; k < 4; ++k)
        {
            const uint32_t h = pnRun[k];
            const int iDirection = nFromOf(h) < nToOf(h) ? 1 : 0;
            if (anCount[iDirection] == 2)
                return false;
            aanTriangles[iDirection][anCount[iDirection]++] = h / 3;
        }
        LinkNeighbours(o.aTriangleInfos, aanTriangles[0][0], aanTriangles[1][0]);
        LinkNeighbours(o.aTriangleInfos, aanTriangles[0][1], aanTriangles[1][1]);
        return true;
    }

    // Walks the fan of every manifold vertex; a vertex whose walk does not meet all its
    // half-edges is unfixed. A record's visit stamp is the vertex walked + 1. False when a
    // walk meets a half-edge twice (reported).
    bool bWalkFans()
    {
        m_anVisited.assign(m_anTwin.size(), 0);
        for (size_t nSlot = 0; nSlot < m_nVertexSlots; ++nSlot)
        {
            const uint32_t v = uint32_t(nSlot);
            if (m_anLeaving[v] == 0 || m_abNonManifold[v])
                continue;
            m_abNonManifold[v] = true;
            m_nStamp = v + 1;
            m_nFailed = nNone;
            const uint32_t nCount = nWalkFan(v);
            if (m_nFailed != nNone)
            {
                const QString strText = YTr("CSolid::EnforceManifoldness: Half-edge ") +
                                        QString::number(m_nFailed) + YTr(" of vertex ") + QString::number(v) +
                                        YTr(" was visited more than once in a circulation!");
                std::fprintf(stderr, "%s\n", strText.toUtf8().constData());
                YSetError(strText);
                return false;
            }
            if (nCount != m_anLeaving[v])
                o.aUnfixedVertices.push_back(v);
        }
        o.aUnfixedVertices.shrink_to_fit();
        return true;
    }

    bool bVisit(uint32_t h)
    {
        if (m_anVisited[h] == m_nStamp)
        {
            m_nFailed = h;
            return false;
        }
        m_anVisited[h] = m_nStamp;
        return true;
    }
    bool bSameWay(uint32_t h, uint32_t g) const { return nFromOf(h) == nFromOf(g) && nToOf(h) == nToOf(g); }

    // The half-edges met around v: first in the winding's direction, then, when the fan is
    // open, the other way from the start.
    uint32_t nWalkFan(uint32_t v)
    {
        const uint32_t h0 = m_anLastLeaving[v];
        uint32_t nCount = 0;
        if (!bWalkForward(h0, nCount) && m_nFailed == nNone)
            WalkBackward(h0, nCount);
        return nCount;
    }

    // Round the fan in the winding's direction; the flag tells that the walk now follows
    // edges into v because it crossed a triangle wound the other way. True when it closed.
    bool bWalkForward(uint32_t h0, uint32_t& nCount)
    {
        bool bFlag = false;
        for (uint32_t h = h0; m_anTwin[h] != nNone;)
        {
            const uint32_t nTwin = m_anTwin[h];
            if (bSameWay(h, nTwin))
                bFlag = !bFlag;
            const uint32_t nNext = bFlag ? nPrevRecord(nTwin) : nNextRecord(nTwin);
            if (!bVisit(nNext))
                return false;
            ++nCount;
            if (nNext == h0)
                return true;
            h = nNext;
        }
        return false;
    }

    // The fan is open: round it the other way from the start.
    void WalkBackward(uint32_t h0, uint32_t& nCount)
    {
        uint32_t h = nPrevRecord(h0);
        bool bFlag = false;
        if (!bVisit(h))
            return;
        ++nCount;
        while (m_anTwin[h] != nNone)
        {
            const uint32_t nTwin = m_anTwin[h];
            if (bSameWay(h, nTwin))
                bFlag = !bFlag;
            const uint32_t nNext = bFlag ? nNextRecord(nTwin) : nPrevRecord(nTwin);
            if (!bVisit(nNext))
                return;
            const uint32_t nNextTwin = m_anTwin[nNext];
            if (nNextTwin != nNone && !bVisit(nNextTwin))
                return;
            ++nCount;
            if (nNextTwin == nNone)
                return;
            h = nNext;
        }
    }

    CSolid& o;
    const uint32_t m_nTriangles;
    const size_t m_nVertexSlots;
    const size_t m_nRecords;
    std::vector<uint32_t> m_anTwin;
    std::vector<uint32_t> m_anLeaving;
    std::vector<uint32_t> m_anLastLeaving;
    std::vector<bool> m_abNonManifold;
    std::vector<uint32_t> m_anVisited;
    uint32_t m_nStamp = 0;
    uint32_t m_nFailed = nNone;
};

} // namespace

bool CSolid::EnforceManifoldness()
{
    if (bEdgesAnalysed)
        return true;
    bEdgesAnalysed = true;
    return CEdgeAnalysis(*this).bRun();
}

} // namespace Kv
