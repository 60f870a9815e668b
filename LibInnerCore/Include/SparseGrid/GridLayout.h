#pragma once

// The shape of the sparse grids: bricks of 256^3 voxels made of grains of 16^3 voxels,
// bricks numbered x fastest within a grid, grains within a brick and voxels within a grain
// numbered x fastest as well. One definition for every grid, whatever its value type.

#include "Math/IntVector3.h"

#include <cstdint>

namespace Kv::Grid
{

inline constexpr uint32_t nBrickEdge = 256;
inline constexpr uint32_t nGrainEdge = 16;
inline constexpr uint32_t nGrainVoxels = 4096;
inline constexpr uint32_t nBrickGrains = 4096;
inline constexpr uint32_t nBrickVoxels = 16777216;

// The grain of a brick that holds local coordinates (0..255 each; higher bits are ignored).
constexpr uint32_t nGrainNumber(uint32_t x, uint32_t y, uint32_t z)
{
    return ((x >> 4) & 15) | (((y >> 4) & 15) << 4) | (((z >> 4) & 15) << 8);
}
// The voxel of a grain that holds coordinates (0..15 each; higher bits are ignored).
constexpr uint32_t nVoxelNumber(uint32_t x, uint32_t y, uint32_t z)
{
    return (x & 15) | ((y & 15) << 4) | ((z & 15) << 8);
}

// Grain g's first voxel relative to its brick.
inline TY3IntVector<int> vecGrainOffset(uint32_t g)
{
    return TY3IntVector<int>(int(g & 15) * 16, int((g >> 4) & 15) * 16, int(g >> 8) * 16);
}

// The shape and index arithmetic under their short names, for the grid's classes (fields,
// bricks and grains derive from it).
struct SShape
{
    static constexpr uint32_t nBrickEdge = Grid::nBrickEdge;
    static constexpr uint32_t nGrainEdge = Grid::nGrainEdge;
    static constexpr uint32_t nGrainVoxels = Grid::nGrainVoxels;
    static constexpr uint32_t nBrickGrains = Grid::nBrickGrains;
    static constexpr uint32_t nBrickVoxels = Grid::nBrickVoxels;
    static constexpr uint32_t nGrainNumber(uint32_t x, uint32_t y, uint32_t z)
    {
        return Grid::nGrainNumber(x, y, z);
    }
    static constexpr uint32_t nVoxelNumber(uint32_t x, uint32_t y, uint32_t z)
    {
        return Grid::nVoxelNumber(x, y, z);
    }
};

} // namespace Kv::Grid
