#pragma once

// Independent checks of triangle meshes given as vertex and triangle lists: brute-force
// edge use (a closed two-manifold uses every edge once in each direction), the enclosed
// volume by the divergence theorem, and triangles compared as sets of positions.

#include "Contouring/ContourGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ContourChecks
{

// Edges not used exactly once in each direction, and triangles with a repeated corner.
inline size_t nManifoldFaults(const Kv::TContourTriangles& aTriangles)
{
    std::map<std::pair<uint32_t, uint32_t>, std::array<int, 2>> mapUse;
    size_t nFaults = 0;
    for (const auto& t : aTriangles)
    {
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            ++nFaults;
        for (int i = 0; i < 3; ++i)
        {
            const uint32_t a = t[i], b = t[(i + 1) % 3];
            ++mapUse[{std::min(a, b), std::max(a, b)}][a < b ? 0 : 1];
        }
    }
    for (const auto& [k, an] : mapUse)
        if (an[0] != 1 || an[1] != 1)
            ++nFaults;
    return nFaults;
}

inline double dVolume(const Kv::TContourVertices& aVertices, const Kv::TContourTriangles& aTriangles)
{
    double d = 0;
    for (const auto& t : aTriangles)
    {
        const auto &a = aVertices[t[0]], &b = aVertices[t[1]], &c = aVertices[t[2]];
        d += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
             double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
             double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
    }
    return d / 6.0;
}

inline double dArea(const Kv::TContourVertices& aVertices, const Kv::TContourTriangles& aTriangles)
{
    double d = 0;
    for (const auto& t : aTriangles)
    {
        const auto &a = aVertices[t[0]], &b = aVertices[t[1]], &c = aVertices[t[2]];
        const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        d += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return d;
}

// Each triangle as its corner positions, rotated so the smallest comes first (winding kept).
using TPositionTriangle = std::array<std::array<float, 3>, 3>;
inline std::multiset<TPositionTriangle> oTriangleSet(const Kv::TContourVertices& aVertices,
                                                     const Kv::TContourTriangles& aTriangles)
{
    std::multiset<TPositionTriangle> o;
    for (const auto& t : aTriangles)
    {
        TPositionTriangle p = {aVertices[t[0]], aVertices[t[1]], aVertices[t[2]]};
        std::rotate(p.begin(), std::min_element(p.begin(), p.end()), p.end());
        o.insert(p);
    }
    return o;
}

} // namespace ContourChecks
