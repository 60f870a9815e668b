#pragma once

// Where a density crosses the surface level (0x7FFF) between two neighbouring samples: the
// sub-voxel position of a surface that filters working along voxel lines find and move.

#include "DensityField/Density.h"

namespace Kv
{

// Where between two neighbouring samples of densities a and b the density crosses 0x7FFF,
// in units of 1/65535 of the spacing.
float fDensityGradient(TDensity a, TDensity b);

} // namespace Kv
