#pragma once

// The triply periodic surface patterns: a sheet of given thickness around a level set of a
// periodic function, as a density ramp of one voxel diagonal (of the target field) to each
// side. The modulation vector adds thickness and bias and scales the cells by whole
// numbers, blending between two neighbouring scales over a transition width.

#include "Framework/Shaper.h"

namespace Kv
{

class CTriplyPeriodic : public IPattern
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_NONE; }
    TShaperParameterList aGetParameters() override;
    // Reads fPeriod, fThickness and fIsosurfaceBias (numbers; period and thickness of
    // magnitude above 1e-12).
    bool bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                     const YEnvironment& oArguments) override;
    float fEvaluate(const TY3Vector<float>& vecPosition, const float* pfModulation) override;

protected:
    // The ramp value 0.5 - (D(q) - T) * slope at frequency q, for the bias b and the
    // thickness t.
    virtual float fValue(const TY3Vector<float>& p, float q, float b, float t) const = 0;

    float m_fK = 0;
    float m_fThickness = 0;
    float m_fBias = 0;
    float m_fSlope = 0;
};

#define KV_DECLARE_TRIPLY_PERIODIC(Name)                                                                     \
    class Name final : public CTriplyPeriodic                                                                \
    {                                                                                                        \
    public:                                                                                                  \
        QString strDescription() override;                                                                   \
                                                                                                             \
    protected:                                                                                               \
        float fValue(const TY3Vector<float>& p, float q, float b, float t) const override;                   \
    };
KV_DECLARE_TRIPLY_PERIODIC(CGyroid)
KV_DECLARE_TRIPLY_PERIODIC(CLidinoid)
KV_DECLARE_TRIPLY_PERIODIC(CSchwarzP)
KV_DECLARE_TRIPLY_PERIODIC(CSchwarzD)
#undef KV_DECLARE_TRIPLY_PERIODIC

} // namespace Kv
