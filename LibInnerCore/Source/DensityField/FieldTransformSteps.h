#pragma once

// The moves of the density field's bricks and grains that its mirrors and quarter turns make
// (FieldTransforms.cpp, Reorder.cpp): voxels are permuted inside their grains, grains inside
// their bricks by exchanging records. The whole-field moves are DensityField/FieldTransforms.h.

#include "DensityField/DensityField.h"

namespace Kv::FieldTransforms
{

// Quarter turns of a grain's values about an axis (0 x, 1 y, 2 z), with its boxes.
void RotateQuarterTurns(CDensityField::CGrain& oGrain, int iAxis, int nTurns);
// Mirrors a grain's values in place on the chosen axes, with its boxes.
void Mirror(CDensityField::CGrain& oGrain, bool bMirrorX, bool bMirrorY, bool bMirrorZ);
// Moves a brick's grains to where the mirrors, then the quarter turns about x, y and z put
// them; false when memory ran out.
bool bReorderGrains(CDensityField::CBrick& oBrick, bool bMirrorX, bool bMirrorY, bool bMirrorZ, int nTurnsX,
                    int nTurnsY, int nTurnsZ);
// Brick jobs of the field's mirror and quarter turns, under the brick's write lock: false when
// memory ran out while the grains were reordered.
bool Mirror(CDensityField::CBrick& oBrick, bool bMirrorX, bool bMirrorY, bool bMirrorZ);
bool Rotate90Degrees(CDensityField::CBrick& oBrick, const TY3IntVector<int>& vecTurns);

} // namespace Kv::FieldTransforms
