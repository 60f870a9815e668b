#pragma once

// The height transition: a line filter along Z that flattens the top and bottom surfaces of
// each column towards two horizontal planes near a line in the XY plane. Across a band of the
// given width on one side of the line the surfaces ease from the planes (at the line) back to
// the object's own (at the band's far edge); beyond the line both lie on the planes.

#include "Framework/ChoiceParameters.h"
#include "Framework/SharedChoice.h"
#include "Framework/TypedParameters.h"
#include "Math/Easing.h"
#include "Modelling/LineFilter.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CHeightTransition final : public TDeclaredParameters<CHeightTransition, CLineFilter>
{
public:
    QString strDescription() override;
    bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) override;
    void ProcessLine(const TY2IntVector<int>& vecCross, TDensity* atLine) override;

private:
    // Read and checked by the line filter before the set-up step.
    TParam<CDensityInstance> m_poInputArgument{this, SFilterInput{QStringLiteral("denInput")},
                                               SDocLine{YTr("the input field to be processed.")}};
    TParam<TY3Vector<float>> m_vecP1{
        this, SVector{QStringLiteral("vecP1"), YTr("First point"), QString(), TY3Vector<float>(0, 0, 0)},
        SDocLine{YTr("first point on the transition line.")}};
    TParam<TY3Vector<float>> m_vecP2{
        this, SVector{QStringLiteral("vecP2"), YTr("Second point"), QString(), TY3Vector<float>(0, 0, 0)},
        SDocLine{YTr("second point on the transition line.")}};
    TParam<float> m_fWidthArgument{
        this,
        SFloatEdit{QStringLiteral("fWidth"), YTr("Transition width"), 10.0f, 1, QString(), 1e-6f, FLT_MAX},
        SDocLine{YTr("width of the transition area, which begins on the line "
                     "specified by `P1` and `P2`.")}};
    TParam<float> m_fTopHeight{
        this, SFloatEdit{QStringLiteral("fTopHeight"), YTr("Top height"), 10.0f, 1, QString()},
        SDocLine{YTr("height to which the top surface transitions.")}};
    TParam<float> m_fBottomHeight{
        this, SFloatEdit{QStringLiteral("fBottomHeight"), YTr("Bottom height"), 0.0f, 1, QString()},
        SDocLine{YTr("height to which the bottom surface transitions.")}};
    // The reference has always named the easing strEasingFn.
    TParam<QString> m_strEasing{
        this,
        oSharedChoice<CEasingFunctionParameter>(QStringLiteral("strEasing"), YTr("Easing function"),
                                                QStringLiteral("EaseInOutPerlin")),
        SDocLine{.strText =
                     YTr("(optional) easing function that influences the shape of the transition area. "
                         "The default is `EaseInOutPerlin`."),
                 .strShownName = QStringLiteral("strEasingFn")}};
    TParam<bool> m_bPreserveSlopesArgument{
        this, SToggle{QStringLiteral("bPreserveSlopes"), YTr("Preserve slopes"), true},
        SDocLine{
            YTr("(optional) if enabled, the algorithm tries to preserve existing gradients in the density "
                "field. This results in smoother slopes, but can leave unwanted artifacts on flat planes.")}};

    float m_fLineX = 0, m_fLineY = 0;
    float m_fNormalX = 0, m_fNormalY = 0;
    float m_fWidth = 1;
    // The planes as positions along the line (voxels from the window's minimum).
    float m_fTopIndex = 0, m_fBottomIndex = 0;
    FYEasing m_pfnEasing = nullptr;
    bool m_bPreserveSlopes = true;
};

} // namespace Kv
