#pragma once

// Keeps only the largest connected solid of a density field (6-connected voxels at or
// above half density); of equal solids the one met first in scan order (z, then y, then x)
// stays. Fringe voxels falling off from a removed solid go with it.

#include "Framework/Shaper.h"

namespace Kv
{

class CKeepLargestSolid : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // The result shares the input field when there is nothing to remove. False on abort
    // (without a message) and when memory runs out.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
