#pragma once

// Small fields with smooth spheres and hard boxes for slicing and boolean tests, and the
// independent voxel-by-voxel reading that the tests compare against.

#include "DensityField/ZSlice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

namespace ShapeFields
{

inline const Kv::CVoxelSize& oVoxelSize()
{
    static const Kv::CVoxelSize s_o(10.0f);
    return s_o;
}

inline std::shared_ptr<Kv::CDensityField> poField(const TYIntegerBox<int>& oWindow,
                                                  unsigned short tBorder = 0)
{
    auto po = std::make_shared<Kv::CDensityField>(oWindow, oVoxelSize());
    po->Clear(0);
    po->SetBorderValue(tBorder);
    return po;
}

// Writes layer by layer (per-voxel writes lock a brick each): fn(x, y, z, current) gives
// the new value of every voxel of the box.
template <typename F> void Paint(Kv::CDensityField& o, const TYIntegerBox<int>& oBox, F fn)
{
    std::shared_ptr<Kv::CDensityField::CZSlice> poSlice;
    for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
    {
        poSlice = o.oGetSlice(z, poSlice, false);
        for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
        {
            unsigned short* pRow = poSlice->ptRow(y) - poSlice->m_rc.vecMin.x;
            for (int x = oBox.vecMin.x; x < oBox.vecMax.x; ++x)
                pRow[x] = fn(x, y, z, pRow[x]);
        }
        o.bSetSlice(z, *poSlice);
    }
}

// A sphere with a four-voxel density ramp, combined by maximum with what is there.
inline void AddSphere(Kv::CDensityField& o, int cx, int cy, int cz, int r)
{
    Paint(o, {{cx - r - 3, cy - r - 3, cz - r - 3}, {cx + r + 4, cy + r + 4, cz + r + 4}},
          [&](int x, int y, int z, unsigned short tOld)
          {
              const double d = std::sqrt(double(x - cx) * (x - cx) + double(y - cy) * (y - cy) +
                                         double(z - cz) * (z - cz));
              const double f = std::clamp(0.5 + (r - d) / 4.0, 0.0, 1.0);
              return std::max(tOld, static_cast<unsigned short>(std::lround(f * 65535)));
          });
}

inline void AddBox(Kv::CDensityField& o, const TYIntegerBox<int>& oBox, unsigned short t)
{
    Paint(o, oBox, [&](int, int, int, unsigned short) { return t; });
}

// Calls fn(x, y, z) for every voxel of a box and for a few thousand random voxels of a
// larger one (constant bricks and borders far from the content).
template <typename F> void ForSamples(const TYIntegerBox<int>& oDense, const TYIntegerBox<int>& oSparse, F fn)
{
    for (int z = oDense.vecMin.z; z < oDense.vecMax.z; ++z)
        for (int y = oDense.vecMin.y; y < oDense.vecMax.y; ++y)
            for (int x = oDense.vecMin.x; x < oDense.vecMax.x; ++x)
                fn(x, y, z);
    std::mt19937 oRandom(7);
    for (int i = 0; i < 4000; ++i)
        fn(oSparse.vecMin.x + int(oRandom() % uint32_t(oSparse.vecMax.x - oSparse.vecMin.x)),
           oSparse.vecMin.y + int(oRandom() % uint32_t(oSparse.vecMax.y - oSparse.vecMin.y)),
           oSparse.vecMin.z + int(oRandom() % uint32_t(oSparse.vecMax.z - oSparse.vecMin.z)));
}

} // namespace ShapeFields
