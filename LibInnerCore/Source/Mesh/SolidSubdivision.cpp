// One step of subdivision of a solid into a new solid.

#include "Mesh/HalfEdgeOrder.h"
#include "Mesh/Solid.h"

#include <algorithm>

namespace Kv
{

namespace
{

using SInfo = CSolid::STriangleInfo;

TY3Vector<double> vecPosition(const CSolid& o, uint32_t nVertex)
{
    return TY3Vector<double>(o.vecVertex(nVertex));
}

void AppendVertex(CSolid& o, const TY3Vector<double>& vec)
{
    o.aVertices.insert(o.aVertices.end(), {float(vec.x), float(vec.y), float(vec.z)});
}

// The point at parameter one half of the cubic edge curve whose inner control points are
// the thirds of the edge projected into the tangent planes at its ends; with zero normals
// the straight midpoint.
TY3Vector<double> vecCurvedMidpoint(const TY3Vector<double>& p0, const TY3Vector<double>& n0,
                                    const TY3Vector<double>& p1, const TY3Vector<double>& n1)
{
    const TY3Vector<double> b0 = (p0 * 2.0 + p1 - n0 * (p1 - p0).rDot(n0)) / 3.0;
    const TY3Vector<double> b1 = (p1 * 2.0 + p0 - n1 * (p0 - p1).rDot(n1)) / 3.0;
    return (p0 + p1) * 0.125 + (b0 + b1) * 0.375;
}

// A polygon edge as the first of the polygon's triangles to have it runs it.
struct SPolygonEdge
{
    uint64_t nKey;
    uint32_t nFrom, nTo;
};

} // namespace

std::shared_ptr<CSolid> CSolid::poSubdividedBezier()
{
    CalculateVertexNormals();
    const uint32_t nTriangles = nTriangleCount(), nVertices = nVertexCount();
    auto poSolid = std::make_shared<CSolid>(nVertices + nEdges, 4 * nTriangles);
    CSolid& o = *poSolid;
    o.bWatertight = bWatertight;
    o.bFuzzyVoxelization = bFuzzyVoxelization;
    o.aVertices = aVertices;

    auto vecNormal = [this](uint32_t v)
    { return v < aVertexNormals.size() ? TY3Vector<double>(aVertexNormals[v]) : TY3Vector<double>(); };
    // One new vertex per edge, numbered in the order the triangles first reach the edges:
    // anMidpoint[h] first holds the first record of h's edge, then the edge's new vertex.
    const size_t nRecords = 3 * size_t(nTriangles);
    std::vector<uint32_t> anMidpoint(nRecords);
    {
        const std::vector<uint32_t> anOrder =
            anHalfEdgesByKey(aTriangles, Kv::nVertexSlots(aTriangles, nVertices));
        auto nKeyOf = [this](uint32_t h)
        { return nEdgeKey(aTriangles[h], aTriangles[h - h % 3 + (h + 1) % 3]); };
        for (size_t i = 0; i < nRecords;)
        {
            size_t nEnd = i + 1;
            while (nEnd < nRecords && nKeyOf(anOrder[nEnd]) == nKeyOf(anOrder[i]))
                ++nEnd;
            for (size_t k = i; k < nEnd; ++k)
                anMidpoint[anOrder[k]] = anOrder[i];
            i = nEnd;
        }
    }
    for (uint32_t h = 0; h < nRecords; ++h)
    {
        if (anMidpoint[h] != h)
        {
            anMidpoint[h] = anMidpoint[anMidpoint[h]];
            continue;
        }
        const uint32_t a = aTriangles[h], b = aTriangles[h - h % 3 + (h + 1) % 3];
        anMidpoint[h] = o.nVertexCount();
        AppendVertex(
            o, vecCurvedMidpoint(vecPosition(*this, a), vecNormal(a), vecPosition(*this, b), vecNormal(b)));
    }
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        const uint32_t a = aTriangles[3 * size_t(t)], b = aTriangles[3 * size_t(t) + 1],
                       c = aTriangles[3 * size_t(t) + 2];
        const uint32_t ab = anMidpoint[3 * t], bc = anMidpoint[3 * t + 1], ca = anMidpoint[3 * t + 2];
        o.aTriangles.insert(o.aTriangles.end(), {a, ab, ca, ab, b, bc, ab, bc, ca, ca, bc, c});
    }
    o.aTriangleInfos.assign(4 * size_t(nTriangles), SInfo());
    o.CalculateMassProperties();
    return poSolid;
}

