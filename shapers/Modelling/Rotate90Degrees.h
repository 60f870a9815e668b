#pragma once

// The quarter-turn filter: a copy of the input field turned by whole quarter turns about X,
// then Y, then Z, voxel for voxel.

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CRotate90Degrees : public TTypedShaper<CRotate90Degrees>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // Stores the turned copy, placed as the input, as result 0. Nothing is stored when memory
    // runs out.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    // Any integer: the turn count is taken modulo 4.
    TParam<int> m_iStepsX{this, SIntSlider{QStringLiteral("iStepsX"), YTr("Steps X"), 0, 0, 3, QString()},
                          SDocLine{YTr("rotation around the X axis in 90-degree steps.")}};
    TParam<int> m_iStepsY{this, SIntSlider{QStringLiteral("iStepsY"), YTr("Steps Y"), 0, 0, 3, QString()},
                          SDocLine{YTr("rotation around the Y axis in 90-degree steps.")}};
    TParam<int> m_iStepsZ{this, SIntSlider{QStringLiteral("iStepsZ"), YTr("Steps Z"), 0, 0, 3, QString()},
                          SDocLine{YTr("rotation around the Z axis in 90-degree steps.")}};
};

} // namespace Kv
