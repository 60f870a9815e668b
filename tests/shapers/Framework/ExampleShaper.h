// shapers/Modelling/Flip.h: the whole of a new shaper.
#pragma once

#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/TypedParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/FieldCopy.h"
#include "Runtime/Translation.h"

namespace Kv
{

// A copy of the input mirrored along X, a number of times.
class CFlip : public TTypedShaper<CFlip>
{
public:
    TShaperParameterList aGetReturns() override
    {
        return {std::make_shared<CDensityParameter>(QString(), false)};
    }
    QString strDescription() override { return YTr("Mirrors the input field along X, iTimes times."); }

protected:
    bool bRun(const CCall& oCall, IYActionProgress*) override
    {
        const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
        std::shared_ptr<CDensityField> poCopy = poFullCopy(*poInput->poField(), "Flip");
        if (!poCopy || !poCopy->Mirror(oCall[m_iTimes] % 2 == 1, false, false))
            return false;
        oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poCopy, poInput.get()));
        return true;
    }

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<int> m_iTimes{this, SIntEdit{QStringLiteral("iTimes"), YTr("Times"), 1, QString(), 0, 9}};
};

// In the shaper's source file:
KV_REGISTER_SHAPER(CFlip, "Flip", SHAPER_TYPE_FILTER);

} // namespace Kv
