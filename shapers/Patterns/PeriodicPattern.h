#pragma once

// The filter that cuts a pattern into a density field: every voxel holding density becomes
// the smaller of its density and the pattern's value there (0..1 as 0..65535), so the
// pattern never adds material outside the input.

#include "Framework/Shaper.h"
#include "Modelling/SolidFilter.h"

namespace Kv
{

class CPeriodicPattern final : public CSolidFilter
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    // Creates the pattern of "pat" for the input field.
    bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) override;
    // The pattern makes no promise about the result's gradients.
    void Finalize(CRecipe* poRecipe) override;
    bool bProcessGrain(const CDensityField::CGrain* poInput, COpenGrain* poOutput,
                       const TY3IntVector<int>& vecOrigin, const CVoxelSize& oVoxelSize) override;

    // A pattern value as a density: rounded half away from zero, negative values 0, NaN
    // and values above 1 full (the minimum with the input then keeps the input).
    static TDensity tPatternDensity(float fValue);

private:
    std::shared_ptr<IShaper> m_poPattern;
    IPattern* m_poAsPattern = nullptr;
};

} // namespace Kv
