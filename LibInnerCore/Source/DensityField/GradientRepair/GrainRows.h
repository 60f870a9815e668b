#pragma once

// The rows of grains (16 x 16 rows of voxels each) of a field's grid that a box's rows fall
// in: the items the repair's search and its write-back each go by.

#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"

#include <algorithm>
#include <cstdint>

namespace Kv::GradientRepair
{

// Numbered y first, counted from the box's first row of grains; w is the grid's window corner.
struct SGrainRows
{
    TY3IntVector<int> w;
    int gy0 = 0, gz0 = 0, nGY = 0, nGZ = 0;

    // Those of box B in the grid whose window starts at w (none for an empty box).
    static SGrainRows oOf(const TYIntegerBox<int>& B, const TY3IntVector<int>& w)
    {
        if (B.vecMax.y <= B.vecMin.y || B.vecMax.z <= B.vecMin.z)
            return {w};
        const int gy0 = (B.vecMin.y - w.y) >> 4, gz0 = (B.vecMin.z - w.z) >> 4;
        return {w, gy0, gz0, ((B.vecMax.y - 1 - w.y) >> 4) + 1 - gy0,
                ((B.vecMax.z - 1 - w.z) >> 4) + 1 - gz0};
    }
    uint32_t nItems() const { return uint32_t(nGY) * uint32_t(nGZ); }
    // The row of grains of item nItem, from the window's corner.
    int gy(uint32_t nItem) const { return gy0 + int(nItem % uint32_t(nGY)); }
    int gz(uint32_t nItem) const { return gz0 + int(nItem / uint32_t(nGY)); }
    // The item that holds row (y, z) of the box.
    uint32_t nItem(int y, int z) const
    {
        return uint32_t(((z - w.z) >> 4) - gz0) * uint32_t(nGY) + uint32_t(((y - w.y) >> 4) - gy0);
    }
    // f(item) for every item that holds a row between (y0, z0) and (y1, z1), either way round.
    template <class F> void ForEachItemOver(int y0, int z0, int y1, int z1, F&& f) const
    {
        const uint32_t k0 = nItem(std::min(y0, y1), std::min(z0, z1)),
                       k1 = nItem(std::max(y0, y1), std::max(z0, z1));
        const uint32_t n = uint32_t(nGY);
        for (uint32_t kz = k0 / n; kz <= k1 / n; ++kz)
            for (uint32_t ky = k0 % n; ky <= k1 % n; ++ky)
                f(kz * n + ky);
    }
};

} // namespace Kv::GradientRepair
