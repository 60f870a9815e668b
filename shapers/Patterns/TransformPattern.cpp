/*
 * Samples another pattern in a moved frame. Initialization binds the call's arguments and folds
 * scale, rotation and translation into one matrix; evaluation is then one matrix product and a
 * call into the wrapped pattern. The matrix acts on the sample point and not on the shape, so a
 * scale of 2 makes the wrapped pattern look half as large.
 */
#include "Patterns/TransformPattern.h"

#include "Framework/ShaperRegistration.h"

#include <cmath>

namespace Kv
{

bool CTransformPattern::bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                                    const YEnvironment& oArguments)
{
    CCall oCall = oCallFor(oArguments, poRecipe, std::move(poField));
    if (!bBind(oCall))
        return false;
    m_poPattern = oCall[m_poPatternArgument];
    m_poAsPattern = oCall[m_poPatternArgument].get();
    const TY3Vector<float>& vecScale = oCall[m_vecScale];
    const TY3Vector<float>& vecEuler = oCall[m_vecEuler];
    const TY3Vector<float>& vecTranslation = oCall[m_vecTranslation];

    TY44Matrix<float> mat;
    auto fnAny = [](const TY3Vector<float>& v)
    { return std::fabs(v.x) > 1e-6f || std::fabs(v.y) > 1e-6f || std::fabs(v.z) > 1e-6f; };
    if (fnAny(vecTranslation))
    {
        mat.m[12] = vecTranslation.x;
        mat.m[13] = vecTranslation.y;
        mat.m[14] = vecTranslation.z;
        mat.iKind |= TY44Matrix<float>::nKindTranslation;
    }
    if (fnAny(vecEuler))
    {
        // A factor multiplied in later acts on the point earlier, so the order Z, Y, X here turns
        // about X first.
        mat.Rotate(vecEuler.z, TY3Vector<float>(0, 0, 1));
        mat.Rotate(vecEuler.y, TY3Vector<float>(0, 1, 0));
        mat.Rotate(vecEuler.x, TY3Vector<float>(1, 0, 0));
    }
    // A scale within 0.001 of (1, 1, 1) is left out: 1.0005 on all axes gives 7.5e-7, under the
    // 1e-6 limit.
    const TY3Vector<float> d = vecScale - TY3Vector<float>(1, 1, 1);
    if (!(d.x * d.x + d.y * d.y + d.z * d.z < 1e-6f))
    {
        TY44Matrix<float> matScale;
        matScale.m[0] = vecScale.x;
        matScale.m[5] = vecScale.y;
        matScale.m[10] = vecScale.z;
        matScale.iKind = TY44Matrix<float>::nKindGeneral;
        matScale.Optimize();
        mat *= matScale;
    }
    m_matTransform = mat;
    return true;
}

float CTransformPattern::fEvaluate(const TY3Vector<float>& vecPosition, const float* pfModulation)
{
    if (!m_poAsPattern)
        return 0;
    return m_poAsPattern->fEvaluate(m_matTransform * vecPosition, pfModulation);
}

KV_REGISTER_SHAPER(CTransformPattern, "Transform", SHAPER_TYPE_PATTERN);

} // namespace Kv
