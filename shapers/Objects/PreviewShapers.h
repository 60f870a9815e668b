#pragma once

// The preview shapers decide what the interactive viewport shows while and after a recipe
// runs: the project's main density result and its list of preview geometry. They only hand
// objects to the project (copies, so the recipe's own objects stay untouched) or mark its
// previews for clearing.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"

namespace Kv
{

class CPreviewDensity : public TTypedShaper<CPreviewDensity, IOutputShaper>
{
public:
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
};

class CClearDensity : public IOutputShaper
{
public:
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

class CPreviewGeometry : public TTypedShaper<CPreviewGeometry, IOutputShaper>
{
public:
    bool bListAware() const override { return true; }
    QString strDescription() override;

protected:
    // Flag and colour lists shorter than the geometry list repeat their last value; an empty
    // one stands for the parameter's default.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<TGeometryList> m_apoGeometry{this, SGeometryList{QStringLiteral("geoInput")}};
    TParam<std::vector<bool>> m_abSelectable{
        this, SToggleList{QStringLiteral("bSelectable"), QStringLiteral("Selectable"), false},
        SDocLine{YTr("if true, the object will be selectable in the UI by clicking on it.")}};
    TParam<std::vector<bool>> m_abSelected{
        this, SToggleList{QStringLiteral("bSelected"), QStringLiteral("Selected"), true},
        SDocLine{YTr("if true, the object will be initially selected. Note that this requires the object to "
                     "be selectable.")}};
    TParam<std::vector<QString>> m_astrColor{
        this, STextList{QStringLiteral("strColor"), QStringLiteral("Color"), QString(), QString(), true},
        SDocLine{YTr(
            "if not empty, specifies the object's color. See UI XML documentation for the supported color "
            "formats. If empty, the object's color will be determined by the active material profile.")}};
};

class CClearGeometry : public IOutputShaper
{
public:
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

class CClearSpecificGeometry : public TTypedShaper<CClearSpecificGeometry, IOutputShaper>
{
public:
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CGeometryInstance> m_poClear{this, SGeometryInput{QStringLiteral("geoClear")}};
};

class CRestoreGeometry : public IOutputShaper
{
public:
    QString strDescription() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;
};

} // namespace Kv
