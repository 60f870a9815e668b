#pragma once

// Results in colour: a field component evaluated at every inside voxel of a density instance
// and stored as colour indices of the rainbow table (0 for no value), and the triangle midpoints
// that the mesh display evaluates.

#include "Math/Vector3.h"

#include <cstdint>
#include <vector>

namespace Kv::Simulation
{
// One midpoint per triangle: (0 + a + b + c) / 3 per axis in single precision. Malformed lists
// and corner indices past the vertices throw std::runtime_error.
std::vector<TY3Vector<float>> oGetTriangleMidpoints(const std::vector<float>& afVertices,
                                                    const std::vector<std::uint32_t>& anTriangles);

// The colour index of a value: 0 (no value) for a NaN, else 1 + its interval among 255 of
// [min, max].
std::uint8_t nColorIndex(float fMin, float fMax, float fValue);
} // namespace Kv::Simulation
