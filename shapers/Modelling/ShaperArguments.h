#pragma once

// What the distance shapers share: turning millimetres into chamfer units, an input whose
// boxes are current, and the message when memory runs out.

#include <QString>

#include <memory>

namespace Kv
{

// floor(mm x 18918 x voxels per unit + 0.5), in double, held within +-2^30 so that every sum
// of a distance and an extended density stays within int32.
int iChamferUnits(double dMillimetres, double dVoxelsPerUnit);

class CDensityField;

// The field itself when its boxes are current, else a copy brought up to date by Simplify
// (without shrinking); empty when memory runs out. A field written voxel by voxel (through
// the C interface, say) keeps the boxes of its last Simplify until the next one, and the
// distance shapers size their work by the bounding box: on a stale box they would move
// nothing, or step outside the window.
std::shared_ptr<CDensityField> poWithCurrentBoxes(const std::shared_ptr<CDensityField>& poField);

// Reports "<shaper>: Out of memory" and answers false.
bool bOutOfMemory(const char* pszShaper);

} // namespace Kv
