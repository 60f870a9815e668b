#pragma once

// Turns an implicit pattern into densities, one grain per call: the grain job of the
// pattern-to-field generation.

#include "DensityField/DensityField.h"

namespace Kv
{

struct SImplicitPatternContext;

class CImplicitVoxelizer
{
public:
    // Fills the target grain with min(pattern, source voxel) at every voxel of the grain
    // whose first voxel is at vecOrigin (global indices). The pattern is sampled at voxel
    // centres of the global project's voxel size. False, with *pbSuccess cleared, when no
    // block can be had. Takes no lock: each call writes one target grain.
    static bool bEvaluateGrain(const CDensityField::CGrain* poSource, CDensityField::CGrain* poTarget,
                               const TY3IntVector<int>& vecOrigin, bool* pbSuccess,
                               const SImplicitPatternContext& oContext);
};

} // namespace Kv
