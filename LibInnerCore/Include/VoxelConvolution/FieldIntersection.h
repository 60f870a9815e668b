#pragma once

// Whether two density fields share inside voxels, and whether one's inside lies within the
// other's: the test by which the voxelization of assemblies tells cavities from separate
// solids. A free function over the two fields' reads; CDensityField::bIntersects forwards
// here.

#include "DensityField/DensityField.h"

namespace Kv::FieldIntersection
{

// Whether some voxel is at or above half density in both fields. When pbContained is given
// it is set true only when the field's bounding box lies within the other's and every inside
// voxel of the field is inside the other. Both windows lie on the 256-voxel brick lattice.
// Bricks and grains whose statistics are stale are tested by their voxels; brick pairs are
// compared on the pool.
bool bIntersects(const CDensityField& oField, const CDensityField& oOther, bool* pbContained);

} // namespace Kv::FieldIntersection
