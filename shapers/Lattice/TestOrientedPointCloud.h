#pragma once

// A closed test object as an oriented point cloud: a cylinder of radius 10 and height 40
// with a bulging wall, sampled from three parametric surfaces and oriented by the sampler.

#include "Framework/TypedParameters.h"

namespace Kv
{

class CTestOrientedPointCloud : public TTypedShaper<CTestOrientedPointCloud>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;
};

} // namespace Kv
