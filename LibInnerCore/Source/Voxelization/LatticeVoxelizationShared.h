#pragma once

// What the lattice voxelizer and its layer task share: the reach and band of a bias, and the
// constants of its primitives.

#include <cstdint>

namespace Kv::LatticeVoxelization
{

// A row entry that no primitive reached.
constexpr float fEmptyDistance = 1.0e6f;
// An absent outline line.
constexpr float fNoLine = 3.4028235e38f;
constexpr float fSqrt3 = 1.7320508f;
constexpr float fRadiusThreshold = 1.35f;

// Distance (voxels) from a surface at which a primitive still contributes, for bias fS.
inline float fReach(float fS)
{
    return fSqrt3 + fS + 0.000001f;
}
// Half-width of the band of stored distances. A negative bias moves the surface inward by
// -fS, so the band widens by as much: voxels deeper than sqrt(3) below the moved surface
// then reach full density instead of the band's floor.
inline float fBand(float fS)
{
    return fS < 0 ? fSqrt3 - fS : fSqrt3;
}

} // namespace Kv::LatticeVoxelization
