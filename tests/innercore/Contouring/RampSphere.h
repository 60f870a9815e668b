#pragma once

// A sphere field with a three-voxel density ramp about its surface, off the grid's centre
// (no symmetry hides a swapped axis): the meshers' common fixture.

#include "DensityField/DensityField.h"
#include "innercore/DensityField/ShapeFields.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ContourFixtures
{

// Centre (25, 24, 26) voxels in a 64-voxel cube; radii up to 13 voxels fit its painted box.
inline std::shared_ptr<Kv::CDensityField> poRampSphere(double dRadius)
{
    auto po = ShapeFields::poField({{0, 0, 0}, {64, 64, 64}});
    ShapeFields::Paint(*po, {{10, 10, 10}, {40, 40, 40}},
                       [&](int x, int y, int z, unsigned short)
                       {
                           const double d = std::hypot(x - 25.0, y - 24.0, z - 26.0) - dRadius;
                           return static_cast<unsigned short>(
                               std::lround(std::clamp(0.5 - d / 3.0, 0.0, 1.0) * 65535));
                       });
    po->Simplify(nullptr, false);
    return po;
}

} // namespace ContourFixtures
