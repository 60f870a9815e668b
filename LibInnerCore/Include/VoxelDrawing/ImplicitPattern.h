#pragma once

// An implicit pattern: a density defined at every point of model space, evaluated voxel by
// voxel when a pattern is turned into a density field. The pattern generators of the shaper
// families implement it; the field layer only evaluates it.

#include "DensityField/Density.h"
#include "Math/IntVector3.h"

#include <algorithm>
#include <cstdint>

namespace Kv
{

class IImplicitPattern
{
public:
    virtual ~IImplicitPattern();

    // The pattern's density at a point in units.
    virtual TDensity tEvaluate(float x, float y, float z) const = 0;

    // The densities of a grain of 16³ voxels whose first voxel is vecOrigin (global indices),
    // sampled at voxel centres of edge fVoxelEdge, each limited by its source voxel:
    // ptOut[i] = min(pattern, source i) in voxel-number order, and 0 unevaluated where the
    // source is 0. ptSource holds the 4096 source values, or is nullptr for a source that is
    // tSourceConstant throughout. Called on many threads at once. The default evaluates
    // tEvaluate at every voxel; a pattern overrides it to evaluate a grain as a whole.
    virtual void EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const TDensity* ptSource,
                               TDensity tSourceConstant, TDensity* ptOut) const;
};

// The grain evaluation point by point with fnEvaluate(x, y, z) for the pattern's density.
template <class F>
void EvaluateGrainPointwise(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const TDensity* ptSource,
                            TDensity tSourceConstant, TDensity* ptOut, const F& fnEvaluate)
{
    const float s = fVoxelEdge;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const int i = x + 16 * y + 256 * z;
                const TDensity tSource = ptSource ? ptSource[i] : tSourceConstant;
                // An empty voxel stays empty whatever the pattern: it is not evaluated.
                ptOut[i] = tSource == 0 ? 0
                                        : std::min(fnEvaluate((float(vecOrigin.x + x) + 0.5f) * s,
                                                              (float(vecOrigin.y + y) + 0.5f) * s,
                                                              (float(vecOrigin.z + z) + 0.5f) * s),
                                                   tSource);
            }
}

// What the grain evaluation of a pattern works with. The caller fills it once per
// generation, from the project, so that no grain reads the project itself.
struct SImplicitPatternContext
{
    const IImplicitPattern* poPattern = nullptr;
    // The voxel edge the pattern is sampled at, in units: the project's, not the field's.
    float fVoxelEdge = 1.0f;
};

} // namespace Kv
