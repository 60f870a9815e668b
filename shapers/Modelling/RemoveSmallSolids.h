#pragma once

// Removes every connected solid of a density field (6-connected voxels at or above half
// density) whose volume lies below a threshold, with the fringe that falls off from it.

#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CRemoveSmallSolids : public TTypedShaper<CRemoveSmallSolids>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // The result shares the input field when there is nothing to remove.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    // mm^3, not below 0.
    TParam<double> m_dMinVolume{
        this, SFloatEdit{QStringLiteral("fMinVolume"), YTr("Minimum volume"), 0.0f, 1, QString()},
        SOwnNumber{YTr("Remove Small Solids: missing or invalid value for parameter 'fMinVolume'."), 0.0}};
};

} // namespace Kv
