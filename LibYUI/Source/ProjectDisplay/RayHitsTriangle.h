#pragma once

// The ray-triangle test of picking (Moeller-Trumbore): a hit needs a determinant and a
// distance along the ray above 1e-6; *pfT is the distance in units of the direction.

#include "Math/Vector3.h"

namespace Kv
{

bool bRayHitsTriangle(const TY3Vector<float>& o, const TY3Vector<float>& d, const TY3Vector<float>& T0,
                      const TY3Vector<float>& T1, const TY3Vector<float>& T2, float* pfT = nullptr);

} // namespace Kv
