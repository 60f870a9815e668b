#pragma once

// The periodic pattern under an image map: as the periodic pattern, with the map projected
// onto the object modulating the pattern's sheet thickness and cell scale voxel by voxel
// (black: the pattern as given; white: the full added thickness and scale).

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Modelling/SolidFilter.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CUVMap;

class CPeriodicPatternMap final : public TDeclaredParameters<CPeriodicPatternMap, CSolidFilter>
{
public:
    QString strDescription() override;
    // Creates the pattern of "pat", fits (when it never was) and prepares the map "mapMap"
    // for the input, and reads the thickness, scale and transition.
    bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) override;
    bool bProcessGrain(const CDensityField::CGrain* poInput, COpenGrain* poOutput,
                       const TY3IntVector<int>& vecOrigin, const CVoxelSize& oVoxelSize) override;

    // The signed natural logarithm of the whole-number scale nearest to fValue (floor of
    // v + 0.5); 0 for a scale of 0, 1 or -1.
    static float fScaleExponent(float fValue);
    // The modulation of the pattern where the map reads m (0..1): the added thickness, the
    // signed scale factor (0 for no change), the transition width, 0.
    static void Modulation(float m, float fAddThickness, float fScaleExponent, float fTransition,
                           float* pfModulation);

private:
    // Read and checked by the filter before the set-up step.
    TParam<CDensityInstance> m_poInputArgument{this, SFilterInput{QStringLiteral("denInput")}};
    TParam<IPattern> m_poPatternArgument{
        this, SPatternInput{QStringLiteral("pat"), YTr("Pattern"), QStringLiteral("PeriodicPatternMap")}};
    TParam<CUVMap> m_poMapArgument{this, SMapInput{QStringLiteral("mapMap")}};
    // In mm where the map is white.
    TParam<float> m_fAddThicknessArgument{
        this, SFloatEdit{QStringLiteral("fAddThickness"), YTr("Add/Subtract thickness"), 0.0f, 1, QString()},
        SDocLine{YTr("adds (or subtracts, if negative) thickness from the pattern, provided the pattern "
                     "supports this parameter. The value is the maximum amount in mm added or subtracted, "
                     "where the input image is completely white.")}};
    // Shown as a whole number, read as any number (rounded where the scale is made).
    TParam<float> m_fAddScaleArgument{
        this, SIntEdit{QStringLiteral("iAddScale"), YTr("Scale"), 0, QString()},
        SDocLine{
            YTr("increases (or decreases, if negative) the scale of the pattern in whole number increments. "
                "The value is the maximum scaling up or down, relative to the base scale of the pattern.")}};
    TParam<float> m_fTransitionArgument{
        this,
        SFloatSlider{QStringLiteral("fScaleTransition"), YTr("Scale transition"), 0.5f, 0.0f, 1.0f, 1,
                     QString()},
        SDocLine{YTr("the relative size of transition areas (as a fraction, i.e. 0.1 = 10%) between areas "
                     "with a different scale factor. Larger values create transitions with more overlap.")}};

    std::shared_ptr<IShaper> m_poPattern;
    IPattern* m_poAsPattern = nullptr;
    std::shared_ptr<CUVMap> m_poMap;
    float m_fAddThickness = 0;
    float m_fScaleExponent = 0;
    float m_fTransition = 0;
};

} // namespace Kv
