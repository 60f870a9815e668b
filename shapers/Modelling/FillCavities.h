#pragma once

// The filter that fills every fully enclosed cavity of a density field: a flood from outside
// the data window decides what can be reached; every voxel it cannot reach becomes full.

#include "Framework/Shaper.h"
#include "GeometryInstance/Operand.h"

#include <memory>

namespace Kv
{

class CDensityInstance;

class CFillCavities : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "denInput", stores the filled field as result 0.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    // The filter's work: a new field with the input's window and voxel size, 65535 where the
    // flood from outside did not reach, the input's value elsewhere. Empty on abort, and when
    // memory runs out ("FillCavities: Out of memory").
    static std::shared_ptr<CDensityField> poFillCavities(const std::shared_ptr<CDensityField>& poInput,
                                                         IYActionProgress* poProgress);
};

} // namespace Kv
