#pragma once

// The density field's read and write accessors for loops over its voxels: the grid's
// (SparseGrid/GridAccessors.h), compiled with the field.

#include "DensityField/DensityField.h"
#include "SparseGrid/GridAccessors.h"

namespace Kv
{

extern template class TReadAccessor<CDensityField>;
extern template class TWriteAccessor<CDensityField>;

} // namespace Kv
