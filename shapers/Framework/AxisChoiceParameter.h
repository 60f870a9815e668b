#pragma once

// An axis chosen on the axis panel ("X", "Y", "Z") or the signed-axis panel ("X+" ... "Z-"),
// read as a signed axis (any case, a missing sign is +). Declared to be read on demand, a
// shaper that needs no axis on some course (an empty input, a zero thickness) reports nothing
// about it, and the body may give the name its messages start with:
//
//     TOnDemand<TParam<EYSignedAxis>> m_eAxis{this, SAxisChoice{"strAxis", YTr("Axis"), "Z", false}};
//     ...
//     EYSignedAxis eAxis;
//     if (!oCall.bRead(m_eAxis, eAxis, QStringLiteral("Shell Boundary")))
//         return false;

#include "Framework/TypedParameters.h"
#include "Math/Axis.h"

namespace Kv
{

struct SAxisChoice
{
    QString strName;
    QString strText;
    QString strDefault;
    // The signed-axis panel ("X+" ... "Z-") rather than the axis panel.
    bool bSigned = false;
};

template <> class TParam<EYSignedAxis> : public TParamOf<EYSignedAxis>
{
public:
    TParam(CParameterList* poOwner, SAxisChoice oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    // False after "<shaper>: missing or invalid value for parameter '<name>'." when the text is
    // missing or empty, or "<shaper>: Invalid value for parameter '<name>'." when it names no
    // axis.
    bool bRead(CCall& oCall) const override;

private:
    SAxisChoice m_o;
};

} // namespace Kv
