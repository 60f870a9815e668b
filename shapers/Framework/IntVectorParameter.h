#pragma once

// A vector shown on the integer vector panel and read as any float vector, for a shaper that
// rounds the components as its rule says (ShellLattice's repeat counts take the floor):
//
//     CIntVectorParam m_vecRepeat{this, SIntVector{"vecRepeat", YTr("Repeats"), QString(), {1, 1, 1}}};
//
// It reads through the recipe's vector getter, whose messages it reports.

#include "Framework/TypedParameters.h"
#include "Math/IntVector3.h"

namespace Kv
{

struct SIntVector
{
    QString strName;
    QString strText;
    QString strUnit;
    TY3IntVector<int> vecDefault;
};

class CIntVectorParam : public TParamOf<TY3Vector<float>>
{
public:
    CIntVectorParam(CParameterList* poOwner, SIntVector oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SIntVector m_o;
};

} // namespace Kv
