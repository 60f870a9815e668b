#pragma once

// The grids' storage under short names, for the functions of the density field's folder that
// write bricks and grains but are not the field's own members (SparseGrid/GridStorage.h).

#include "DensityField/DensityField.h"
#include "SparseField/SparseField.h"
#include "SparseGrid/GridStorage.h"

namespace Kv
{

using SDensity = Grid::TStorage<CDensityField>;
using SMask = Grid::TStorage<TSparseField<unsigned char, unsigned int>>;

} // namespace Kv
