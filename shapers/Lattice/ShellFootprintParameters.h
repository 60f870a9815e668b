#pragma once

// The footprint parameters every shell shaper declares, in this order where the group sits in
// its shaper's list: the upper and lower angle thresholds, the axis and the seam direction.

#include "Framework/AxisChoiceParameter.h"
#include "Framework/OnDemandParameter.h"
#include "Framework/TypedParameters.h"

namespace Kv
{

class CShellFootprintParams
{
public:
    // How the group's lines read in its shaper's description: the lattice and boundary
    // shapers explain the footprint at length, the wall shapers briefly.
    enum class EWording
    {
        eFull,
        eBrief
    };
    CShellFootprintParams(CParameterList* poOwner, EWording eWording);

    float fUpper(const CCall& oCall) const { return oCall[m_fUpper]; }
    float fLower(const CCall& oCall) const { return oCall[m_fLower]; }
    // The shell axis (the signed axis value mod 3: "X-" gives X) and the seam direction, read
    // only now; messages start with strShaper.
    bool bAxes(const CCall& oCall, const QString& strShaper, unsigned int* pnAxis,
               EYSignedAxis* peSeam) const;

private:
    TParam<float> m_fUpper;
    TParam<float> m_fLower;
    TOnDemand<TParam<EYSignedAxis>> m_eAxis;
    TOnDemand<TParam<EYSignedAxis>> m_eSeam;
};

} // namespace Kv
