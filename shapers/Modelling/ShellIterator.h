#pragma once

// Visits the integer lattice points around the origin shell by shell: shell r holds the
// points whose squared distance lies in (floor((r - 0.5)^2), floor((r + 0.5)^2)] as far as the
// walk reaches them, each visited once, from the bottom pole (0, 0, -r) ring by ring to the top
// pole, every ring counter-clockwise in the xy plane from (q, 0). Every point at distance d is
// visited by the end of shell ceil(d), so the walk up to shell R covers the ball of radius R.

#include <cstdint>

namespace Kv
{

struct SShellIterator
{
    // Steps to the next point; starts at (0, 0, 0) with r = 0.
    void Next();

    int32_t x = 0, y = 0, z = 0;
    // The shell radius and the radius of the ring in the xy plane.
    int32_t r = 0, q = 0;
    // Squared bounds of the shell annulus (A inner, B outer) and of the ring annulus (C, D).
    int64_t A = 0, B = 0, C = 0, D = 0;
};

} // namespace Kv
