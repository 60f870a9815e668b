#pragma once

// The gradient repair filter: a copy of the input whose densities again rise by one voxel
// diagonal of the standard ramp per voxel, so that shapers reading densities as distances
// work on it.

#include "Framework/TypedParameters.h"

namespace Kv
{

class CFixGradients : public TTypedShaper<CFixGradients>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
};

} // namespace Kv
