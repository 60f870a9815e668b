/*
 * Evaluates a pattern at the voxel centres of a 16 x 16 x 16 block, skipping voxels whose source
 * density is zero; without a source array, one constant density stands for the whole block.
 */
#include "Framework/Shaper.h"

namespace Kv
{

void IPattern::EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge, const float* pfModulation,
                             const TDensity* ptSource, TDensity tSourceConstant, float* pfOut)
{
    const float u = fVoxelEdge;
    for (uint32_t i = 0; i < 4096; ++i)
    {
        const TDensity tSource = ptSource ? ptSource[i] : tSourceConstant;
        // Empty voxels stay empty and are not evaluated.
        if (tSource == 0)
        {
            pfOut[i] = 0;
            continue;
        }
        // The index runs through x fastest, then y, then z: i = 291 is x 3, y 2, z 1. With origin
        // (16, 0, 0) and edge 0.5 the centre is (9.75, 1.25, 0.75).
        const TY3Vector<float> p((float(vecOrigin.x + int(i & 15)) + 0.5f) * u,
                                 (float(vecOrigin.y + int((i >> 4) & 15)) + 0.5f) * u,
                                 (float(vecOrigin.z + int(i >> 8)) + 0.5f) * u);
        pfOut[i] = fEvaluate(p, pfModulation);
    }
}

} // namespace Kv
