#pragma once

// The shapers that apply an image map to geometry: ExtrudeImage extrudes a map's grey
// values along its projection direction into a density field; RadiusMap copies a lattice
// and sets its node and beam radii from the map. Both fit an unfitted map and prepare it in
// place, as every consumer of maps does.

#include "Framework/Shaper.h"

namespace Kv
{

class CExtrudeImage : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) override;
};

class CRadiusMap : public IFilter
{
public:
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) override;
};

} // namespace Kv
