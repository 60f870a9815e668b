#pragma once

// What the distance shapers share in reading their arguments and in turning millimetres into
// chamfer units.

#include <QString>

class YEnvironment;

namespace Kv
{

// The first value of the call variable of that name when it is a finite number; otherwise
// reports "<shaper>: missing or invalid value for parameter '<name>'." and answers false.
bool bFindNumberArgument(const YEnvironment& oArguments, const char* pszShaper, const char* pszName,
                         double& dOut);

// floor(mm x 18918 x voxels per unit + 0.5), in double, held within +-2^30 so that every sum
// of a distance and an extended density stays within int32.
int iChamferUnits(double dMillimetres, double dVoxelsPerUnit);

// Reports "<shaper>: Out of memory" and answers false.
bool bOutOfMemory(const char* pszShaper);

} // namespace Kv
