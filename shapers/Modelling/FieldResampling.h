#pragma once

// Bringing a density field to another voxel size before it is combined voxel by voxel with a
// field of that size.

#include <memory>

class IYActionProgress;

namespace Kv
{

class CDensityField;
class CVoxelSize;

// The field itself when its voxel size is already oVoxelSize; otherwise a resampled copy
// (the integer resampler).
// Empty when the resampling fails (it reports why).
std::shared_ptr<CDensityField> poFieldAtVoxelSize(const std::shared_ptr<CDensityField>& poField,
                                                  const CVoxelSize& oVoxelSize, IYActionProgress* poProgress);

} // namespace Kv
