#pragma once

// What the distance shapers share: turning millimetres into chamfer units, and the message
// when memory runs out.

#include <QString>

namespace Kv
{

// floor(mm x 18918 x voxels per unit + 0.5), in double, held within +-2^30 so that every sum
// of a distance and an extended density stays within int32.
int iChamferUnits(double dMillimetres, double dVoxelsPerUnit);

// Reports "<shaper>: Out of memory" and answers false.
bool bOutOfMemory(const char* pszShaper);

} // namespace Kv
