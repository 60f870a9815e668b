#include "Patterns/PeriodicPattern.h"

#include "Framework/OperandParameters.h"
#include "Framework/PatternParameter.h"
#include "Framework/ShaperRegistration.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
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
    const float afModulation[4] = {0, 0, 0, 0};
    const TDensity* ptInput = poInput->bHasData() ? poInput->pData() : nullptr;
    const TDensity tConstant = poInput->tConstant();
    // The pattern evaluates the grain as a whole (only where the input holds density).
    std::array<float, CDensityField::nGrainVoxels> afValues;
    m_poAsPattern->EvaluateGrain(vecOrigin, oVoxelSize.m_fVoxelSize, afModulation, ptInput, tConstant,
                                 afValues.data());
    std::array<TDensity, CDensityField::nGrainVoxels> atValues;
    for (uint32_t i = 0; i < CDensityField::nGrainVoxels; ++i)
    {
        const TDensity a = ptInput ? ptInput[i] : tConstant;
        atValues[i] = a == 0 ? 0 : std::min(tPatternDensity(afValues[i]), a);
    }
    return bStoreGrain(*poOutput, atValues.data());
}

KV_REGISTER_SHAPER(CPeriodicPattern, "PeriodicPattern", SHAPER_TYPE_FILTER);

} // namespace Kv
