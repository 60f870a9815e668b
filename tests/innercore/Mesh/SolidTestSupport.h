#pragma once

// Small solids built directly for the solid tests, and checks that do not use the code
// under test.

#include "Mesh/Solid.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace SolidTest
{

using SInfo = Kv::CSolid::STriangleInfo;

inline std::shared_ptr<Kv::CSolid> poMakeSolid(const std::vector<float>& aVertices,
                                               const std::vector<uint32_t>& aTriangles)
{
    auto po = std::make_shared<Kv::CSolid>(uint32_t(aVertices.size() / 3), uint32_t(aTriangles.size() / 3));
    po->aVertices = aVertices;
    po->aTriangles = aTriangles;
    po->aTriangleInfos.assign(aTriangles.size() / 3, SInfo());
    return po;
}

// Each quad (a, b, c, d) as the triangles (a, b, c) and (a, c, d). With bPolygons the two
// share the quad's number as polygon id and their diagonal is no polygon edge; otherwise
// they are plain triangles.
inline std::shared_ptr<Kv::CSolid> poQuadSolid(const std::vector<float>& aVertices,
                                               const std::vector<std::array<uint32_t, 4>>& aQuads,
                                               bool bPolygons)
{
    std::vector<uint32_t> aTriangles;
    for (const auto& q : aQuads)
        aTriangles.insert(aTriangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    auto po = poMakeSolid(aVertices, aTriangles);
    if (bPolygons)
    {
        for (uint32_t i = 0; i < aQuads.size(); ++i)
        {
            po->aTriangleInfos[2 * i].nPolygon = po->aTriangleInfos[2 * i + 1].nPolygon = i;
            po->aTriangleInfos[2 * i].nFlags = SInfo::nPolygonEdge01 | SInfo::nPolygonEdge12;
            po->aTriangleInfos[2 * i + 1].nFlags = SInfo::nPolygonEdge12 | SInfo::nPolygonEdge20;
        }
    }
    return po;
}

// The box [lo, hi], wound counter-clockwise seen from outside; vertex x + 2y + 4z is at the
// low (0) or high (1) end on each axis.
inline std::vector<float> aBoxVertices(float fLoX, float fLoY, float fLoZ, float fHiX, float fHiY, float fHiZ)
{
    std::vector<float> a;
    for (int v = 0; v < 8; ++v)
        a.insert(a.end(), {v & 1 ? fHiX : fLoX, v & 2 ? fHiY : fLoY, v & 4 ? fHiZ : fLoZ});
    return a;
}

inline const std::vector<std::array<uint32_t, 4>>& aBoxQuads()
{
    static const std::vector<std::array<uint32_t, 4>> s_a = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return s_a;
}

inline std::shared_ptr<Kv::CSolid> poUnitCube(bool bPolygons = false)
{
    return poQuadSolid(aBoxVertices(0, 0, 0, 1, 1, 1), aBoxQuads(), bPolygons);
}

inline std::shared_ptr<Kv::CSolid> poTetrahedron()
{
    return poMakeSolid({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
}

// Latitude-longitude sphere: two poles and nRings - 1 rings of nSegments vertices; with an
// even nRings one ring is the equator.
inline std::shared_ptr<Kv::CSolid> poSphere(float fCx, float fCy, float fCz, float fRadius, int nRings,
                                            int nSegments)
{
    const double dPi = 3.14159265358979323846;
    std::vector<float> aV = {fCx, fCy, fCz + fRadius};
    for (int i = 1; i < nRings; ++i)
    {
        const double dTheta = dPi * i / nRings;
        for (int j = 0; j < nSegments; ++j)
        {
            const double dPhi = 2 * dPi * j / nSegments;
            aV.insert(aV.end(), {float(fCx + fRadius * std::sin(dTheta) * std::cos(dPhi)),
                                 float(fCy + fRadius * std::sin(dTheta) * std::sin(dPhi)),
                                 float(fCz + fRadius * std::cos(dTheta))});
        }
    }
    aV.insert(aV.end(), {fCx, fCy, fCz - fRadius});
    const uint32_t nSouth = uint32_t(aV.size() / 3 - 1);
    auto nRing = [nSegments](int i, int j) { return uint32_t(1 + (i - 1) * nSegments + (j % nSegments)); };
    std::vector<uint32_t> aT;
    for (int j = 0; j < nSegments; ++j)
    {
        aT.insert(aT.end(), {0, nRing(1, j), nRing(1, j + 1)});
        for (int i = 1; i + 1 < nRings; ++i)
            aT.insert(aT.end(), {nRing(i, j), nRing(i + 1, j), nRing(i + 1, j + 1), nRing(i, j),
                                 nRing(i + 1, j + 1), nRing(i, j + 1)});
        aT.insert(aT.end(), {nSouth, nRing(nRings - 1, j + 1), nRing(nRings - 1, j)});
    }
    return poMakeSolid(aV, aT);
}

// Torus about the z axis through the centre, tube radius fMinor.
inline std::shared_ptr<Kv::CSolid> poTorus(float fCx, float fCy, float fCz, float fMajor, float fMinor,
                                           int nAround, int nTube)
{
    const double dPi = 3.14159265358979323846;
    std::vector<float> aV;
    for (int i = 0; i < nAround; ++i)
    {
        const double dU = 2 * dPi * i / nAround;
        for (int j = 0; j < nTube; ++j)
        {
            const double dW = 2 * dPi * j / nTube;
            const double dR = fMajor + fMinor * std::cos(dW);
            aV.insert(aV.end(), {float(fCx + dR * std::cos(dU)), float(fCy + dR * std::sin(dU)),
                                 float(fCz + fMinor * std::sin(dW))});
        }
    }
    auto n = [&](int i, int j) { return uint32_t((i % nAround) * nTube + (j % nTube)); };
    std::vector<uint32_t> aT;
    for (int i = 0; i < nAround; ++i)
        for (int j = 0; j < nTube; ++j)
            aT.insert(aT.end(),
                      {n(i, j), n(i + 1, j), n(i + 1, j + 1), n(i, j), n(i + 1, j + 1), n(i, j + 1)});
    return poMakeSolid(aV, aT);
}

// Closed and consistently wound: every directed edge once, its reverse once.
inline bool bClosedAndConsistent(const Kv::CSolid& o)
{
    std::map<std::pair<uint32_t, uint32_t>, int> oCount;
    for (size_t t = 0; t + 2 < o.aTriangles.size(); t += 3)
        for (int j = 0; j < 3; ++j)
            ++oCount[{o.aTriangles[t + j], o.aTriangles[t + (j + 1) % 3]}];
    for (const auto& [oEdge, n] : oCount)
    {
        auto it = oCount.find({oEdge.second, oEdge.first});
        if (n != 1 || it == oCount.end() || it->second != 1)
            return false;
    }
    return !oCount.empty();
}

// Volume, centroid and area of a closed polyhedron as a sum of tetrahedra from the origin.
struct SMassReference
{
    long double dVolume = 0, dArea = 0;
    long double adCenter[3] = {0, 0, 0};
};

inline SMassReference oMassReference(const Kv::CSolid& o)
{
    SMassReference r;
    for (size_t t = 0; t + 2 < o.aTriangles.size(); t += 3)
    {
        long double p[3][3];
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                p[j][k] = o.aVertices[3 * size_t(o.aTriangles[t + j]) + k];
        const long double dDet = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                                 p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                                 p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
        r.dVolume += dDet / 6;
        for (int k = 0; k < 3; ++k)
            r.adCenter[k] += dDet / 6 * (p[0][k] + p[1][k] + p[2][k]) / 4;
        long double e1[3], e2[3];
        for (int k = 0; k < 3; ++k)
        {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
        }
        const long double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                          cz = e1[0] * e2[1] - e1[1] * e2[0];
        r.dArea += std::sqrt(cx * cx + cy * cy + cz * cz) / 2;
    }
    for (long double& d : r.adCenter)
        d /= r.dVolume;
    return r;
}

} // namespace SolidTest
