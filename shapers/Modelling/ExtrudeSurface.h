#pragma once

// Extrude surface: the surface of a density field moves by one fixed depth along the map's
// projection wherever the map is set, with straight walls; the map's grey level only caps
// the density of the moved material. Suits black-and-white masks.

#include "Framework/Shaper.h"
#include "Modelling/MapSurfaceFilter.h"

namespace Kv
{

class CExtrudeSurface : public CMapSurfaceFilter
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

protected:
    TDensity tVoxelValue(float c, int i, int j, float fx, float fy) const override;
};

} // namespace Kv
