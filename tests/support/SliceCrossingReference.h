#pragma once

// The crossing of half density on a slice cell's edge written out in doubles, for the tests
// of the slice contours.

namespace TestSupport
{

// From sample a to sample b (one at most 32767, the other above): the fraction of the way
// from a, (32767 - a) / (b - a); a full or empty end places the crossing by the other value
// alone.
inline double dSliceCrossingFraction(double a, double b)
{
    if (a == 65535)
        return (b + 32768) / 65536.0;
    if (b == 65535)
        return (32767 - a) / 65536.0;
    if (a == 0)
        return (98303 - b) / 65536.0;
    if (b == 0)
        return (a - 32768) / 65536.0;
    if (a == b)
        return 32767 / 65536.0;
    return (32767 - a) / (b - a);
}

} // namespace TestSupport
