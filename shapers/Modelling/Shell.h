#pragma once

// The shell filter: turns the surface of a density field into a wall of a given thickness,
// inside or outside the object. It runs the offset filter on the input through the recipe's
// stored operands and keeps the band between the two surfaces (the exclusion boolean).

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CShell : public TTypedShaper<CShell>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // Stores the wall as result 0, unplaced.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")},
                                       SDocLine{YTr("input density to create a shell from.")}};
    // "inside" or "outside".
    TParam<QString> m_strDirection{
        this,
        SChoice{QStringLiteral("strDirection"),
                YTr("Direction"),
                {QStringLiteral("inside"), QStringLiteral("outside")},
                {QStringLiteral("inside"), QStringLiteral("outside")},
                QStringLiteral("inside"),
                QString(),
                QString(),
                QStringLiteral("OffsetDirection")},
        SDocLine{YTr("`inside` creates a shell wall in the negative direction from the surface, while "
                     "`outside` creates one in the positive direction.")}};
    // In mm, not below 0.
    TParam<float> m_fThickness{
        this,
        SFloatEdit{QStringLiteral("fThickness"), YTr("Thickness"), 0.0f, 1, QString(), 0.0f, FLT_MAX, true},
        SDocLine{YTr("the shell thickness.")}};
};

} // namespace Kv
