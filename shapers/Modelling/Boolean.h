#pragma once

// The boolean filter: combines two density fields voxel by voxel with one of the operations
// of EBooleanOp, honouring where each input is placed (whole voxels and quarter turns).

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CBoolean : public TTypedShaper<CBoolean>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // Stores the combination as result 0, unplaced. Codes other than 0 to 4 are refused.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput1{this, SDensityInput{QStringLiteral("denInput1")}};
    TParam<CDensityInstance> m_poInput2{this, SDensityInput{QStringLiteral("denInput2")}};
    TParam<int> m_eBooleanOp{this, SBooleanOp{QStringLiteral("eBooleanOp"), YTr("BooleanType")}};
};

} // namespace Kv
