#pragma once

// The flood fill's padded grain: a grain with the touching cells of its neighbour grains,
// and the steps between the voxels of a 16^3 block.

#include "FloodFillSteps.h"

#include <array>
#include <cstdint>

namespace Kv::FloodFillSteps
{

// A grain with the touching cells of its neighbour grains, 18^3 cells with the grain at 1 to
// 16 on each axis: a grain's fill reads every voxel's neighbourhood from here instead of
// resolving 52 cells across grain and brick borders per view. Nothing else writes these
// cells while the grain is filled (no grain or brick that touches it runs at the same
// time), so the copy stays exact as long as the grain's own writes land in both places.
inline constexpr int nPadEdge = 18;
inline constexpr int nPadCells = nPadEdge * nPadEdge * nPadEdge;

constexpr int nPadCell(int x, int y, int z)
{
    return x + nPadEdge * (y + nPadEdge * z);
}

// Neighbours of a voxel inside its 16^3 block without the general index routine: the
// faces of the block a voxel lies on (bits 0 to 5: x = 0, x = 15, y = 0, ...), and per
// direction the faces it leaves the block through and its step in voxel numbers.
inline uint32_t nBlockFaces(uint32_t v)
{
    const uint32_t x = v & 15, y = (v >> 4) & 15, z = v >> 8;
    return uint32_t(x == 0) | uint32_t(x == 15) << 1 | uint32_t(y == 0) << 2 | uint32_t(y == 15) << 3 |
           uint32_t(z == 0) << 4 | uint32_t(z == 15) << 5;
}

struct SBlockSteps
{
    uint32_t anFaces[26];
    int32_t aiStep[26];
};
inline constexpr SBlockSteps oBlockSteps = []
{
    SBlockSteps o{};
    for (int d = 0; d < 26; ++d)
        for (int a = 0; a < 3; ++a)
        {
            const int iOffset = aiNeighborOffsets[d][a];
            if (iOffset != 0)
                o.anFaces[d] |= 1u << (2 * a + (iOffset > 0 ? 1 : 0));
            o.aiStep[d] += iOffset * (a == 0 ? 1 : (a == 1 ? 16 : 256));
        }
    return o;
}();

// Offsets of the 26 neighbours of a cell in the padded arrays.
inline constexpr std::array<int, 26> aiPadOffsets = []
{
    std::array<int, 26> ai{};
    for (int d = 0; d < 26; ++d)
        ai[size_t(d)] = nPadCell(aiNeighborOffsets[d][0], aiNeighborOffsets[d][1], aiNeighborOffsets[d][2]);
    return ai;
}();

struct SPaddedGrain
{
    alignas(64) TDensity atDensity[nPadCells];
    alignas(64) unsigned char atMark[nPadCells];
};

// The cell of voxel v of the grain in the padded arrays.
inline int nPadOf(uint32_t v)
{
    return nPadCell(int(v & 15) + 1, int((v >> 4) & 15) + 1, int(v >> 8) + 1);
}

} // namespace Kv::FloodFillSteps
