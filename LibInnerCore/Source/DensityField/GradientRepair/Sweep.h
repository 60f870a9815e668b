#pragma once

#include "Math/IntegerBox.h"

namespace Kv
{
class CDensityField;
}

namespace Kv::GradientRepair
{

class CRescaledVoxelSearch;
class CRowWrites;

// Gives the voxels the search found for the sweep in the direction iDir (+1 forward, -1
// backward, after the forward one) over the box B their values in oWrites. With poSearch (the
// forward sweep only), runs the search too, each block of rows once the search is done with
// its rows and those before them. With poCopy (the backward sweep only), also writes every
// rescaled voxel into it, each row of grains once the sweep is done with its rows. False when
// memory ran out or a grain block cannot be had.
bool bRunSweep(CRowWrites& oWrites, const TYIntegerBox<int>& B, int iDir, CDensityField* poCopy = nullptr,
               CRescaledVoxelSearch* poSearch = nullptr);

} // namespace Kv::GradientRepair
