#include "Patterns/PeriodicPatternMap.h"

#include "Framework/OperandParameters.h"
#include "Framework/PatternParameter.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Patterns/PeriodicPattern.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

#include <array>
#include <cfloat>
#include <cmath>

namespace Kv
{

TShaperParameterList CPeriodicPatternMap::aGetParameters()
{
    return {std::make_shared<CDensityParameter>(QStringLiteral("denInput"), false),
            std::make_shared<CPatternParameter>(QStringLiteral("pat"), YTr("Pattern")),
            std::make_shared<CMapParameter>(QStringLiteral("mapMap")),
            std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fAddThickness"),
                                                     YTr("Add/Subtract thickness"), 0.0f, 1, QString()),
            std::make_shared<CIntEditBoxParameter>(QStringLiteral("iAddScale"), YTr("Scale"), 0, QString()),
            std::make_shared<CFloatSliderParameter>(QStringLiteral("fScaleTransition"),
                                                    YTr("Scale transition"), 0.5f, 0.0f, 1.0f, 1, QString())};
}

QString CPeriodicPatternMap::strDescription()
{
    return YTr("Modulates the input density field with the specified pattern, whose parameters are in turn "
               "modulated by the image map.\n"
               "`fAddThickness` - adds (or subtracts, if negative) thickness from the pattern, provided the "
               "pattern supports this parameter. The value is the maximum amount in mm added or subtracted, "
               "where the input image is completely white.\n"
               "`iAddScale` - increases (or decreases, if negative) the scale of the pattern in whole number "
               "increments. The value is the maximum scaling up or down, relative to the base scale of the "
               "pattern.\n"
               "`fScaleTransition` - the relative size of transition areas (as a fraction, i.e. 0.1 = 10%) "
               "between areas with a different scale factor. Larger values create transitions with more "
               "overlap.");
}

float CPeriodicPatternMap::fScaleExponent(float fValue)
{
    const double s = std::floor(double(fValue) + 0.5);
    if (!(s != 0) || !std::isfinite(s))
        return 0;
    return s > 0 ? float(std::log(s)) : float(-std::log(-s));
}

void CPeriodicPatternMap::Modulation(float m, float fAddThickness, float fScaleExponent, float fTransition,
                                     float* pfModulation)
{
    pfModulation[0] = m * fAddThickness;
    if (fScaleExponent == 0)
        pfModulation[1] = 0;
    else if (fScaleExponent > 0)
        pfModulation[1] = std::exp(fScaleExponent * m);
    else
        pfModulation[1] = -std::exp(-fScaleExponent * m);
    pfModulation[2] = fTransition;
    pfModulation[3] = 0;
}

bool CPeriodicPatternMap::bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe)
{
    const QString strShaper = QStringLiteral("PeriodicPatternMap");
    const std::shared_ptr<IPattern> poPattern = IPattern::poFromArgument(
        oArguments, QStringLiteral("pat"), m_poSource, poRecipe, strShaper, strShaper);
    if (!poPattern)
        return false;
    m_poPattern = poPattern;
    m_poAsPattern = poPattern.get();

    if (!poRecipe->bGetMapArgument(oArguments, strShaper, QStringLiteral("mapMap"), m_poMap))
        return false;
    // The map given is fitted (when it never was) and prepared in place for this input.
    if (!m_poMap->bFitted())
        m_poMap->ApplyObjectFit(m_poInput);
    m_poMap->Prepare(m_poSource ? m_poSource->oVoxelSize() : poRecipe->m_oVoxelSize, m_poSource);
    if (!m_poMap->oSlice())
    {
        YSetError(YTr("PeriodicPatternMap: the image map could not be prepared."));
        return false;
    }

    float fScale = 0, fTransition = 0;
    if (!poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("fAddThickness"), m_fAddThickness,
                                     -FLT_MAX, FLT_MAX) ||
        !poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("iAddScale"), fScale, -FLT_MAX,
                                     FLT_MAX) ||
        !poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("fScaleTransition"), fTransition,
                                     -FLT_MAX, FLT_MAX))
        return false;
    m_fScaleExponent = fScaleExponent(fScale);
    // The transition is the relative width of the blend band between whole-number scales,
    // as the parameter's description names it; 0 rounds the scale instead of blending.
    m_fTransition = std::fabs(double(fTransition)) <= 1e-6 ? 0.0f : fTransition;
    return true;
}

bool CPeriodicPatternMap::bProcessGrain(const CDensityField::CGrain* poInput, COpenGrain* poOutput,
                                        const TY3IntVector<int>& vecOrigin, const CVoxelSize& oVoxelSize)
{
    const float u = oVoxelSize.m_fVoxelSize;
    const CUVMap& oMap = *m_poMap;
    const TDensity* ptInput = poInput->bHasData() ? poInput->pData() : nullptr;
    std::array<TDensity, CDensityField::nGrainVoxels> atValues;
    float afModulation[4];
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
        const float m = float(double(oMap.tWorldLookUp(p)) / 65535.0);
        Modulation(m, m_fAddThickness, m_fScaleExponent, m_fTransition, afModulation);
        const TDensity v = CPeriodicPattern::tPatternDensity(m_poAsPattern->fEvaluate(p, afModulation));
        atValues[i] = std::min(v, a);
    }
    return bStoreGrain(*poOutput, atValues.data());
}

KV_REGISTER_SHAPER(CPeriodicPatternMap, "PeriodicPatternMap", SHAPER_TYPE_FILTER);

} // namespace Kv
