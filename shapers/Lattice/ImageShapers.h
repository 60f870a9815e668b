#pragma once

// The shapers that apply an image map to geometry: ExtrudeImage extrudes a map's grey
// values along its projection direction into a density field; RadiusMap copies a lattice
// and sets its node and beam radii from the map. Both fit an unfitted map and prepare it in
// place, as every consumer of maps does.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Framework/VoxelSizeRange.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CExtrudeImage : public TTypedShaper<CExtrudeImage>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CUVMap> m_poMap{this, SMapInput{QStringLiteral("mapInput")},
                           SDocLine{YTr("the image to be extruded.")}};
    // No shorter than a voxel of the recipe.
    CVoxelSizeLength m_fLength{this, SFloatEdit{QStringLiteral("fLength"), YTr("Length"), 0.0f, 1, QString()},
                               SAtLeastVoxelSize::oOfRecipe(),
                               SDocLine{YTr("the length of the extrusion in mm.")}};
};

class CRadiusMap : public TTypedShaper<CRadiusMap>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // Radii in mm, not below 0, on a 0.1 to 2 slider.
    static SFloatSlider oRadius(const char* szName, const QString& strText, float fDefault)
    {
        return SFloatSlider{QLatin1String(szName), strText, fDefault, 0.1f, 2.0f, 1, QString()};
    }

    TParam<CLatticeInstance> m_poLattice{this, SLatticeInput{QStringLiteral("latInput")}};
    TParam<double> m_dMin{this, oRadius("fMinRadius", YTr("Minimum radius"), 0.5f), SDoubleRange{0, DBL_MAX},
                          SDocLine{YTr("and `fMaxRadius` will be mapped to the minimum and maximum map value "
                                       "respectively."),
                                   QStringLiteral(" ")}};
    TParam<double> m_dMax{this, oRadius("fMaxRadius", YTr("Maximum radius"), 0.8f), SDoubleRange{0, DBL_MAX}};
    TParam<CUVMap> m_poMap{this, SMapInput{QStringLiteral("mapMap")}};
};

} // namespace Kv
