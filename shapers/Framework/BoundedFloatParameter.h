#pragma once

// A float edit box whose C# wrapper states its bounds with their flags
// ([Attributes.FloatBounds(min, max, bMinFlag, bMaxFlag)]), as SFloatEdit's bDeclareBounds
// does not (it states the accepted range with both flags off):
//
//     CBoundedFloatParam m_fLength{this, SBoundedFloatEdit{"fLength", YTr("Length"), 0, 1, {},
//                                                          SFloatBounds{false, true, FLT_MAX, 0}, 0}};
//
// The call's value is held to [fMinAccepted, fMaxAccepted] by the float getter, whose
// messages it reports; the bounds only describe the panel to the wrapper.

#include "Framework/TypedParameters.h"
#include "Framework/ValueParameters.h"

#include <cfloat>

namespace Kv
{

struct SBoundedFloatEdit
{
    QString strName;
    QString strText;
    float fDefault = 0;
    int nPrecision = 2;
    QString strPostfix;
    SFloatBounds oBounds;
    float fMinAccepted = -FLT_MAX;
    float fMaxAccepted = FLT_MAX;
};

class CBoundedFloatParam : public TParamOf<float>
{
public:
    CBoundedFloatParam(CParameterList* poOwner, SBoundedFloatEdit oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SBoundedFloatEdit m_o;
};

} // namespace Kv
