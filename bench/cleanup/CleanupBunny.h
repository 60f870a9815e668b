#pragma once

// The bunny voxelized with its longest side at 512 voxels, with 1,000 small spheres
// scattered around it: what the clean-up benchmarks measure on, made once.

#include "DensityField/DensityField.h"

#include <memory>

namespace CleanupBench
{

std::shared_ptr<Kv::CDensityField> poSpeckledBunny();

} // namespace CleanupBench
