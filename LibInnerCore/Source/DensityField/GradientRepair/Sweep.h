#pragma once

#include "Math/IntegerBox.h"

namespace Kv::GradientRepair
{

class CRowWrites;

// Gives the voxels the search found for the sweep in the direction iDir (+1 forward, -1
// backward, after the forward one) over the box B their values in oWrites.
bool bRunSweep(CRowWrites& oWrites, const TYIntegerBox<int>& B, int iDir);

} // namespace Kv::GradientRepair
