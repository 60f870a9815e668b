#pragma once

// The ball of the voxel access benchmarks, on the engine's density scale.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace BallShape
{

// Density of a ball of radius r around the centre of an n^3 field (a ramp of one voxel
// diagonal across the surface).
inline unsigned short tBall(int x, int y, int z, int n, double r)
{
    const double c = n / 2.0;
    const double d = std::sqrt((x + 0.5 - c) * (x + 0.5 - c) + (y + 0.5 - c) * (y + 0.5 - c) +
                               (z + 0.5 - c) * (z + 0.5 - c)) -
                     r;
    const double v = 0.5 - d / (2.0 * std::sqrt(3.0));
    return static_cast<unsigned short>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

// How many random positions a row reads, over and over: 65,536 positions touch few enough
// cache lines of the ball's values and look-up tables to stay in the caches after the first
// pass; over 1 M positions most reads miss them, as reads spread over a whole field do.
inline constexpr size_t nInCachePositions = size_t(1) << 16;
inline constexpr size_t nOutOfCachePositions = size_t(1) << 20;

// The random positions both sides read and write, in a 256^3 cube.
template <class TVector, class TRandom> void FillPositions(TVector* pa, size_t n, TRandom& oRandom)
{
    for (size_t i = 0; i < n; ++i)
        pa[i] = TVector(int(oRandom() & 255), int(oRandom() & 255), int(oRandom() & 255));
}

} // namespace BallShape
