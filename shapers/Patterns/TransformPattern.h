#pragma once

// A pattern sampled through a scale, a rotation (Euler angles in degrees, applied about X,
// then Y, then Z) and a translation: the sample point is scaled first, translated last.

#include "Framework/Shaper.h"
#include "Math/Matrix44.h"

namespace Kv
{

class CTransformPattern final : public IPattern
{
public:
    TShaperParameterList aGetParameters() override;
    bool bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                     const YEnvironment& oArguments) override;
    // The wrapped pattern at the transformed point, the modulation passed through; 0 when
    // the wrapped shaper is not a pattern.
    float fEvaluate(const TY3Vector<float>& vecPosition, const float* pfModulation) override;

    const TY44Matrix<float>& matTransform() const { return m_matTransform; }

private:
    std::shared_ptr<IShaper> m_poPattern;
    IPattern* m_poAsPattern = nullptr;
    TY44Matrix<float> m_matTransform;
};

} // namespace Kv
