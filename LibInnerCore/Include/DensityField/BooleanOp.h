#pragma once

// The five ways two densities combine, voxel by voxel. a is the value being changed, b the
// other operand's. The integer codes are what callers store and pass.

#include "DensityField/Density.h"

namespace Kv
{

// A fixed underlying type: codes outside the list (which give 0) are valid values too.
enum EBooleanOp : int
{
    BOOLEAN_UNION = 0,             // max(a, b)
    BOOLEAN_DIFFERENCE = 1,        // min(a, 65535 - b)
    BOOLEAN_INTERSECTION = 2,      // min(a, b)
    BOOLEAN_EXCLUSION = 3,         // |a - b|
    BOOLEAN_DIFFERENCE_SMOOTH = 4, // a - b when a > b, else 0
};

template <typename T> T tBoolean(const T& a, const T& b, EBooleanOp eOp);

// The formula of the code table for 16-bit densities; any other code gives 0. Nothing
// overflows: all results lie in 0..65535. Exported from the engine library.
template <>
TDensity tBoolean<TDensity>(const TDensity& a, const TDensity& b, EBooleanOp eOp);

} // namespace Kv
