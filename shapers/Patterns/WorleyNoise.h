#pragma once

// Cellular noise: weighted distances to the three nearest feature points, seeded per cell
// by a hash of its indices. The cells searched are those around the truncated position
// (toward zero), as the pattern has always been sampled.

#include "Framework/Shaper.h"

namespace Kv
{

class CWorleyNoise final : public IPattern
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                     const YEnvironment& oArguments) override;
    float fEvaluate(const TY3Vector<float>& vecPosition, const float* pfModulation) override;

private:
    float m_fInvCellSize = 0;
    float m_fW1 = 0, m_fW2 = 0, m_fW3 = 0;
    bool m_bPoisson = true;
    float m_fRandomness = 0;
};

} // namespace Kv
