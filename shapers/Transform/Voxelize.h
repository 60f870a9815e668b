#pragma once

// The voxelize filter: turns a geometry object (an assembly, a lattice or an oriented point
// cloud) into a density field placed like the object, taking an earlier voxelization of the
// same geometry at the same voxel size from the operand cache when it still holds one.

#include "Framework/Shaper.h"

namespace Kv
{

class CVoxelize : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "geoInput" and stores the density instance as result 0.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
