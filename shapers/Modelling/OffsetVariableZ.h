#pragma once

// The offset whose distance varies along z: held at the bottom distance below a transition
// start, at the top distance above its end, interpolated linearly between. Distances of one
// sign run one offset; mixed signs run a grow and a shrink pass and take each layer from the
// pass its distance belongs to.

#include "Modelling/Offset.h"

namespace Kv
{

class COffsetVariableZ : public COffset
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    // Reads "denInput", "fDistanceBottom", "fDistanceTop", "fTransitionStart" and
    // "fTransitionEnd" and stores the moved field as result 0.
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    int iGetDistanceForSlice(int z) const override;

    int m_iBottom = 0, m_iTop = 0;          // chamfer units
    int m_iStartSlice = 0, m_iEndSlice = 0; // the transition's layers
    // 0 one run, 1 the grow run (negative distances count as 0), 2 the shrink run (positive
    // ones count as 0).
    int m_iPassMode = 0;

private:
    int iInterpolated(int z) const;
};

} // namespace Kv
