#pragma once

// The two overlapping solids of the boolean benchmarks: spheres of radius 200 voxels in
// 512^3 windows, 100 voxels apart, with a four-voxel density ramp at the surface.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace BenchShapes
{

constexpr int nEdge = 512;
constexpr int nRadius = 200;
constexpr int aiCentreX[2] = {206, 306};

inline unsigned short tDensity(int iSphere, int x, int y, int z)
{
    const double dx = x - aiCentreX[iSphere], dy = y - 256, dz = z - 256;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return static_cast<unsigned short>(std::lround(std::clamp(0.5 + (nRadius - d) / 4.0, 0.0, 1.0) * 65535));
}

// Throughput in voxels of the whole 512^3 window per second.
inline void SetVoxelsProcessed(benchmark::State& oState)
{
    oState.SetItemsProcessed(int64_t(oState.iterations()) * nEdge * nEdge * nEdge);
}

} // namespace BenchShapes
