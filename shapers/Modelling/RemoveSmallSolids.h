#pragma once

// Removes every connected solid of a density field (6-connected voxels at or above half
// density) whose volume lies below a threshold, with the fringe that falls off from it.

#include "Framework/Shaper.h"

namespace Kv
{

class CRemoveSmallSolids : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "denInput" and "fMinVolume" (mm^3, not below 0). The result shares the input
    // field when there is nothing to remove.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
