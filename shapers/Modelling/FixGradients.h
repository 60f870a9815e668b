#pragma once

// The gradient repair filter: a copy of the input whose densities again rise by one voxel
// diagonal of the standard ramp per voxel, so that shapers reading densities as distances
// work on it.

#include "Framework/Shaper.h"

namespace Kv
{

class CFixGradients : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
