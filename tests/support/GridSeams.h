#pragma once

// The grids' storage for tests that start from states writes alone cannot reach (a block
// written value by value, a brick given grains it does not need): the seam of the grid
// folders (SparseGrid/GridStorage.h) under short names.

#include "DensityField/DensityField.h"
#include "SparseField/SparseField.h"
#include "SparseGrid/GridStorage.h"

namespace GridSeams
{

using SDensity = Kv::Grid::TStorage<Kv::CDensityField>;
using SMask = Kv::Grid::TStorage<Kv::TSparseField<unsigned char, unsigned int>>;

} // namespace GridSeams
