#pragma once

// Orders the half-edges of a triangle list by edge, without sorting 64-bit keys: record
// 3t + j runs from corner j to corner j + 1 of triangle t.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kv
{

// The records by ascending edge key (smaller end, then larger end), records of one edge in
// ascending order, so that equal keys come out in a repeatable order. nVertexSlots must
// exceed every corner index.
std::vector<uint32_t> anHalfEdgesByKey(const std::vector<uint32_t>& aTriangles, size_t nVertexSlots);

// One more than the largest corner index, at least nVertexCount.
size_t nVertexSlots(const std::vector<uint32_t>& aTriangles, size_t nVertexCount);

} // namespace Kv
