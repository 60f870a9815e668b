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
    TParam<float> m_fHeight{this, SFloatEdit{QStringLiteral("fHeight"), YTr("Height"), 1.0f, 1, QString()}};
    TParam<float> m_fPlaneHeight{
        this, SFloatEdit{QStringLiteral("fPlaneHeight"), YTr("Plane height"), 0.0f, 1, QString()}};
    TParam<bool> m_bRelative{this, SToggle{QStringLiteral("bRelative"), YTr("Relative"), false}};
};

} // namespace Kv
