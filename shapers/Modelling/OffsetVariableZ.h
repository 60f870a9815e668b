#pragma once

// The offset whose distance varies along z: held at the bottom distance below a transition
// start, at the top distance above its end, interpolated linearly between. Distances of one
// sign run one offset; mixed signs run a grow and a shrink pass and take each layer from the
// pass its distance belongs to.

#include "Modelling/Offset.h"
#include "Runtime/Translation.h"

namespace Kv
{

class COffsetVariableZ : public TTypedShaper<COffsetVariableZ, COffsetSweep>
{
public:
    QString strDescription() override;

    int iGetDistanceForSlice(int z) const override;

    int m_iBottom = 0, m_iTop = 0;          // chamfer units
    int m_iStartSlice = 0, m_iEndSlice = 0; // the transition's layers
    // 0 one run, 1 the grow run (negative distances count as 0), 2 the shrink run (positive
    // ones count as 0).
    int m_iPassMode = 0;

protected:
    // Stores the moved field as result 0.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // A distance (mm) or a fraction of the content's height (0..1), with its own message.
    static SOwnNumber oNumber(const char* pszName)
    {
        return SOwnNumber{QStringLiteral("OffsetVariableZ: missing or invalid value for parameter '") +
                          QString::fromLatin1(pszName) + QStringLiteral("'.")};
    }
    static SFloatEdit oDistance(const char* pszName, const char* pszText)
    {
        return SFloatEdit{QString::fromLatin1(pszName), YTr(pszText), 0.0f, 1, QString()};
    }
    static SFloatEdit oFraction(const char* pszName, const char* pszText, float fDefault)
    {
        return SFloatEdit{
            QString::fromLatin1(pszName), YTr(pszText), fDefault, 1, QString(), 0.0f, 1.0f, true};
    }

    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<double> m_dBottom{this, oDistance("fDistanceBottom", "Distance Bottom (mm)"),
                             oNumber("fDistanceBottom")};
    TParam<double> m_dTop{this, oDistance("fDistanceTop", "Distance Top (mm)"), oNumber("fDistanceTop")};
    TParam<double> m_dStart{this, oFraction("fTransitionStart", "Transition Start (0..1)", 0.0f),
                            oNumber("fTransitionStart")};
    TParam<double> m_dEnd{this, oFraction("fTransitionEnd", "Transition End (0..1)", 1.0f),
                          oNumber("fTransitionEnd")};

    int iInterpolated(int z) const;

    // The steps of bProduceResult over its run record; an empty field after the message
    // ("OffsetVariableZ: Out of memory"), or quietly on abort.
    struct SVariableRun;
    // The distances in chamfer units and the transition's layers.
    void SetTransition(SVariableRun& o, double dStart, double dEnd);
    std::shared_ptr<CDensityField> poOneSign(SVariableRun& o, IYActionProgress* poProgress);
    std::shared_ptr<CDensityField> poMixedSigns(SVariableRun& o, IYActionProgress* poProgress);
    std::shared_ptr<CDensityField> poMergedRuns(const CDensityField& oGrown, const CDensityField& oShrunk,
                                                IYActionProgress* poProgress);
};

} // namespace Kv
