#pragma once

// The lattice editing shapers: LatticeMerge joins a movable lattice to a static one
// (movable nodes within the weld distance snap onto static nodes, nodes near those welds
// follow with a falloff), LatticePrune welds coincident beam ends and trims open ends.
// Both return a new lattice and leave their inputs alone.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

// A distance in mm, not below 0, on a 0.1 to 2 slider.
inline SFloatSlider oLatticeDistance(const char* szName, const QString& strText)
{
    return SFloatSlider{QLatin1String(szName), strText, 1.0f, 0.1f, 2.0f, 1, QString(), 0.0f, FLT_MAX};
}

class CLatticeMerge : public TTypedShaper<CLatticeMerge>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CLatticeInstance> m_poStatic{this, SLatticeInput{QStringLiteral("latStatic")}};
    TParam<CLatticeInstance> m_poMovable{this, SLatticeInput{QStringLiteral("latMovable")}};
    TParam<float> m_fWeld{this, oLatticeDistance("fWeldDistance", YTr("Weld distance"))};
    TParam<float> m_fFalloff{this, oLatticeDistance("fFalloffDistance", YTr("Falloff distance"))};
};

class CLatticePrune : public TTypedShaper<CLatticePrune>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CLatticeInstance> m_poInput{this, SLatticeInput{QStringLiteral("latInput")}};
    // In mm, not below 0.
    TParam<float> m_fWeld{
        this, SFloatEdit{QStringLiteral("fWeldDistance"), YTr("Weld Distance"), 0.1f, 1, QString(), 0.0f},
        SDocLine{
            YTr("before trimming, all lattice beams are connected together if their ends are within this "
                "distance in mm.")}};
};

// The test lattice of the beam lattice as a new lattice instance; no parameters.
class CTestLattice : public TTypedShaper<CTestLattice>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_CREATION; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;
};

} // namespace Kv
