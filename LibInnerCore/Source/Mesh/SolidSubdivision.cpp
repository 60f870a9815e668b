// One step of subdivision of a solid into a new solid.

#include "Mesh/Solid.h"

#include <algorithm>
#include <unordered_map>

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

// A polygon edge as one of the polygon's triangles runs it.
struct SPolygonEdge
{
    uint32_t nPolygon;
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
    std::unordered_map<uint64_t, uint32_t> oMidpoints;
    oMidpoints.reserve(nEdges != 0 ? nEdges : 3 * size_t(nTriangles) / 2);
    auto nMidpoint = [&](uint32_t a, uint32_t b)
    {
        auto [it, bNew] = oMidpoints.try_emplace(nEdgeKey(a, b), o.nVertexCount());
        if (bNew)
            AppendVertex(o, vecCurvedMidpoint(vecPosition(*this, a), vecNormal(a), vecPosition(*this, b),
                                              vecNormal(b)));
        return it->second;
    };
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        const uint32_t a = aTriangles[3 * size_t(t)], b = aTriangles[3 * size_t(t) + 1],
                       c = aTriangles[3 * size_t(t) + 2];
        const uint32_t ab = nMidpoint(a, b), bc = nMidpoint(b, c), ca = nMidpoint(c, a);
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

    // Sorted key lists stand for ordered sets, so that every pass runs in a fixed order:
    // (polygon << 32 | vertex) pairs, and each polygon's edges as its triangles run them
    // (the first triangle to run an edge decides its direction).
    std::vector<uint64_t> anPairs;
    std::vector<SPolygonEdge> aPolygonEdges;
    anPairs.reserve(3 * size_t(nTriangles));
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        const SInfo& oInfo = aTriangleInfos[t];
        const uint32_t nPolygon = oInfo.nPolygon == SInfo::nNone ? t : oInfo.nPolygon;
        const uint32_t* pn = &aTriangles[3 * size_t(t)];
        for (uint32_t j = 0; j < 3; ++j)
        {
            anPairs.push_back(uint64_t(nPolygon) << 32 | pn[j]);
            const uint32_t nFrom = pn[j], nTo = pn[(j + 1) % 3];
            if ((oInfo.nFlags & (SInfo::nPolygonEdge01 << j)) && nFrom != nTo)
                aPolygonEdges.push_back({nPolygon, nEdgeKey(nFrom, nTo), nFrom, nTo});
        }
    }
    std::sort(anPairs.begin(), anPairs.end());
    anPairs.erase(std::unique(anPairs.begin(), anPairs.end()), anPairs.end());
    std::stable_sort(aPolygonEdges.begin(), aPolygonEdges.end(),
                     [](const SPolygonEdge& a, const SPolygonEdge& b)
                     { return a.nPolygon != b.nPolygon ? a.nPolygon < b.nPolygon : a.nKey < b.nKey; });
    aPolygonEdges.erase(std::unique(aPolygonEdges.begin(), aPolygonEdges.end(),
                                    [](const SPolygonEdge& a, const SPolygonEdge& b)
                                    { return a.nPolygon == b.nPolygon && a.nKey == b.nKey; }),
                        aPolygonEdges.end());
    std::vector<uint64_t> anEdgeKeys;
    anEdgeKeys.reserve(aPolygonEdges.size());
    for (const SPolygonEdge& oEdge : aPolygonEdges)
        anEdgeKeys.push_back(oEdge.nKey);
    std::sort(anEdgeKeys.begin(), anEdgeKeys.end());
    anEdgeKeys.erase(std::unique(anEdgeKeys.begin(), anEdgeKeys.end()), anEdgeKeys.end());
    auto nEdgeIndex = [&](uint64_t nKey)
    { return uint32_t(std::lower_bound(anEdgeKeys.begin(), anEdgeKeys.end(), nKey) - anEdgeKeys.begin()); };

    // Face points: the mean of each polygon's distinct vertices, polygons by ascending id.
    std::vector<uint32_t> anPolygons;
    std::vector<TY3Vector<double>> avecFacePoints;
    std::vector<uint32_t> anPolygonCount(nVertices, 0);
    std::vector<TY3Vector<double>> avecFaceSum(nVertices);
    for (size_t i = 0; i < anPairs.size();)
    {
        const uint32_t nPolygon = uint32_t(anPairs[i] >> 32);
        size_t nEnd = i;
        TY3Vector<double> vecSum;
        for (; nEnd < anPairs.size() && uint32_t(anPairs[nEnd] >> 32) == nPolygon; ++nEnd)
            vecSum += vecPosition(*this, uint32_t(anPairs[nEnd]));
        const TY3Vector<double> vecFace = vecSum / double(nEnd - i);
        anPolygons.push_back(nPolygon);
        avecFacePoints.push_back(vecFace);
        for (size_t k = i; k < nEnd; ++k)
        {
            const uint32_t v = uint32_t(anPairs[k]);
            ++anPolygonCount[v];
            avecFaceSum[v] += vecFace;
        }
        i = nEnd;
    }
    auto nPolygonIndex = [&](uint32_t nPolygon)
    { return size_t(std::lower_bound(anPolygons.begin(), anPolygons.end(), nPolygon) - anPolygons.begin()); };

    // Edge points: an edge between polygons gets (A + B + F1 + F2 ...) / 4; an edge of one
    // polygon only is a boundary edge and gets its midpoint, so that open sheets subdivide
    // independently of where they lie.
    const size_t nEdgeCount = anEdgeKeys.size();
    std::vector<uint32_t> anEdgePolygons(nEdgeCount, 0);
    std::vector<TY3Vector<double>> avecEdgeFaces(nEdgeCount);
    for (const SPolygonEdge& oEdge : aPolygonEdges)
    {
        const uint32_t e = nEdgeIndex(oEdge.nKey);
        ++anEdgePolygons[e];
        avecEdgeFaces[e] += avecFacePoints[nPolygonIndex(oEdge.nPolygon)];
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

    auto poSolid = std::make_shared<CSolid>(uint32_t(nVertices + anPolygons.size() + nEdgeCount),
                                            uint32_t(2 * anPairs.size()));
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
        uint32_t m, u;
        bool bOutgoing;
        bool operator<(const SCornerEdge& o) const { return m != o.m ? m < o.m : u < o.u; }
    };
    std::vector<SCornerEdge> aCornerEdges;
    o.aTriangleInfos.reserve(2 * anPairs.size());
    const uint32_t nFirstEdgePoint = nVertices, nFirstFacePoint = nVertices + uint32_t(nEdgeCount);
    uint32_t nQuad = 0;
    for (size_t i = 0; i < aPolygonEdges.size();)
    {
        const uint32_t nPolygon = aPolygonEdges[i].nPolygon;
        aCornerEdges.clear();
        for (; i < aPolygonEdges.size() && aPolygonEdges[i].nPolygon == nPolygon; ++i)
        {
            aCornerEdges.push_back({aPolygonEdges[i].nFrom, aPolygonEdges[i].nTo, true});
            aCornerEdges.push_back({aPolygonEdges[i].nTo, aPolygonEdges[i].nFrom, false});
        }
        std::sort(aCornerEdges.begin(), aCornerEdges.end());
        const uint32_t nFace = nFirstFacePoint + uint32_t(nPolygonIndex(nPolygon));
        for (size_t k = 0; k < aCornerEdges.size(); ++k)
        {
            const SCornerEdge& oCorner = aCornerEdges[k];
            const uint32_t nEdgePoint = nFirstEdgePoint + nEdgeIndex(nEdgeKey(oCorner.m, oCorner.u));
            SInfo oInfo;
            oInfo.nPolygon = nQuad;
            if (oCorner.bOutgoing)
            {
                o.aTriangles.insert(o.aTriangles.end(), {oCorner.m, nEdgePoint, nFace});
                oInfo.nFlags = SInfo::nPolygonEdge01 | SInfo::nPolygonEdge12;
            }
            else
            {
                o.aTriangles.insert(o.aTriangles.end(), {nEdgePoint, oCorner.m, nFace});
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
