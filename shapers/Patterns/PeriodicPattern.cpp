#include "Patterns/PeriodicPattern.h"

#include "Framework/OperandParameters.h"
#include "Framework/PatternParameter.h"
#include "Framework/ShaperRegistration.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <array>
#include <cmath>

namespace Kv
{

TShaperParameterList CPeriodicPattern::aGetParameters()
{
    return {std::make_shared<CDensityParameter>(QStringLiteral("denInput"), false),
            std::make_shared<CPatternParameter>(QStringLiteral("pat"), YTr("Pattern"))};
}

QString CPeriodicPattern::strDescription()
{
    return YTr("Modulates the input density field with the specified pattern.");
}

bool CPeriodicPattern::bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe)
{
    const QString strShaper = QStringLiteral("PeriodicPattern");
    const std::shared_ptr<IPattern> poPattern = IPattern::poFromArgument(
        oArguments, QStringLiteral("pat"), m_poSource, poRecipe, strShaper, strShaper);
    if (!poPattern)
        return false;
    m_poPattern = poPattern;
    m_poAsPattern = poPattern.get();
    return true;
}

void CPeriodicPattern::Finalize(CRecipe*)
{
    m_poResult->m_bGradientsValid = false;
}

TDensity CPeriodicPattern::tPatternDensity(float fValue)
{
    const double d = std::round(double(fValue) * 65535.0);
    if (std::isnan(d) || d >= 65535.0)
        return 65535;
    return d > 0 ? (TDensity)d : 0;
}

bool CPeriodicPattern::bProcessGrain(const CDensityField::CGrain* poInput, COpenGrain* poOutput,
                                     const TY3IntVector<int>& vecOrigin, const CVoxelSize& oVoxelSize)
{
    const float u = oVoxelSize.m_fVoxelSize;
    const float afModulation[4] = {0, 0, 0, 0};
    const TDensity* ptInput = poInput->bHasData() ? poInput->pData() : nullptr;
    std::array<TDensity, CDensityField::nGrainVoxels> atValues;
    for (uint32_t i = 0; i < CDensityField::nGrainVoxels; ++i)
    {
        const TDensity a = ptInput ? ptInput[i] : poInput->tConstant();
        // Empty voxels stay empty and are not evaluated.
        if (a == 0)
        {
            atValues[i] = 0;
            continue;
        }
        const TY3Vector<float> p((float(vecOrigin.x + int(i & 15)) + 0.5f) * u,
                                 (float(vecOrigin.y + int((i >> 4) & 15)) + 0.5f) * u,
                                 (float(vecOrigin.z + int(i >> 8)) + 0.5f) * u);
        const TDensity v = tPatternDensity(m_poAsPattern->fEvaluate(p, afModulation));
        atValues[i] = std::min(v, a);
    }
    return bStoreGrain(*poOutput, atValues.data());
}

KV_REGISTER_SHAPER(CPeriodicPattern, "PeriodicPattern", SHAPER_TYPE_FILTER);

} // namespace Kv
