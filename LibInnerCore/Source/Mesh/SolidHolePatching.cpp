// Closing the holes of an open solid with ears: every pair of boundary edges that share a
// vertex is a candidate ear, scored by how flat it continues both triangles beside it; the
// flattest ear is cut first, and its new edge becomes a boundary edge with candidates of
// its own, until every hole is closed or no candidate is left.

#include "Mesh/MeshSteps.h"
#include "Mesh/Solid.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

namespace Kv
{

namespace
{

using SInfo = CSolid::STriangleInfo;

class CHolePatcher
{
public:
    explicit CHolePatcher(CSolid& oSolid) : o(oSolid) {}

    // True when every hole was closed.
    bool bRun()
    {
        CollectBoundaryEdges();
        const size_t nBoundary = m_aEdges.size();
        if (nBoundary < 3)
            return false;
        o.aTriangles.reserve(o.aTriangles.size() + 3 * (nBoundary - 2));
        o.aTriangleInfos.reserve(o.aTriangleInfos.size() + nBoundary - 2);
        SeedCandidates();

        m_nRemaining = nBoundary;
        while (m_nRemaining > 2)
        {
            SCandidate c;
            if (!bTakeBestCandidate(c))
                break;
            const uint32_t nNew = nAddEar(c);
            if (!bClosesHole(c))
                ContinueWithNewEdge(c, nNew);
        }
        MeshSteps::ReportLevel("Info", YTr("Created ") + QString::number(m_nCreated) +
                                           YTr(" triangles during hole patching"));
        return m_nRemaining == 0;
    }

private:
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
        bool operator>(const SCandidate& x) const
        {
            if (fScore != x.fScore)
                return fScore > x.fScore;
            return nFirst != x.nFirst ? nFirst > x.nFirst : nSecond > x.nSecond;
        }
    };

    void CollectBoundaryEdges()
    {
        const uint32_t nTriangles = std::min<uint32_t>(o.nTriangleCount(), uint32_t(o.aTriangleInfos.size()));
        for (uint32_t t = 0; t < nTriangles; ++t)
        {
            const uint32_t* pn = &o.aTriangles[3 * size_t(t)];
            for (uint32_t j = 0; j < 3; ++j)
            {
                if (o.aTriangleInfos[t].nFlags & (SInfo::nBoundaryEdge01 << j))
                    m_aEdges.push_back({pn[j], pn[(j + 1) % 3], t, pn[(j + 2) % 3], true});
            }
        }
    }

    // How far the triangle towards c continues the one towards b across the edge p0-a:
    // 2 flat, 0 folded back.
    float fFold(uint32_t p0, uint32_t a, uint32_t b, uint32_t c) const
    {
        const TY3Vector<float> vecP0 = o.vecVertex(p0);
        const TY3Vector<float> d = o.vecVertex(a) - vecP0;
        const float m = d.rLengthSqr();
        if (m <= 1e-6f)
            return 1.0f;
        TY3Vector<float> u = o.vecVertex(b) - vecP0, w = o.vecVertex(c) - vecP0;
        u -= d * (u.rDot(d) / m);
        w -= d * (w.rDot(d) / m);
        u.rNormalize();
        w.rNormalize();
        return 1.0f - u.rDot(w);
    }

    void AddCandidate(uint32_t e, uint32_t p)
    {
        const SEdge &oE = m_aEdges[e], &oP = m_aEdges[p];
        const bool bFromShared = oE.nFrom == oP.nFrom || oE.nFrom == oP.nTo;
        const uint32_t s = bFromShared ? oE.nFrom : oE.nTo;
        const uint32_t a = bFromShared ? oE.nTo : oE.nFrom;
        const uint32_t b = oP.nFrom == s ? oP.nTo : oP.nFrom;
        float fScore = -(fFold(s, a, oE.nApex, b) * fFold(s, b, oP.nApex, a));
        // Corners that are not numbers rank last and keep the ordering strict.
        if (std::isnan(fScore))
            fScore = std::numeric_limits<float>::infinity();
        m_oCandidates.push({fScore, e, p, s, a, b});
    }

