#pragma once

// Transforms of a density field, as free functions over it: exact moves in place (mirrors
// and quarter turns, brick by brick on the pool) and rebuilt copies (a rigid motion, half the
// resolution, repaired gradients). The field's members of the older names (Mirror,
// Rotate90Degrees, poTransformedCopy, poHalfResolutionCopy, poFixedGradientsCopy) forward
// here.

#include "DensityField/DensityField.h"
#include "Math/IntVector3.h"
#include "Math/Vector3.h"

#include <memory>

namespace Kv::FieldTransforms
{

// Mirrors the field on the chosen axes about the origin: voxels inside their grains, grains
// inside their bricks, bricks inside the window, and the window and boxes with them. False
// (after "Mirror: Out of memory") when memory ran out; the field is then not usable.
bool bMirror(CDensityField& oField, bool bMirrorX, bool bMirrorY, bool bMirrorZ);
// Quarter turns about x, then y, then z (each taken mod 4), the same way. False (after
// "Rotate90Degrees: Out of memory") when memory ran out; the field is then not usable.
bool bRotate90Degrees(CDensityField& oField, TY3IntVector<int> vecTurns);

// A new field holding the field moved by the rigid transform p -> A1 p.x + A2 p.y + A3 p.z + t
// (units), sampled trilinearly at its voxels, its window the moved bounding box; null (after
// "poTransformedCopy: Out of memory") when memory ran out, or when the window would not be
// sane.
std::shared_ptr<CDensityField> poTransformedCopy(const CDensityField& oField, const TY3Vector<float>& vecA1,
                                                 const TY3Vector<float>& vecA2, const TY3Vector<float>& vecA3,
                                                 const TY3Vector<float>& vecT);
// A new field of the window halved, each voxel the mean of 2 x 2 x 2 voxels; null when memory
// ran out.
std::shared_ptr<CDensityField> poHalfResolutionCopy(const CDensityField& oField);
// A copy whose densities near the surface are rescaled so that one voxel step changes the
// density by the profile's step, by a forward and a backward sweep; null when memory ran out.
std::shared_ptr<CDensityField> poFixedGradientsCopy(const CDensityField& oField);
// The same repair of the field in place, for a caller that owns the field and needs no copy;
// false when memory ran out (the field may then be partly repaired).
bool bFixGradients(CDensityField& oField);

} // namespace Kv::FieldTransforms