std::shared_ptr<CSolid> CSolid::poSubdividedCatmullClark() const
{
    const uint32_t nTriangles = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleInfos.size()));
    const uint32_t nVertices = nVertexCount();

    // Every pass runs in a fixed order: polygons by ascending id, a polygon's vertices and
    // edges by ascending index and key, edges by ascending key. Polygons are numbered densely
    // in id order and their corners and edges gathered in buckets, in triangle order.
    std::vector<uint32_t> anPolygons(nTriangles);
    for (uint32_t t = 0; t < nTriangles; ++t)
        anPolygons[t] = aTriangleInfos[t].nPolygon == SInfo::nNone ? t : aTriangleInfos[t].nPolygon;
    std::vector<uint32_t> anTrianglePolygon = anPolygons;
    std::sort(anPolygons.begin(), anPolygons.end());
    anPolygons.erase(std::unique(anPolygons.begin(), anPolygons.end()), anPolygons.end());
    const size_t nPolygonCount = anPolygons.size();
    {
        uint32_t nLastId = SInfo::nNone, nLastIndex = 0;
        for (uint32_t& n : anTrianglePolygon)
        {
            if (n != nLastId)
            {
                nLastId = n;
                nLastIndex =
                    uint32_t(std::lower_bound(anPolygons.begin(), anPolygons.end(), n) - anPolygons.begin());
            }
            n = nLastIndex;
        }
    }
    // Bucket starts: three corners per triangle of the polygon.
    std::vector<size_t> anStart(nPolygonCount + 1, 0);
    for (uint32_t t = 0; t < nTriangles; ++t)
        anStart[anTrianglePolygon[t] + 1] += 3;
    for (size_t p = 0; p < nPolygonCount; ++p)
        anStart[p + 1] += anStart[p];
    std::vector<uint32_t> anCorners(anStart.back());
    std::vector<SPolygonEdge> aEdgeSlots(anStart.back());
    std::vector<size_t> anFill(anStart.begin(), anStart.end() - 1), anEdgeFill = anFill;
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        const uint32_t p = anTrianglePolygon[t];
        const uint32_t* pn = &aTriangles[3 * size_t(t)];
        for (uint32_t j = 0; j < 3; ++j)
        {
            anCorners[anFill[p]++] = pn[j];
            const uint32_t nFrom = pn[j], nTo = pn[(j + 1) % 3];
            if ((aTriangleInfos[t].nFlags & (SInfo::nPolygonEdge01 << j)) && nFrom != nTo)
                aEdgeSlots[anEdgeFill[p]++] = {nEdgeKey(nFrom, nTo), nFrom, nTo};
        }
    }
    // Per polygon its distinct vertices, and its edges with the direction of the first
    // triangle that runs them, compacted in place.
    std::vector<size_t> anVertexEnd(nPolygonCount), anEdgeEnd(nPolygonCount);
    for (size_t p = 0; p < nPolygonCount; ++p)
    {
        const auto itBegin = anCorners.begin() + anStart[p];
        std::sort(itBegin, anCorners.begin() + anFill[p]);
        anVertexEnd[p] = size_t(std::unique(itBegin, anCorners.begin() + anFill[p]) - anCorners.begin());
        const auto itEdges = aEdgeSlots.begin() + anStart[p];
        std::stable_sort(itEdges, aEdgeSlots.begin() + anEdgeFill[p],
                         [](const SPolygonEdge& a, const SPolygonEdge& b) { return a.nKey < b.nKey; });
        anEdgeEnd[p] = size_t(std::unique(itEdges, aEdgeSlots.begin() + anEdgeFill[p],
                                          [](const SPolygonEdge& a, const SPolygonEdge& b)
                                          { return a.nKey == b.nKey; }) -
                              aEdgeSlots.begin());
    }

    // Face points: the mean of each polygon's distinct vertices.
    std::vector<TY3Vector<double>> avecFacePoints(nPolygonCount);
    std::vector<uint32_t> anPolygonCount(nVertices, 0);
    std::vector<TY3Vector<double>> avecFaceSum(nVertices);
    size_t nPolygonCorners = 0;
    for (size_t p = 0; p < nPolygonCount; ++p)
    {
        TY3Vector<double> vecSum;
        for (size_t k = anStart[p]; k < anVertexEnd[p]; ++k)
            vecSum += vecPosition(*this, anCorners[k]);
        const size_t nCount = anVertexEnd[p] - anStart[p];
        avecFacePoints[p] = vecSum / double(nCount);
        nPolygonCorners += nCount;
        for (size_t k = anStart[p]; k < anVertexEnd[p]; ++k)
        {
            ++anPolygonCount[anCorners[k]];
            avecFaceSum[anCorners[k]] += avecFacePoints[p];
        }
    }

    // Edges numbered by ascending key; each polygon edge learns its number.
    std::vector<std::pair<uint64_t, uint32_t>> aKeyed;
    for (size_t p = 0; p < nPolygonCount; ++p)
        for (size_t k = anStart[p]; k < anEdgeEnd[p]; ++k)
            aKeyed.emplace_back(aEdgeSlots[k].nKey, uint32_t(k));
    std::sort(aKeyed.begin(), aKeyed.end());
    std::vector<uint64_t> anEdgeKeys;
    std::vector<uint32_t> anEdgeOfSlot(aEdgeSlots.size(), 0);
    for (const auto& [nKey, nSlot] : aKeyed)
    {
        if (anEdgeKeys.empty() || anEdgeKeys.back() != nKey)
            anEdgeKeys.push_back(nKey);
        anEdgeOfSlot[nSlot] = uint32_t(anEdgeKeys.size() - 1);
    }
    aKeyed = {};

    // Edge points: an edge between polygons gets (A + B + F1 + F2 ...) / 4; an edge of one
    // polygon only is a boundary edge and gets its midpoint, so that open sheets subdivide
    // independently of where they lie.
    const size_t nEdgeCount = anEdgeKeys.size();
    std::vector<uint32_t> anEdgePolygons(nEdgeCount, 0);
    std::vector<TY3Vector<double>> avecEdgeFaces(nEdgeCount);
    for (size_t p = 0; p < nPolygonCount; ++p)
    {
        for (size_t k = anStart[p]; k < anEdgeEnd[p]; ++k)
        {
            ++anEdgePolygons[anEdgeOfSlot[k]];
            avecEdgeFaces[anEdgeOfSlot[k]] += avecFacePoints[p];
        }
    }
    std::vector<TY3Vector<double>> avecEdgePoints(nEdgeCount);
    std::vector<TY3Vector<double>> avecEdgeSum(nVertices);
    std::vector<uint32_t> anBoundaryCount(nVertices, 0);
    std::vector<TY3Vector<double>> avecBoundarySum(nVertices);
    for (size_t e = 0; e < nEdgeCount; ++e)
    {
        const uint32_t a = uint32_t(anEdgeKeys[e] >> 32), b = uint32_t(anEdgeKeys[e]);
        const TY3Vector<double> vecA = vecPosition(*this, a), vecB = vecPosition(*this, b);
        const bool bBoundary = anEdgePolygons[e] == 1;
        avecEdgePoints[e] = bBoundary ? (vecA + vecB) * 0.5 : (vecA + vecB + avecEdgeFaces[e]) * 0.25;
        avecEdgeSum[a] += avecEdgePoints[e];
        avecEdgeSum[b] += avecEdgePoints[e];
        if (bBoundary)
        {
            ++anBoundaryCount[a];
            ++anBoundaryCount[b];
            avecBoundarySum[a] += vecB;
            avecBoundarySum[b] += vecA;
        }
    }

    auto poSolid = std::make_shared<CSolid>(uint32_t(nVertices + nPolygonCount + nEdgeCount),
                                            uint32_t(2 * nPolygonCorners));
    CSolid& o = *poSolid;
    // The topology does not change: an open solid stays open.
    o.bWatertight = bWatertight;
    o.bFuzzyVoxelization = bFuzzyVoxelization;
    for (uint32_t v = 0; v < nVertices; ++v)
    {
        const TY3Vector<double> vec = vecPosition(*this, v);
        const double n = anPolygonCount[v];
        if (anBoundaryCount[v] == 2)
            AppendVertex(o, (vec * 6.0 + avecBoundarySum[v]) / 8.0);
        else if (anBoundaryCount[v] != 0 || n == 0)
            // A corner where more than two boundary edges meet stays where it is.
            AppendVertex(o, vec);
        else
            AppendVertex(o, (vec * (n - 3.0) + (avecFaceSum[v] + avecEdgeSum[v] * 2.0) / n) / n);
    }
    for (const TY3Vector<double>& vec : avecEdgePoints)
        AppendVertex(o, vec);
    for (const TY3Vector<double>& vec : avecFacePoints)
        AppendVertex(o, vec);

    // Per polygon vertex m one quadrilateral m, edge point, face point, edge point, as two
    // triangles wound like the polygon: (m, E, F) for the edge the polygon runs away from m,
    // (E, m, F) for the one it runs into m.
    struct SCornerEdge
    {
        uint32_t m, u, nEdgePoint;
        bool bOutgoing;
        bool operator<(const SCornerEdge& o) const { return m != o.m ? m < o.m : u < o.u; }
    };
    std::vector<SCornerEdge> aCornerEdges;
    o.aTriangleInfos.reserve(2 * nPolygonCorners);
    const uint32_t nFirstFacePoint = nVertices + uint32_t(nEdgeCount);
    uint32_t nQuad = 0;
    for (size_t p = 0; p < nPolygonCount; ++p)
    {
        aCornerEdges.clear();
        for (size_t k = anStart[p]; k < anEdgeEnd[p]; ++k)
        {
            const SPolygonEdge& oEdge = aEdgeSlots[k];
            const uint32_t nEdgePoint = nVertices + anEdgeOfSlot[k];
            aCornerEdges.push_back({oEdge.nFrom, oEdge.nTo, nEdgePoint, true});
            aCornerEdges.push_back({oEdge.nTo, oEdge.nFrom, nEdgePoint, false});
        }
        std::sort(aCornerEdges.begin(), aCornerEdges.end());
        const uint32_t nFace = nFirstFacePoint + uint32_t(p);
        for (size_t k = 0; k < aCornerEdges.size(); ++k)
        {
            const SCornerEdge& oCorner = aCornerEdges[k];
            SInfo oInfo;
            oInfo.nPolygon = nQuad;
            if (oCorner.bOutgoing)
            {
                o.aTriangles.insert(o.aTriangles.end(), {oCorner.m, oCorner.nEdgePoint, nFace});
                oInfo.nFlags = SInfo::nPolygonEdge01 | SInfo::nPolygonEdge12;
            }
            else
            {
                o.aTriangles.insert(o.aTriangles.end(), {oCorner.nEdgePoint, oCorner.m, nFace});
                oInfo.nFlags = SInfo::nPolygonEdge01 | SInfo::nPolygonEdge20;
            }
            o.aTriangleInfos.push_back(oInfo);
            if (k + 1 == aCornerEdges.size() || aCornerEdges[k + 1].m != oCorner.m)
                ++nQuad;
        }
    }
    return poSolid;
}

} // namespace Kv
