#pragma once

// The quarter-turn filter: a copy of the input field turned by whole quarter turns about X,
// then Y, then Z, voxel for voxel.

#include "Framework/Shaper.h"

namespace Kv
{

class CRotate90Degrees : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "iStepsX", "iStepsY", "iStepsZ" (any integer; the turn count is taken modulo 4)
    // and "denInput"; stores the turned copy, placed as the input, as result 0. Nothing is
    // stored when memory runs out.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
