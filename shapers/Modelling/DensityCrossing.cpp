/*
 * Finds the crossing by linear interpolation in integers, so a = 0x4000 and b = 0xC000 give e =
 * 32766, about 0.5.
 */
#include "Modelling/DensityCrossing.h"

#include <cstdint>

namespace Kv
{

float fDensityGradient(TDensity a, TDensity b)
{
    int64_t e;
    // A sample at 0 or 0xFFFF may be clamped, so the other sample alone places the crossing, at a
    // slope of one full density range per voxel.
    if (a == 0xFFFF)
        e = int64_t(b) + 0x8000;
    else if (b == 0xFFFF)
        e = 0x7FFF - int64_t(a);
    else if (a == 0)
        e = 0x17FFF - int64_t(b);
    else if (b == 0)
        e = int64_t(a) - 0x8000;
    else if (b == a)
        e = 0x7FFF;
    else
    {
        const int64_t iDiff = int64_t(b) - int64_t(a);
        e = ((0x7FFF - int64_t(a)) * 65536 + (iDiff >> 1)) / iDiff;
    }
    return float(double(e) * (1.0 / 65535.0));
}

} // namespace Kv
