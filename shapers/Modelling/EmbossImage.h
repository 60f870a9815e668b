#pragma once

// Emboss image: a UV map read as a height map raises the surface of a density field towards
// the map's viewer (positive depth) or engraves it (negative depth) by the depth times each
// pixel's grey level. Suits textures and smooth gradients.

#include "Framework/Shaper.h"
#include "Modelling/MapSurfaceFilter.h"

namespace Kv
{

class CEmbossImage : public CMapSurfaceFilter
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

protected:
    TDensity tVoxelValue(float c, int i, int j, float fx, float fy) const override;

private:
    // Per map pixel: the distance to the embossed surface (+infinity without a surface).
    std::shared_ptr<TZSlice<float>> m_poTarget;
};

// The parameters of the height-map emboss: "denInput", "mapMap", "fEmbossDepth".
TShaperParameterList aEmbossParameters();

} // namespace Kv
