#pragma once

// The import of 3MF files as one assembly of their meshes, in millimetres.

#include "Framework/Shaper.h"

namespace Kv
{

class COpen3MFFile : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
