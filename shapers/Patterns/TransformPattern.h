#pragma once

// A pattern sampled through a scale, a rotation (Euler angles in degrees, applied about X,
// then Y, then Z) and a translation: the sample point is scaled first, translated last.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Math/Matrix44.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CTransformPattern final : public TDeclaredParameters<CTransformPattern, IPattern>
{
public:
    bool bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                     const YEnvironment& oArguments) override;
    // The wrapped pattern at the transformed point, the modulation passed through; 0 when
    // the wrapped shaper is not a pattern.
    float fEvaluate(const TY3Vector<float>& vecPosition, const float* pfModulation) override;

    const TY44Matrix<float>& matTransform() const { return m_matTransform; }

private:
    TParam<IPattern> m_poPatternArgument{
        this, SPatternInput{QStringLiteral("pat"), YTr("Pattern"), QStringLiteral("TransformPattern")}};
    TParam<TY3Vector<float>> m_vecScale{
        this, SVector{QStringLiteral("vecScale"), YTr("Scale"), QString(), {0, 0, 0}}};
    // Degrees.
    TParam<TY3Vector<float>> m_vecEuler{
        this, SVector{QStringLiteral("vecEuler"), YTr("Euler"), QString(), {0, 0, 0}}};
    TParam<TY3Vector<float>> m_vecTranslation{
        this, SVector{QStringLiteral("vecTranslation"), YTr("Translation"), QString(), {0, 0, 0}}};

    std::shared_ptr<IShaper> m_poPattern;
    IPattern* m_poAsPattern = nullptr;
    TY44Matrix<float> m_matTransform;
};

} // namespace Kv
