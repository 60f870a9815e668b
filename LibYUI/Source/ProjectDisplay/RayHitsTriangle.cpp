/*
 * Solves for where a ray meets a triangle, leaving as soon as one condition for a hit fails.
 */
#include "ProjectDisplay/RayHitsTriangle.h"

namespace Kv
{

bool bRayHitsTriangle(const TY3Vector<float>& o, const TY3Vector<float>& d, const TY3Vector<float>& T0,
                      const TY3Vector<float>& T1, const TY3Vector<float>& T2, float* pfT)
{
    const TY3Vector<float> e1 = T1 - T0, e2 = T2 - T0;
    const TY3Vector<float> p = d.vecCross(e2);
    const float fDet = e1.rDot(p);
    // Near zero the ray runs parallel to the plane or the triangle is degenerate. Either sign
    // passes, so both faces can be hit.
    if (fDet > -1e-6f && fDet < 1e-6f)
        return false;
    const TY3Vector<float> s = o - T0;
    const float u = s.rDot(p) / fDet;
    if (u < 0 || u > 1)
        return false;
    const TY3Vector<float> q = s.vecCross(e1);
    const float v = d.rDot(q) / fDet;
    if (v < 0 || u + v > 1)
        return false;
    const float t = e2.rDot(q) / fDet;
    if (!(t > 1e-6f))
        return false;
    if (pfT)
        *pfT = t;
    return true;
}

} // namespace Kv
