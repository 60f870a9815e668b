#pragma once

// The adhesion filter: prepares the underside of an object for the build plate. Within a
// height band above a plane it projects the object's layers straight down, column by
// column, so that overhangs and small gaps of the bottom disappear, and ends the object in
// a flat face at the plane with the standard density ramp.

#include "Framework/Shaper.h"

namespace Kv
{

class CAdhesion : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Reads "denInput", "fHeight", "fPlaneHeight" (mm) and "bRelative"; stores the filled
    // copy, placed as the input, as result 0. False without a message of its own when no
    // material lies in the band.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
