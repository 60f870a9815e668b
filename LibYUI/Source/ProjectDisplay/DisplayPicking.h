#pragma once

// The ray search of picking: the nearest triangle of an assembly hit by a ray, every
// triangle tested (no acceleration structure: picks are rare and meshes change often).
// Large assemblies are searched in slices on a thread pool; the answer is the one the
// serial scan gives (the smallest parameter, the earliest triangle on a tie).

#include "Math/Vector3.h"

#include <cstdint>
#include <limits>

class YThreadPool;

namespace Kv
{

class CAssembly;

struct SRayHit
{
    float fT = std::numeric_limits<float>::max();
    uint32_t nSolid = 0xFFFFFFFFu;
    uint32_t nTriangle = 0xFFFFFFFFu;
    bool bHit() const { return nSolid != 0xFFFFFFFFu; }
};

// Above this many triangles a pick searches on the pool.
inline constexpr uint64_t nParallelPickTriangles = 100000;

// The nearest hit of o + t d (t > 1e-6) over every triangle of every solid. With a pool the
// triangles are split among its workers; null searches on the calling thread.
SRayHit oNearestTriangleHit(const CAssembly& oAssembly, const TY3Vector<float>& o, const TY3Vector<float>& d,
                            YThreadPool* poPool);

} // namespace Kv
