#pragma once

// The boolean filter: combines two density fields voxel by voxel with one of the operations
// of EBooleanOp, honouring where each input is placed (whole voxels and quarter turns).

#include "Framework/Shaper.h"

namespace Kv
{

class CBoolean : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "denInput1", "denInput2" and "eBooleanOp" and stores the combination as result 0,
    // unplaced. Codes other than 0 to 4 are refused.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
