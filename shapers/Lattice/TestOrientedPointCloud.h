#pragma once

// A closed test object as an oriented point cloud: a cylinder of radius 10 and height 40
// with a bulging wall, sampled from three parametric surfaces and oriented by the sampler.

#include "Framework/Shaper.h"

namespace Kv
{

class CTestOrientedPointCloud : public IFilter
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
