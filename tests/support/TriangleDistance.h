#pragma once

// The nearest point of a triangle to a point, in double: the reference the tests of nearest
// points and of surface distances compare the engine against, built from the plane
// projection and the three sides rather than from the engine's region tests.

#include "Math/Vector3.h"

#include <algorithm>

namespace TestSupport
{

using Vec3d = TY3Vector<double>;

// The nearest point of segment ab to p.
inline Vec3d vecNearestOnSegment(const Vec3d& a, const Vec3d& b, const Vec3d& p)
{
    const Vec3d vecEdge = b - a;
    const double dLengthSq = vecEdge.rDot(vecEdge);
    const double t = dLengthSq > 0 ? std::clamp((p - a).rDot(vecEdge) / dLengthSq, 0.0, 1.0) : 0.0;
    return a + vecEdge * t;
}

// The projection into the plane when it lies inside the triangle (on the same side of every
// edge as the normal), else the nearest point of the three sides; a degenerate triangle has
// no inside.
inline Vec3d vecNearestOnTriangle(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& p)
{
    const Vec3d vecNormal = (b - a).vecCross(c - a);
    const double dNormalSq = vecNormal.rDot(vecNormal);
    if (dNormalSq > 0)
    {
        const Vec3d vecProjection = p - vecNormal * ((p - a).rDot(vecNormal) / dNormalSq);
        if ((b - a).vecCross(vecProjection - a).rDot(vecNormal) >= 0 &&
            (c - b).vecCross(vecProjection - b).rDot(vecNormal) >= 0 &&
            (a - c).vecCross(vecProjection - c).rDot(vecNormal) >= 0)
            return vecProjection;
    }
    Vec3d vecBest = vecNearestOnSegment(a, b, p);
    for (const Vec3d& vec : {vecNearestOnSegment(b, c, p), vecNearestOnSegment(c, a, p)})
        if ((vec - p).rLengthSqr() < (vecBest - p).rLengthSqr())
            vecBest = vec;
    return vecBest;
}

} // namespace TestSupport
