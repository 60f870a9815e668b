#pragma once

// The shapers that measure one item of an operand: CalculateProperties hands the item's
// figures to the build report as "Kind.Key:=value" lines and has the report written to a JSON
// file; AdjustPrintVolume sets the print volume of the project's printer to the item's extent
// times a factor. Run once per item of a list, both measure the item of the call's "__index".

#include "Framework/Shaper.h"

namespace Kv
{

class CCalculateProperties : public IOutputShaper
{
public:
    TShaperParameterList aGetParameters() override;
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns) override;
    QString strDescription() override;
    // Unknown operands and kinds without figures give a warning in the report; a report that
    // cannot be written fails the call (the former file stays).
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

class CAdjustPrintVolume : public IOutputShaper
{
public:
    TShaperParameterList aGetParameters() override;
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns) override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
