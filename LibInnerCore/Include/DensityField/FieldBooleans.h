#pragma once

// Booleans of density fields, as free functions over them: the field changes, the other is
// only read. The field's members of the older names (bBooleanOperation,
// bBooleanOperationOffset, bBooleanValue) forward here; the test of two fields for a common
// voxel is VoxelConvolution/FieldIntersection.h.

#include "DensityField/BooleanOp.h"
#include "DensityField/DensityField.h"
#include "Math/IntVector3.h"

namespace Kv::FieldBooleans
{

// Combines the other field into the field, brick by brick and grain by grain on the pool
// (both windows lie on the 256-voxel brick lattice). A union or exclusion first grows the
// window to contain the other's. The field with itself: a difference or exclusion clears
// it, anything else leaves it. Ends with Simplify (shrinking the window when bShrink). False
// when memory ran out or the window could not grow.
bool bOperation(CDensityField& oField, const CDensityField& oOther, EBooleanOp eOp, bool bShrink);
// The same with the other turned by quarter turns about z, then moved by the offset (voxels),
// layer by layer in chunks on the pool (CDensityField::BooleanSlicesThreadFn). Without turns
// or offset it is bOperation with shrinking.
bool bOperationOffset(CDensityField& oField, const CDensityField& oOther, const TY3IntVector<int>& vecOffset,
                      int nQuarterTurns, EBooleanOp eOp);
// Combines one voxel with the value; false outside the window or when memory ran out.
bool bValue(CDensityField& oField, const TY3IntVector<int>& vecPos, TDensity tValue, EBooleanOp eOp);

} // namespace Kv::FieldBooleans
