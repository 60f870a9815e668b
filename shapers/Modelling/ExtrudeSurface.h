#pragma once

// Extrude surface: the surface of a density field moves by one fixed depth along the map's
// projection wherever the map is set, with straight walls; the map's grey level only caps
// the density of the moved material. Suits black-and-white masks.

#include "Framework/Shaper.h"
#include "Modelling/MapSurfaceFilter.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CExtrudeSurface : public TMapSurfaceFilter<CExtrudeSurface>
{
public:
    CExtrudeSurface()
        : TMapSurfaceFilter(
              SDocLine{YTr("the input density field.")},
              SDocLine{YTr("the map that controls the extrusion direction and provides the mask.")})
    {
    }
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;
    TDensity tVoxelValue(float c, int i, int j, float fx, float fy) const override;

private:
    TParam<float> m_fDepthParam{
        this, SFloatEdit{QStringLiteral("fExtrudeDepth"), YTr("Extrude depth"), 0.0f, 1, QString()},
        SDocLine{YTr("the extrusion length. Positive values extrude outward, negative inward.")}};
};

} // namespace Kv
