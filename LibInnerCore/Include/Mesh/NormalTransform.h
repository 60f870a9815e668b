#pragma once

// The matrix that carries surface normals along with a point transform: the inverse
// transpose of its linear part, found by the matrix kind so that rigid motions and plain
// scales skip the general inverse.

#include "Math/Matrix44.h"

namespace Kv
{

// Translation zero, not normalised: transformed normals keep the length the scale gives
// them. Singular matrices give the identity.
TY44Matrix<float> matNormalTransform(const TY44Matrix<float>& mat);

} // namespace Kv
