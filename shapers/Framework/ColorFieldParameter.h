#pragma once

// A colour field operand (the colours of a part, voxel by voxel), named by the call as a
// text box names it:
//
//     TParam<TColorField> m_poColors{this, SColorFieldInput{"colInput", "Color"}};
//
// It reads through the recipe's colour getter, whose messages it reports.

#include "Framework/Recipe.h"
#include "Framework/TypedParameters.h"

namespace Kv
{

struct SColorFieldInput
{
    QString strName;
    QString strText;
};

template <> class TParam<TColorField> : public TParamOf<std::shared_ptr<TColorField>>
{
public:
    TParam(CParameterList* poOwner, SColorFieldInput oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SColorFieldInput m_o;
};

} // namespace Kv
