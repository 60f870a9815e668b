#pragma once

// Axis-aligned extrusion of an image: a thin slab at the map's plane is embossed along the
// map's axis by the extrusion length (through a private recipe running the axis-aligned
// emboss) and subtracted again, leaving the image extruded out of the plane.

#include "Framework/Shaper.h"

namespace Kv
{

class CAxisAlignedExtrudeImage : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
