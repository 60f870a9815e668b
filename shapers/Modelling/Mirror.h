#pragma once

// The mirror filter: a copy of the input field mirrored about the coordinate planes of the
// chosen axes, voxel for voxel.

#include "Framework/Shaper.h"

namespace Kv
{

class CMirror : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "denInput", "bMirrorX", "bMirrorY" and "bMirrorZ"; stores the mirrored copy,
    // placed as the input, as result 0. Nothing is stored when memory runs out.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
