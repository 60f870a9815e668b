#pragma once

// Point-to-triangle geometry shared by the surface search of density fields and by the
// mesh code: the nearest point of a triangle and barycentric weights.

#include "Math/Vector3.h"

namespace Kv
{

// Writes into pvecOut the point of triangle (A, B, C), edges and corners included, nearest
// to P. The plane parameters are classified into the seven regions of the triangle's
// parameter plane and clamped to the matching edge or corner; all products are taken in
// double precision. A triangle whose edge determinant is at most 1e-12 in magnitude (a
// segment, a point or a sliver too thin to resolve) gives the nearest point of its edges
// where the projection would fall inside it.
void vecClosestPointOnTriangle(const TY3Vector<float>& vecA, const TY3Vector<float>& vecB,
                               const TY3Vector<float>& vecC, const TY3Vector<float>& vecP,
                               TY3Vector<float>* pvecOut);

// Barycentric weights (of A, of B, of C) of P projected into the plane of triangle (A, B,
// C). False, with pvecOut untouched, when the triangle is degenerate (determinant of the
// normal equations at most 1e-12 in magnitude).
bool bBarycentricCoordinates(const TY3Vector<float>& vecA, const TY3Vector<float>& vecB,
                             const TY3Vector<float>& vecC, const TY3Vector<float>& vecP,
                             TY3Vector<float>* pvecOut);

} // namespace Kv
