#include "VoxelDrawing/ImplicitVoxelizer.h"

#include "DensityField/WriteRule.h"
#include "VoxelDrawing/ImplicitPattern.h"

#include <algorithm>

namespace Kv
{

bool CImplicitVoxelizer::bEvaluateGrain(const CDensityField::CGrain* poSource,
                                        CDensityField::CGrain* poTarget, const TY3IntVector<int>& vecOrigin,
                                        bool* pbSuccess, const SImplicitPatternContext& oContext)
{
    // Patterns are sampled at the project's voxel centres, not the target field's.
    const float s = oContext.fVoxelEdge;
    const unsigned short* ptSource = poSource->bHasData() ? poSource->pData() : nullptr;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const int i = x + 16 * y + 256 * z;
                const unsigned short tSource = ptSource ? ptSource[i] : poSource->m_tConstant;
                // An empty voxel stays empty whatever the pattern: it is not evaluated.
                const unsigned short v =
                    tSource == 0
                        ? 0
                        : std::min(oContext.poPattern->tEvaluate((float(vecOrigin.x + x) + 0.5f) * s,
                                                                 (float(vecOrigin.y + y) + 0.5f) * s,
                                                                 (float(vecOrigin.z + z) + 0.5f) * s),
                                   tSource);
                const EWrite eWrite = eGrainWrite(*poTarget, v, fnDiffersFrom(v));
                if (eWrite == EWrite::eSkip)
                    continue;
                if (eWrite == EWrite::eOutOfMemory)
                {
                    *pbSuccess = false;
                    return false;
                }
                poTarget->pData()[i] = v;
                poTarget->m_bStatisticsValid = false;
            }
    return true;
}

} // namespace Kv
