#pragma once

// The closed scanned bunny in millimetres, as one triangle list, and the voxel counts of its
// longest side that the benchmarks run at.

#include <cstdint>
#include <vector>

namespace VoxelizationBench
{

struct SMesh
{
    std::vector<float> aVertices; // x, y, z per vertex, millimetres
    std::vector<uint32_t> aTriangles;
    float fLongestSide = 0;
};

const SMesh& oBunny();

} // namespace VoxelizationBench
