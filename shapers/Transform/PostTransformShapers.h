#pragma once

// The post-transformation shapers: each sets the post offset or post Z rotation of a
// duplicate of one object (a geometry instance or a density), the transform that the
// shapers combining voxelized objects apply after voxelization.

#include "Transform/TransformShapers.h"

namespace Kv
{

KV_DECLARE_TRANSFORM_SHAPER(CSetPostRotation)
KV_DECLARE_TRANSFORM_SHAPER(CSetPostTranslation)
KV_DECLARE_TRANSFORM_SHAPER(CPostCenter)
KV_DECLARE_TRANSFORM_SHAPER(CPostAutoZPosition)

} // namespace Kv
