#pragma once

// The adhesion filter: prepares the underside of an object for the build plate. Within a
// height band above a plane it projects the object's layers straight down, column by
// column, so that overhangs and small gaps of the bottom disappear, and ends the object in
// a flat face at the plane with the standard density ramp.

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CAdhesion : public TTypedShaper<CAdhesion>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // Stores the filled copy, placed as the input, as result 0. False without a message of
    // its own when no material lies in the band.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    // Heights in mm.
    TParam<float> m_fHeight{
        this, SFloatEdit{QStringLiteral("fHeight"), YTr("Height"), 1.0f, 1, QString()},
        SDocLine{YTr("the maximum height in millimeters from the build plate where the algorithm will have "
                     "an effect. Will be rounded to the nearest voxel.")}};
    TParam<float> m_fPlaneHeight{
        this, SFloatEdit{QStringLiteral("fPlaneHeight"), YTr("Plane height"), 0.0f, 1, QString()},
        SDocLine{YTr("height of the plane to which the object should adhere in millimeters. Will be rounded "
                     "to the nearest voxel.")}};
    TParam<bool> m_bRelative{
        this, SToggle{QStringLiteral("bRelative"), YTr("Relative"), false},
        SDocLine{YTr("if true, `fHeight` and `fPlaneHeight` are treated as relative to the bottom of the "
                     "input field's bounding box, otherwise they are absolute coordinates.")}};
};

} // namespace Kv
