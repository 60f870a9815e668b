/*
 * Cuts a pattern into a density field while an image map steers the pattern's thickness and scale
 * from voxel to voxel. Set-up binds the arguments, prepares the map and reduces the whole-number
 * scale to a signed logarithm once. Each grain then reads the map at the centre of every non-empty
 * voxel, turns the reading into four modulation values, evaluates the pattern with them and keeps
 * the smaller of result and input. Grain processing relies on the pattern, map and settings stored
 * by a successful set-up.
 */
#include "Patterns/PeriodicPatternMap.h"

#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Patterns/PeriodicPattern.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

#include <array>
#include <cmath>

namespace Kv
{

QString CPeriodicPatternMap::strDescription()
{
    return YTr("Modulates the input density field with the specified pattern, whose parameters are in turn "
               "modulated by the image map.") +
           strParameterLines();
}

float CPeriodicPatternMap::fScaleExponent(float fValue)
{
    // Halves round up: 2.5 becomes 3 and returns ln 3 = 1.0986, while -2.5 becomes -2 and returns
    // -ln 2 = -0.693. NaN and infinity return 0 as well, which means no scale change.
    const double s = std::floor(double(fValue) + 0.5);
    if (!(s != 0) || !std::isfinite(s))
        return 0;
    return s > 0 ? float(std::log(s)) : float(-std::log(-s));
}

void CPeriodicPatternMap::Modulation(float m, float fAddThickness, float fScaleExponent, float fTransition,
                                     float* pfModulation)
{
    // Thickness grows linearly with m, the scale geometrically: for a scale of 3, m = 0.5 gives
    // exp(0.549) = 1.732 and m = 1 gives 3. A scale of -2 runs from -1 at m = 0 to -2 at m = 1,
    // the sign marking the direction.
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
    CCall oCall = oCallFor(oArguments, poRecipe, m_poSource);
    if (!bBind(oCall))
        return false;
    // The shared pointer keeps the pattern alive for the raw pointer the voxel loop calls through.
    m_poPattern = oCall[m_poPatternArgument];
    m_poAsPattern = oCall[m_poPatternArgument].get();

    m_poMap = oCall[m_poMapArgument];
    // The map given is fitted (when it never was) and prepared in place for this input.
    if (!m_poMap->bFitted())
        m_poMap->ApplyObjectFit(m_poInput);
    m_poMap->Prepare(m_poSource ? m_poSource->oVoxelSize() : oCall.oRecipe().m_oVoxelSize, m_poSource);
    if (!m_poMap->oSlice())
    {
        YSetError(YTr("PeriodicPatternMap: the image map could not be prepared."));
        return false;
    }

    m_fAddThickness = oCall[m_fAddThicknessArgument];
    m_fScaleExponent = fScaleExponent(oCall[m_fAddScaleArgument]);
    // The transition is the relative width of the blend band between whole-number scales,
    // as the parameter's description names it; 0 rounds the scale instead of blending.
    const float fTransition = oCall[m_fTransitionArgument];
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
        // The voxel number holds x in its low four bits, then y, then z: i = 291 is x 3, y 2, z 1.
        // The half steps to the voxel's centre.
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
