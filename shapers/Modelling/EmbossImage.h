#pragma once

// Emboss image: a UV map read as a height map raises the surface of a density field towards
// the map's viewer (positive depth) or engraves it (negative depth) by the depth times each
// pixel's grey level. Suits textures and smooth gradients.

#include "Framework/Shaper.h"
#include "Modelling/MapSurfaceFilter.h"

namespace Kv
{

// The height-map emboss depth, "fEmbossDepth", as the emboss shapers declare it after
// "denInput" and "mapMap".
SFloatEdit oEmbossDepth();
// Its line in the descriptions.
SDocLine oEmbossDepthLine();

class CEmbossImage : public TMapSurfaceFilter<CEmbossImage>
{
public:
    // The input's line runs on in the description's text.
    CEmbossImage()
        : TMapSurfaceFilter(SDocLine{.strText = YTr("the input density field."), .bNewLine = false},
                            SDocLine{YTr("the map that's interpreted as a height map.")})
    {
    }
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;
    TDensity tVoxelValue(float c, int i, int j, float fx, float fy) const override;

private:
    TParam<float> m_fDepthParam{this, oEmbossDepth(), oEmbossDepthLine()};
    // Per map pixel: the distance to the embossed surface (+infinity without a surface).
    std::shared_ptr<TZSlice<float>> m_poTarget;
};

} // namespace Kv
