#pragma once

// Unit normals of triangles with float corners, worked out in double: the corners'
// differences from the first, their cross product, its length and the three quotients, each
// correctly rounded as the plain double formula rounds it, then rounded to float. A length of
// zero, or of exactly one, leaves the cross product as it is. Every variant gives the bits of
// the scalar formula (no contracted multiply-adds).

#include <cstdint>

namespace YSimd
{

// Triangle i's corners are positions anCorners[3i], anCorners[3i + 1] and anCorners[3i + 2],
// position p's coordinates x, y, z at pfPositions + nStride * p (with nStride at least 4, the
// float behind them is read too, and left aside); its normal goes to pfNormals[3i] to
// pfNormals[3i + 2].
void PreciseNormals(float* pfNormals, const float* pfPositions, uint32_t nStride, const uint32_t* anCorners,
                    uint32_t nCount);

} // namespace YSimd
