#pragma once

// The import of an image or SVG file as an image map.

#include "Framework/Shaper.h"

namespace Kv
{

class COpenImageFile : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
