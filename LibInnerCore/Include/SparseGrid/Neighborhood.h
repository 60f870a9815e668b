#pragma once

// The one direction table of every neighbourhood of the density field and of the fills
// built on it: 26 offsets in cells of the level concerned (bricks, grains or voxels), the
// six faces first, then the twelve edges, then the eight corners. A neighbourhood is a
// count taken from the front of the table.

#include "Math/IntVector3.h"

#include <cstdint>

namespace Kv
{

enum ENeighborhood : unsigned int
{
    eNeighborhood6 = 6,
    eNeighborhood18 = 18,
    eNeighborhood26 = 26,
};

inline constexpr int aiNeighborOffsets[26][3] = {
    {-1, 0, 0},  {1, 0, 0},   {0, -1, 0}, {0, 1, 0},   {0, 0, -1},   {0, 0, 1},  {-1, -1, 0},
    {1, 1, 0},   {1, -1, 0},  {-1, 1, 0}, {-1, 0, -1}, {1, 0, 1},    {1, 0, -1}, {-1, 0, 1},
    {0, -1, -1}, {0, 1, 1},   {0, 1, -1}, {0, -1, 1},  {-1, -1, -1}, {1, 1, 1},  {1, -1, -1},
    {-1, 1, 1},  {-1, 1, -1}, {1, -1, 1}, {1, 1, -1},  {-1, -1, 1}};

// Bit 31 of an entry of GetNeighborIndices: no neighbour in that direction (the low bits
// keep the direction index).
inline constexpr uint32_t nNoNeighbor = 0x80000000u;

// Linear indices (x + nx * (y + ny * z)) of the neighbours of a cell of a grid in the
// first nNeighbors directions; a direction that leaves the grid gives its index with bit
// 31 set, so the entry is negative.
void GetNeighborIndices(int32_t* aiIndices, unsigned int nNeighbors, uint32_t nIndex,
                        const TY3IntVector<unsigned int>& vecCell, const TY3IntVector<unsigned int>& vecSize);

} // namespace Kv
