#pragma once

// An implicit pattern: a density defined at every point of model space, evaluated voxel by
// voxel when a pattern is turned into a density field. The pattern generators of the shaper
// families implement it; the field layer only evaluates it.

#include "DensityField/Density.h"

namespace Kv
{

class IImplicitPattern
{
public:
    virtual ~IImplicitPattern();

    // The pattern's density at a point in units.
    virtual TDensity tEvaluate(float x, float y, float z) const = 0;
};

// What the grain evaluation of a pattern works with. The caller fills it once per
// generation, from the project, so that no grain reads the project itself.
struct SImplicitPatternContext
{
    const IImplicitPattern* poPattern = nullptr;
    // The voxel edge the pattern is sampled at, in units: the project's, not the field's.
    float fVoxelEdge = 1.0f;
};

} // namespace Kv
