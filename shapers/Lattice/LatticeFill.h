#pragma once

// The lattice fill shapers: copies of a unit-cell lattice over the solid of a density field,
// on a regular grid (LatticeFill) or on a grid distorted to follow the surface
// (LatticeFillAdaptive). The unit cell is scaled first; the result is a new lattice.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CLattice;

// What both shapers share: the tag, the result, and the fill of the scaled unit cell. Both
// report as "LatticeFill"; an empty fill fails without a message.
template <class TSelf> class TLatticeFill : public TTypedShaper<TSelf>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;

protected:
    QString strMessageName() const override { return QStringLiteral("LatticeFill"); }
    // The unit cell of the call scaled by dScale (its placement is not applied).
    static CLattice oScaledUnit(const CLatticeInstance& oInput, double dScale);
    static bool bAssign(const CCall& oCall, std::shared_ptr<CLattice> poResult);

    TParam<CLatticeInstance> m_poLattice{this, SLatticeInput{QStringLiteral("latInput")}};
    TParam<CDensityInstance> m_poFill{this, SDensityInput{QStringLiteral("denFill")}};
};

class CLatticeFill : public TLatticeFill<CLatticeFill>
{
public:
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<double> m_dScale{
        this, SFloatSlider{QStringLiteral("fScale"), YTr("Scale"), 1.0f, 0.1f, 2.0f, 1, QString()},
        SDoubleRange{}, SDocLine{YTr("the scale factor of the lattice element.")}};
};

class CAdaptiveLatticeFill : public TLatticeFill<CAdaptiveLatticeFill>
{
public:
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<double> m_dScale{this, SFloatEdit{QStringLiteral("fScale"), YTr("Scale"), 1.0f, 2, QString()},
                            SDoubleRange{}, SDocLine{YTr("the scale factor of the lattice element.")}};
    // The share of a cell that must be solid for a copy to be placed there.
    TParam<double> m_dAntiAlias{
        this, SFloatEdit{QStringLiteral("fAntiAlias"), YTr("Anti Alias"), 0.8f, 1, QString()}, SDoubleRange{},
        SDocLine{
            YTr("specifies how much of a cell has to be filled with solid matter in order for a lattice copy "
                "to be placed there."),
            QStringLiteral(" (from 0 to 1) - ")}};
    // Collapses cell edges shorter than a quarter of the cell into points.
    TParam<bool> m_bWeld{
        this, SToggle{QStringLiteral("bWeld"), YTr("Weld"), true},
        SDocLine{YTr("controls whether cell edges with lengths below 25% of cell size should be "
                     "collapsed into points, creating wedge-like cells.")}};
};

} // namespace Kv
