#pragma once

// The closed bunny voxelized with its longest side at 256 or 512 voxels, made once per size.

#include "DensityField/DensityField.h"

#include <memory>

namespace ConvolutionBench
{

std::shared_ptr<Kv::CDensityField> poBunnyField(int nLongestSide);

} // namespace ConvolutionBench
