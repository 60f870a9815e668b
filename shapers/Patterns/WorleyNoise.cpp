#include "Patterns/WorleyNoise.h"

#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Runtime/Translation.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Kv
{

namespace
{
constexpr uint32_t nModulus = 2147483647u;

uint32_t nNext(uint32_t r)
{
    return uint32_t((uint64_t(r) * 48271u) % nModulus);
}

uint32_t nSeed(int32_t i, int32_t j, int32_t l)
{
    uint32_t h = 2166136261u;
    h = (h ^ uint32_t(i)) * 16777619u;
    h = (h ^ uint32_t(j)) * 16777619u;
    h = (h ^ uint32_t(l)) * 16777619u;
    const uint32_t r = h % nModulus;
    return r == 0 ? 1 : r;
}
} // namespace

TShaperParameterList CWorleyNoise::aGetParameters()
{
    auto fnFloat = [](const char* szName, const QString& strText)
    {
        return std::make_shared<CFloatEditBoxParameter>(QString::fromLatin1(szName), strText, 0.0f, 1,
                                                        QString());
    };
    return {fnFloat("fCellSize", YTr("Cell Size")),
            fnFloat("fW1", YTr("W1")),
            fnFloat("fW2", YTr("W2")),
            fnFloat("fW3", YTr("W3")),
            std::make_shared<CBooleanToggleParameter>(QStringLiteral("bPoisson"), YTr("Poisson"), true),
            fnFloat("fRandomness", YTr("Randomness"))};
}

QString CWorleyNoise::strDescription()
{
    return YTr(
        "Worley noise is used to create procedural textures. It comes close to simulating the textures "
        "of stone, water or biological cells.");
}

bool CWorleyNoise::bInitialize(std::shared_ptr<CDensityField>, CRecipe* poRecipe,
                               const YEnvironment& oArguments)
{
    // The getters read the call environment; a recipe only adds stored value operands.
    CRecipe oNoRecipe;
    const CRecipe* po = poRecipe ? poRecipe : &oNoRecipe;
    const QString strName = QStringLiteral("WorleyNoise");
    double dCellSize = 0;
    if (!po->bGetDoubleArgument(oArguments, strName, QStringLiteral("fCellSize"), dCellSize, 1e-12,
                                DBL_MAX) ||
        !po->bGetFloatArgument(oArguments, strName, QStringLiteral("fW1"), m_fW1, -FLT_MAX, FLT_MAX) ||
        !po->bGetFloatArgument(oArguments, strName, QStringLiteral("fW2"), m_fW2, -FLT_MAX, FLT_MAX) ||
        !po->bGetFloatArgument(oArguments, strName, QStringLiteral("fW3"), m_fW3, -FLT_MAX, FLT_MAX) ||
        !po->bGetBoolArgument(oArguments, strName, QStringLiteral("bPoisson"), m_bPoisson) ||
        !po->bGetFloatArgument(oArguments, strName, QStringLiteral("fRandomness"), m_fRandomness, 0.0f, 1.0f))
        return false;
    m_fInvCellSize = float(1.0 / dCellSize);
    return true;
}

float CWorleyNoise::fEvaluate(const TY3Vector<float>& vecPosition, const float*)
{
    const float x = vecPosition.x * m_fInvCellSize;
    const float y = vecPosition.y * m_fInvCellSize;
    const float z = vecPosition.z * m_fInvCellSize;
    float afF[3] = {1000000.0f, 1000000.0f, 1000000.0f};
    const float u = float(1.0 / 2147483648.0) * (m_bPoisson ? 1.0f : m_fRandomness);
    const int32_t ix = int32_t(x), iy = int32_t(y), iz = int32_t(z);
    for (int32_t i = ix - 1; i <= ix + 1; ++i)
        for (int32_t j = iy - 1; j <= iy + 1; ++j)
            for (int32_t l = iz - 1; l <= iz + 1; ++l)
            {
                uint32_t r = nSeed(i, j, l);
                int nPoints = 1;
                if (m_bPoisson)
                {
                    r = nNext(r);
                    nPoints = r <= 393325349u ? 1 : r <= 1022645909u ? 2 : r <= 1861739989u ? 3 : 4;
                }
                for (int n = 0; n < nPoints; ++n)
                {
                    const uint32_t r1 = nNext(r), r2 = nNext(r1), r3 = nNext(r2);
                    r = r3;
                    const float dz = (float(r1) * u + float(l)) - z;
                    const float dy = (float(r2) * u + float(j)) - y;
                    const float dx = (float(r3) * u + float(i)) - x;
                    const float d2 = dy * dy + dx * dx + dz * dz;
                    // Insertion from the top: an equal value goes before the one it meets.
                    for (int k = 2; k >= 0 && d2 <= afF[k]; --k)
                    {
                        if (k < 2)
                            afF[k + 1] = afF[k];
                        afF[k] = d2;
                    }
                }
            }
    float fResult = 0;
    const float afW[3] = {m_fW1, m_fW2, m_fW3};
    for (int k = 0; k < 3; ++k)
        if (afW[k] != 0)
            fResult += afW[k] * std::sqrt(afF[k]);
    return fResult;
}

KV_REGISTER_SHAPER(CWorleyNoise, "WorleyNoise", SHAPER_TYPE_PATTERN);

} // namespace Kv
