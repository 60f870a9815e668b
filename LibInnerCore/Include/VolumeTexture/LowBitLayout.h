#pragma once

// The packed 4- and 5-bit rows of a density volume texture: one definition for the code that
// packs them and for the shaders that sample them.
//
// A row of W 8-bit voxels is cut into S segments of c voxels:
//   4 bits: S = 4, c = (W rounded up to a multiple of 4) / 4;
//   5 bits: S = 3, c = ceil(W / 3).
// A packed row holds c + 2 texels of 16 bits (2c + 4 bytes). Channel k of texel i (i < c)
// holds voxel k c + i, 0 where that lies beyond the row: voxel x is read from texel x mod c,
// channel x / c. The two texels behind them let a sampler filter across the seams between
// segments without a second fetch:
//   texel c:     channel k holds voxel (k + 1) c, the first voxel of the next segment (0
//                beyond the row);
//   texel c + 1: channel k >= 1 holds voxel k c - 1, the last voxel of the previous segment;
//                channel 0 holds voxel c + 1.
// A channel holds the top bits of the 8-bit voxel: value = texel >> shift & mask, and
// (value << (8 - bits)) gives the voxel's top bits back. Channel k sits at
//   4 bits: shift 12 - 4 k (bits 12-15, 8-11, 4-7, 0-3: a 4-4-4-4 RGBA texel, channel 0 red);
//   5 bits: shift 11 - 5 k (bits 11-15, 6-10, 1-5, bit 0 zero: a 5-5-5-1 RGBA texel).
// Along x the texture coordinate of voxel x is therefore (x mod c + 0.5) / (c + 2) texels,
// and the shader constants scale x by W / c (the voxels per texel).

#include <cstdint>

namespace Kv::LowBitLayout
{

constexpr uint32_t nSegments(uint32_t nBits)
{
    return nBits == 4 ? 4 : 3;
}

constexpr uint32_t nSegmentLength(uint32_t nWidth, uint32_t nBits)
{
    return nBits == 4 ? (nWidth + 3) / 4 : (nWidth + 2) / 3;
}

constexpr uint32_t nRowTexels(uint32_t nWidth, uint32_t nBits)
{
    return nSegmentLength(nWidth, nBits) + 2;
}

constexpr uint32_t nChannelShift(uint32_t nChannel, uint32_t nBits)
{
    return nBits == 4 ? 12 - 4 * nChannel : 11 - 5 * nChannel;
}

constexpr uint32_t nChannelMask(uint32_t nBits)
{
    return (1u << nBits) - 1;
}

} // namespace Kv::LowBitLayout
