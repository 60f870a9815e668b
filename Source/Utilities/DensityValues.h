#pragma once

// Density values as apps see them. The exports whose names end in RawValue exchange the
// stored 16-bit density unchanged; the other Value exports exchange the signed distance to
// the surface in units (negative inside), measured against the voxel diagonal d: d gives
// 0, 0 gives 0x8000 (the surface), -d gives 65535. The two saturated raw values have no
// distance and read as the largest finite float, positive outside and negative inside.

#include "SparseGrid/VoxelSize.h"

#include <cstdint>
#include <limits>

namespace Kv::FlatInterface
{

// raw = (d - value) * 32767.5 / d + 0.5, clamped to 0..65535 in double, then truncated:
// the nearest raw value. Computed as 32767.5 - value * 32767.5 / d + 0.5, so that 0 gives
// exactly the surface (the float diagonal times the double factor falls short of 32767.5).
// A value that is no number, and any value at a voxel size without extent, read as empty.
inline uint16_t ushRawFromValue(float fValue, const CVoxelSize& oVoxelSize)
{
    if (oVoxelSize.m_dDensityPerUnit == 0.0)
        return 0;
    const double dRaw = 32767.5 - double(fValue) * oVoxelSize.m_dDensityPerUnit + 0.5;
    if (!(dRaw > 0.0))
        return 0;
    if (dRaw >= 65535.0)
        return 65535;
    return uint16_t(dRaw);
}

inline float fValueFromRaw(uint16_t ushRaw, const CVoxelSize& oVoxelSize)
{
    if (ushRaw == 0)
        return std::numeric_limits<float>::max();
    if (ushRaw == 65535)
        return -std::numeric_limits<float>::max();
    // d - raw * d / 32767.5, arranged as above.
    return float((32767.5 - double(ushRaw)) * oVoxelSize.m_dUnitsPerDensity);
}

} // namespace Kv::FlatInterface
