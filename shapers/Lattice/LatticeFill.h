#pragma once

// The lattice fill shapers: copies of a unit-cell lattice over the solid of a density field,
// on a regular grid (LatticeFill) or on a grid distorted to follow the surface
// (LatticeFillAdaptive). The unit cell is scaled first; the result is a new lattice.

#include "Framework/Shaper.h"

namespace Kv
{

class CLatticeFill : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Both shapers: messages start with "LatticeFill". An empty fill fails without one.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) override;
    virtual bool bAdaptive() { return false; }
};

class CAdaptiveLatticeFill : public CLatticeFill
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bAdaptive() override { return true; }
};

} // namespace Kv
