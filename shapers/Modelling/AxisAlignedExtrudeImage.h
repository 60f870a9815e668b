#pragma once

// Axis-aligned extrusion of an image: a thin slab at the map's plane is embossed along the
// map's axis by the extrusion length (through a private recipe running the axis-aligned
// emboss) and subtracted again, leaving the image extruded out of the plane.

#include "Framework/BoundedFloatParameter.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

#include <cfloat>

namespace Kv
{

class CUVMap;

class CAxisAlignedExtrudeImage : public TTypedShaper<CAxisAlignedExtrudeImage>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // The reference has always named the map mapInput.
    TParam<CUVMap> m_poMap{
        this, SMapInput{QStringLiteral("mapMap")},
        SDocLine{.strText = YTr("the image to be extruded."), .strShownName = QStringLiteral("mapInput")}};
    // Not negative; the wrapper states the lower bound.
    CBoundedFloatParam m_fLength{this,
                                 SBoundedFloatEdit{QStringLiteral("fExtrudeLength"),
                                                   YTr("Extrude length"),
                                                   0.0f,
                                                   1,
                                                   QString(),
                                                   {.bMinFlag = true, .fMax = FLT_MAX, .fMin = 0.0f},
                                                   0.0f},
                                 SDocLine{YTr("the length of the extrusion in mm. Cannot be negative.")}};
    TParam<float> m_fMarginTop{
        this, SFloatEdit{QStringLiteral("fOutputMarginTop"), YTr("Output margin top"), 0.0f, 1, QString()},
        SDocLine{YTr("the margin at the top in mm.")}};
    TParam<float> m_fMarginBottom{
        this,
        SFloatEdit{QStringLiteral("fOutputMarginBottom"), YTr("Output margin bottom"), 0.0f, 1, QString()},
        SDocLine{YTr("the margin at the bottom in mm.")}};
    TParam<float> m_fMarginLeft{
        this, SFloatEdit{QStringLiteral("fOutputMarginLeft"), YTr("Output margin left"), 0.0f, 1, QString()},
        SDocLine{YTr("the margin at the left in mm.")}};
    TParam<float> m_fMarginRight{
        this,
        SFloatEdit{QStringLiteral("fOutputMarginRight"), YTr("Output margin right"), 0.0f, 1, QString()},
        SDocLine{YTr("the margin at the right in mm.")}};
};

} // namespace Kv
