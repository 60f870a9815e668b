#pragma once

// Where a density instance's field lies relative to the voxel grid: its post offset as whole
// voxels and its post rotation as quarter turns about z, as the field booleans take them.

#include "Math/IntVector3.h"
#include "Math/Vector3.h"

namespace Kv
{

class CDensityInstance;
class CVoxelSize;

struct SPlacement
{
    TY3IntVector<int> vecOffset{0, 0, 0};
    int nQuarterTurns = 0;

    bool bIsUnplaced() const { return nQuarterTurns == 0 && vecOffset == TY3IntVector<int>(0, 0, 0); }
};

// The offset converted with the voxel size (relative rounding) and floorf(degrees / 90 + 0.5)
// turns.
SPlacement oPlacementOf(const TY3Vector<float>& vecPostOffset, float fPostZRotation,
                        const CVoxelSize& oVoxelSize);
SPlacement oPlacementOf(const CDensityInstance& oInstance);

} // namespace Kv