    // Every pair of boundary edges of different triangles that share a vertex, once each.
    void SeedCandidates()
    {
        const uint32_t nBoundary = uint32_t(m_aEdges.size());
        for (uint32_t e = 0; e < nBoundary; ++e)
        {
            m_oEdgesAt[m_aEdges[e].nFrom].push_back(e);
            if (m_aEdges[e].nTo != m_aEdges[e].nFrom)
                m_oEdgesAt[m_aEdges[e].nTo].push_back(e);
        }
        for (uint32_t e = 0; e < nBoundary; ++e)
        {
            const SEdge& oE = m_aEdges[e];
            std::vector<uint32_t> anPartners;
            for (uint32_t x : {oE.nFrom, oE.nTo})
            {
                for (uint32_t p : m_oEdgesAt[x])
                {
                    if (p > e && m_aEdges[p].nTriangle != oE.nTriangle)
                        anPartners.push_back(p);
                }
            }
            std::sort(anPartners.begin(), anPartners.end());
            anPartners.erase(std::unique(anPartners.begin(), anPartners.end()), anPartners.end());
            for (uint32_t p : anPartners)
                AddCandidate(e, p);
        }
    }

    // The best candidate whose two edges are still open; candidates of removed edges are
    // dropped as they come up.
    bool bTakeBestCandidate(SCandidate& c)
    {
        while (!m_oCandidates.empty() &&
               !(m_aEdges[m_oCandidates.top().nFirst].bAlive && m_aEdges[m_oCandidates.top().nSecond].bAlive))
            m_oCandidates.pop();
        if (m_oCandidates.empty())
            return false;
        c = m_oCandidates.top();
        m_oCandidates.pop();
        return true;
    }

    // The ear's triangle, with the attribute arrays kept complete (zero UVs, the colour of
    // the triangle beside); its two edges are closed. Returns the new triangle.
    uint32_t nAddEar(const SCandidate& c)
    {
        const uint32_t nNew = o.nTriangleCount();
        o.aTriangles.insert(o.aTriangles.end(), {c.s, c.a, c.b});
        o.aTriangleInfos.emplace_back();
        if (!o.aTriangleUVs.empty())
            o.aTriangleUVs.resize(o.aTriangleUVs.size() + 6, 0.0f);
        if (!o.aTriangleColorIndices.empty())
        {
            const uint32_t nBeside = m_aEdges[c.nFirst].nTriangle;
            o.aTriangleColorIndices.push_back(
                nBeside < o.aTriangleColorIndices.size() ? o.aTriangleColorIndices[nBeside] : 0);
        }
        ++m_nCreated;
        m_aEdges[c.nFirst].bAlive = m_aEdges[c.nSecond].bAlive = false;
        m_nRemaining -= 2;
        return nNew;
    }

    // True when the ear closed a three-edge hole: its third edge was open already.
    bool bClosesHole(const SCandidate& c)
    {
        for (uint32_t e : m_oEdgesAt[c.a])
        {
            SEdge& oEdge = m_aEdges[e];
            if (oEdge.bAlive &&
                ((oEdge.nFrom == c.a && oEdge.nTo == c.b) || (oEdge.nFrom == c.b && oEdge.nTo == c.a)))
            {
                oEdge.bAlive = false;
                --m_nRemaining;
                return true;
            }
        }
        return false;
    }

    // The ear's open edge a-b joins the boundary, with candidates against the open edges at
    // either end.
    void ContinueWithNewEdge(const SCandidate& c, uint32_t nNew)
    {
        const uint32_t nEdge = uint32_t(m_aEdges.size());
        m_aEdges.push_back({c.a, c.b, nNew, c.s, true});
        ++m_nRemaining;
        std::vector<uint32_t> anPartners;
        for (uint32_t x : {c.a, c.b})
        {
            for (uint32_t p : m_oEdgesAt[x])
            {
                if (m_aEdges[p].bAlive)
                    anPartners.push_back(p);
            }
        }
        std::sort(anPartners.begin(), anPartners.end());
        anPartners.erase(std::unique(anPartners.begin(), anPartners.end()), anPartners.end());
        m_oEdgesAt[c.a].push_back(nEdge);
        if (c.b != c.a)
            m_oEdgesAt[c.b].push_back(nEdge);
        for (uint32_t p : anPartners)
            AddCandidate(nEdge, p);
    }

    CSolid& o;
    std::vector<SEdge> m_aEdges;
    std::priority_queue<SCandidate, std::vector<SCandidate>, std::greater<SCandidate>> m_oCandidates;
    // Boundary edges by vertex, in list order; removed edges stay and are skipped.
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_oEdgesAt;
    size_t m_nRemaining = 0;
    uint32_t m_nCreated = 0;
};

} // namespace

bool CSolid::bPatchHoles()
{
    if (bWatertight)
        return true;
    if (!CHolePatcher(*this).bRun())
        return false;
    bWatertight = true;
    bEdgesAnalysed = false;
    const bool bAnalysed = EnforceManifoldness();
    return bAnalysed && bWatertight;
}

} // namespace Kv
