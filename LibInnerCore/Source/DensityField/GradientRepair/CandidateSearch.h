#pragma once

#include "DensityField/DensityField.h"

#include <cstdint>

namespace Kv::GradientRepair
{

class CActiveGrains;
class CRowWrites;

// Finds which voxels each sweep of the repair rescales in the source's box, from which neighbour
// and by what step, and keeps them in oWrites, their values left for the sweeps. nRepair tells
// this repair's source rows from those a thread kept from another one. False when memory ran out.
bool bFindRescaledVoxels(const CDensityField& oSource, CRowWrites& oWrites, const CActiveGrains& oActive,
                         uint64_t nRepair);

} // namespace Kv::GradientRepair
