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
    // Rounded half away from zero without a library call: v is a float times 65535, exact in
    // double with at most 40 significant bits, so below 65534.5 the sum v + 0.5 is exact and
    // its truncation is the rounding.
    const double v = double(fValue) * 65535.0;
    if (std::isnan(v) || v >= 65534.5)
        return 65535;
    return v >= 0.5 ? (TDensity)(v + 0.5) : 0;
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
