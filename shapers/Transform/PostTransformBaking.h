#pragma once

// The shapers that bake post transformations into voxel data: ApplyPostTransformation for
// one field (its voxel size kept), UniteList for a list of fields united into one at the
// recipe's voxel size. Only whole quarter turns of the post Z rotation are applied.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CApplyPostTransformation : public TTypedShaper<CApplyPostTransformation>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")},
                                       SDocLine{YTr("input density field.")}};
};

class CUniteList : public TTypedShaper<CUniteList>
{
public:
    TShaperParameterList aGetReturns() override;
    bool bListAware() const override { return true; }
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<TDensityList> m_apoInputs{this, SDensityList{QStringLiteral("denInputList")},
                                     SDocLine{YTr("input list of density fields.")}};
};

// The post Z rotation rounded to quarter turns, 0 to 3 (-90 degrees is 3).
int nQuarterTurns(float fDegrees);
// The box turned by quarter turns about Z (upper corner exclusive) and moved by the offset.
TYIntegerBox<int> oPlacedBox(TYIntegerBox<int> oBox, int nTurns, const TY3IntVector<int>& vecOffset);

} // namespace Kv
