#pragma once

// The lattice editing shapers: LatticeMerge joins a movable lattice to a static one
// (movable nodes within the weld distance snap onto static nodes, nodes near those welds
// follow with a falloff), LatticePrune welds coincident beam ends and trims open ends.
// Both return a new lattice and leave their inputs alone.

#include "Framework/Shaper.h"

namespace Kv
{

class CLatticeMerge : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) override;
};

class CLatticePrune : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) override;
};

// The test lattice of the beam lattice as a new lattice instance; no parameters.
class CTestLattice : public IFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_CREATION; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) override;
};

} // namespace Kv
