#pragma once

// The smoothing filter: blurs a density field with a Gaussian of radius fRadius (units) and
// stretches the blurred values back around half density, so that the surface keeps its place
// while its small features are rounded.

#include "Modelling/ConvolutionFilter.h"
#include "VoxelConvolution/ConvolutionBase.h"

namespace Kv
{

class CSmoothen : public CConvolutionFilter, public CConvolutionBase
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override;
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // Reads "fRadius" (not below 0); sets the filter, or none for a radius of 0 (with the
    // warning in "Warning"); grows the input's window to hold the blur's reach.
    bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) override;
    QString strOutOfMemory() const override;
    bool bPostProcessBrick(const CDensityField::CBrick* poSource, const TAccumulator::CBrick* poAccumulated,
                           CDensityField::CWriteAccessor& oResult, uint32_t nBrick) override;

    // The gain around half density for a blur of rho voxels.
    static double dGain(float fRho);
};

} // namespace Kv
