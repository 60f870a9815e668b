#include "Modelling/Placement.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"

#include <cmath>

namespace Kv
{

SPlacement oPlacementOf(const TY3Vector<float>& vecPostOffset, float fPostZRotation,
                        const CVoxelSize& oVoxelSize)
{
    SPlacement o;
    o.vecOffset = oVoxelSize.vecUnitsToVoxelsRel(vecPostOffset);
    const float fTurns = std::floor(fPostZRotation / 90.0f + 0.5f);
    // A rotation beyond int range turns by a whole number of full turns anyway.
    o.nQuarterTurns = std::isfinite(fTurns) ? int(std::fmod(fTurns, 4.0f)) : 0;
    return o;
}

SPlacement oPlacementOf(const CDensityInstance& oInstance)
{
    return oPlacementOf(oInstance.vecPostOffset(), oInstance.fPostZRotation(),
                        oInstance.poField()->oVoxelSize());
}

} // namespace Kv
