#pragma once

// Binary STL files that tests build from triangles: rectangles of axis planes and closed
// boxes with outward normals.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace stl_fixture
{

using Point = std::array<double, 3>;
using Corners = std::array<double, 9>;

// Facet normals are written as zero: readers take the orientation from the corner order.
inline void write_stl(const std::filesystem::path& path, const std::vector<Corners>& triangles)
{
    std::ofstream file(path, std::ios::binary);
    file.write(std::string(80, ' ').data(), 80);
    const auto count = static_cast<std::uint32_t>(triangles.size());
    file.write(reinterpret_cast<const char*>(&count), 4);
    for (const Corners& corners : triangles)
    {
        const std::array<float, 3> normal{0, 0, 0};
        file.write(reinterpret_cast<const char*>(normal.data()), 12);
        for (double c : corners)
        {
            const auto value = static_cast<float>(c);
            file.write(reinterpret_cast<const char*>(&value), 4);
        }
        file.write("\0\0", 2);
    }
}

// The rectangle x[axis] = at over [lo, hi] of the other two axes, normal along +axis (or -axis
// when flipped).
inline std::vector<Corners> rectangle(int axis, double at, std::array<double, 2> lo, std::array<double, 2> hi,
                                      bool flipped = false)
{
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const auto point = [&](double a, double b)
    {
        Point p{};
        p[axis] = at;
        p[u] = a;
        p[v] = b;
        return p;
    };
    std::array<Point, 4> c{point(lo[0], lo[1]), point(hi[0], lo[1]), point(hi[0], hi[1]),
                           point(lo[0], hi[1])};
    if (flipped)
        std::swap(c[1], c[3]);
    const auto tri = [&](int a, int b, int d)
    { return Corners{c[a][0], c[a][1], c[a][2], c[b][0], c[b][1], c[b][2], c[d][0], c[d][1], c[d][2]}; };
    return {tri(0, 1, 2), tri(0, 2, 3)};
}

// The closed box [lo, hi] with outward normals, twelve triangles.
inline void write_box(const std::filesystem::path& path, const Point& lo, const Point& hi)
{
    std::vector<Corners> all;
    for (int axis = 0; axis < 3; ++axis)
    {
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (bool upper : {false, true})
        {
            const auto r =
                rectangle(axis, upper ? hi[axis] : lo[axis], {lo[u], lo[v]}, {hi[u], hi[v]}, !upper);
            all.insert(all.end(), r.begin(), r.end());
        }
    }
    write_stl(path, all);
}

} // namespace stl_fixture
