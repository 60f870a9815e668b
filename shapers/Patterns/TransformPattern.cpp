#include "Patterns/TransformPattern.h"

#include "Framework/PatternParameter.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/VectorParameters.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <cmath>

namespace Kv
{

TShaperParameterList CTransformPattern::aGetParameters()
{
    return {std::make_shared<CPatternParameter>(QStringLiteral("pat"), YTr("Pattern")),
            std::make_shared<CFloatVector3Parameter>(QStringLiteral("vecScale"), YTr("Scale"), QString(),
                                                     TY3Vector<float>(0, 0, 0)),
            std::make_shared<CFloatVector3Parameter>(QStringLiteral("vecEuler"), YTr("Euler"), QString(),
                                                     TY3Vector<float>(0, 0, 0)),
            std::make_shared<CFloatVector3Parameter>(QStringLiteral("vecTranslation"), YTr("Translation"),
                                                     QString(), TY3Vector<float>(0, 0, 0))};
}

bool CTransformPattern::bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                                    const YEnvironment& oArguments)
{
    const std::shared_ptr<IPattern> poPattern =
        IPattern::poFromArgument(oArguments, QStringLiteral("pat"), poField, poRecipe,
                                 QStringLiteral("TransformPattern"), QStringLiteral("Transform"));
    if (!poPattern)
        return false;
    m_poPattern = poPattern;
    m_poAsPattern = poPattern.get();

    CRecipe oNoRecipe;
    const CRecipe* po = poRecipe ? poRecipe : &oNoRecipe;
    const QString strName = QStringLiteral("Transform");
    TY3Vector<float> vecScale, vecEuler, vecTranslation;
    if (!po->bGetVectorArgument(oArguments, strName, QStringLiteral("vecScale"), vecScale) ||
        !po->bGetVectorArgument(oArguments, strName, QStringLiteral("vecEuler"), vecEuler) ||
        !po->bGetVectorArgument(oArguments, strName, QStringLiteral("vecTranslation"), vecTranslation))
        return false;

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
        mat.Rotate(vecEuler.z, TY3Vector<float>(0, 0, 1));
        mat.Rotate(vecEuler.y, TY3Vector<float>(0, 1, 0));
        mat.Rotate(vecEuler.x, TY3Vector<float>(1, 0, 0));
    }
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
