#pragma once

// Keeps only the largest connected solid of a density field (6-connected voxels at or
// above half density); of equal solids the one met first in scan order (z, then y, then x)
// stays. Fringe voxels falling off from a removed solid go with it.

#include "Framework/TypedParameters.h"

namespace Kv
{

class CKeepLargestSolid : public TTypedShaper<CKeepLargestSolid>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // The result shares the input field when there is nothing to remove. False on abort
    // (without a message) and when memory runs out.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
};

} // namespace Kv
