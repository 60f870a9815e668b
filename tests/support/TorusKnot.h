#pragma once

// A (2, 3) torus knot as a closed tube of nAlong x nAround quads (two triangles each), in
// millimetres: a smooth surface curved everywhere, the second mesh of the decimation
// comparisons beside the scanned bunny.

#include <cmath>
#include <cstdint>
#include <vector>

namespace TestSupport
{

struct STorusKnot
{
    std::vector<float> afPositions;  // x, y, z per vertex
    std::vector<uint32_t> anCorners; // three per triangle, counter-clockwise from outside
};

inline STorusKnot oTorusKnot(int nAlong, int nAround)
{
    struct SVec
    {
        double x, y, z;
        SVec operator-(const SVec& o) const { return {x - o.x, y - o.y, z - o.z}; }
        SVec operator+(const SVec& o) const { return {x + o.x, y + o.y, z + o.z}; }
        SVec operator*(double d) const { return {x * d, y * d, z * d}; }
        double dot(const SVec& o) const { return x * o.x + y * o.y + z * o.z; }
        SVec cross(const SVec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    };
    const auto vecCurve = [](double t)
    {
        const double r = 2.0 + std::cos(3.0 * t);
        return SVec{20.0 * r * std::cos(2.0 * t), 20.0 * r * std::sin(2.0 * t), 20.0 * std::sin(3.0 * t)};
    };
    const auto vecUnit = [](const SVec& v) { return v * (1.0 / std::sqrt(v.dot(v))); };
    STorusKnot o;
    for (int i = 0; i < nAlong; ++i)
    {
        const double t = 2.0 * M_PI * i / nAlong, h = 1e-4;
        const SVec p = vecCurve(t);
        const SVec d1 = vecCurve(t + h) - vecCurve(t - h);
        const SVec d2 = vecCurve(t + h) + vecCurve(t - h) - p * 2.0;
        // The Frenet frame: a torus knot bends everywhere, so the frame closes up.
        const SVec vecT = vecUnit(d1);
        const SVec vecB = vecUnit(d1.cross(d2));
        const SVec vecN = vecB.cross(vecT);
        for (int j = 0; j < nAround; ++j)
        {
            const double a = 2.0 * M_PI * j / nAround;
            const SVec v = p + vecN * (6.0 * std::cos(a)) + vecB * (6.0 * std::sin(a));
            o.afPositions.insert(o.afPositions.end(), {float(v.x), float(v.y), float(v.z)});
        }
    }
    for (int i = 0; i < nAlong; ++i)
        for (int j = 0; j < nAround; ++j)
        {
            const auto n = [&](int a, int b) { return uint32_t((a % nAlong) * nAround + (b % nAround)); };
            const uint32_t q[4] = {n(i, j), n(i + 1, j), n(i + 1, j + 1), n(i, j + 1)};
            o.anCorners.insert(o.anCorners.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
        }
    return o;
}

} // namespace TestSupport
