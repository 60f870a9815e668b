/*
 * Gives patterns a way to evaluate a whole grain from their value at a single point, by passing
 * tEvaluate to the pointwise walk as a callback.
 */
#include "VoxelDrawing/ImplicitPattern.h"

namespace Kv
{

IImplicitPattern::~IImplicitPattern() = default;

void IImplicitPattern::EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge,
                                     const TDensity* ptSource, TDensity tSourceConstant,
                                     TDensity* ptOut) const
{
    EvaluateGrainPointwise(vecOrigin, fVoxelEdge, ptSource, tSourceConstant, ptOut,
                           [this](float x, float y, float z) { return tEvaluate(x, y, z); });
}

} // namespace Kv
