#pragma once

// The height transition: a line filter along Z that flattens the top and bottom surfaces of
// each column towards two horizontal planes near a line in the XY plane. Across a band of the
// given width on one side of the line the surfaces ease from the planes (at the line) back to
// the object's own (at the band's far edge); beyond the line both lie on the planes.

#include "Framework/Shaper.h"
#include "Math/Easing.h"
#include "Modelling/LineFilter.h"

namespace Kv
{

class CHeightTransition : public CLineFilter
{
public:
    TShaperParameterList aGetParameters() override;
    QString strDescription() override;
    bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) override;
    void ProcessLine(const TY2IntVector<int>& vecCross, TDensity* atLine) override;

private:
    float m_fLineX = 0, m_fLineY = 0;
    float m_fNormalX = 0, m_fNormalY = 0;
    float m_fWidth = 1;
    // The planes as positions along the line (voxels from the window's minimum).
    float m_fTopIndex = 0, m_fBottomIndex = 0;
    FYEasing m_pfnEasing = nullptr;
    bool m_bPreserveSlopes = true;
};

} // namespace Kv
