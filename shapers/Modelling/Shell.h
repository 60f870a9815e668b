#pragma once

// The shell filter: turns the surface of a density field into a wall of a given thickness,
// inside or outside the object. It runs the offset filter on the input through the recipe's
// stored operands and keeps the band between the two surfaces (the exclusion boolean).

#include "Framework/Shaper.h"

namespace Kv
{

class CShell : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "denInput", "strDirection" ("inside" or "outside") and "fThickness" and stores
    // the wall as result 0, unplaced.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
