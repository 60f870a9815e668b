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
    TParam<CDensityInstance> m_poInputArgument{this, SFilterInput{QStringLiteral("denInput")}};
    TParam<TY3Vector<float>> m_vecP1{
        this, SVector{QStringLiteral("vecP1"), YTr("First point"), QString(), TY3Vector<float>(0, 0, 0)}};
    TParam<TY3Vector<float>> m_vecP2{
        this, SVector{QStringLiteral("vecP2"), YTr("Second point"), QString(), TY3Vector<float>(0, 0, 0)}};
    TParam<float> m_fWidthArgument{this, SFloatEdit{QStringLiteral("fWidth"), YTr("Transition width"), 10.0f,
                                                    1, QString(), 1e-6f, FLT_MAX}};
    TParam<float> m_fTopHeight{
        this, SFloatEdit{QStringLiteral("fTopHeight"), YTr("Top height"), 10.0f, 1, QString()}};
    TParam<float> m_fBottomHeight{
        this, SFloatEdit{QStringLiteral("fBottomHeight"), YTr("Bottom height"), 0.0f, 1, QString()}};
    TParam<QString> m_strEasing{
        this, oSharedChoice<CEasingFunctionParameter>(QStringLiteral("strEasing"), YTr("Easing function"),
                                                      QStringLiteral("EaseInOutPerlin"))};
    TParam<bool> m_bPreserveSlopesArgument{
        this, SToggle{QStringLiteral("bPreserveSlopes"), YTr("Preserve slopes"), true}};

    float m_fLineX = 0, m_fLineY = 0;
    float m_fNormalX = 0, m_fNormalY = 0;
    float m_fWidth = 1;
    // The planes as positions along the line (voxels from the window's minimum).
    float m_fTopIndex = 0, m_fBottomIndex = 0;
    FYEasing m_pfnEasing = nullptr;
    bool m_bPreserveSlopes = true;
};

} // namespace Kv
