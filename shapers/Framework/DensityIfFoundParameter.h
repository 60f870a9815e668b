#pragma once

// An optional density that a call may leave out or name wrongly: the density item the call's
// list index picks of the operand its value names, or null, without a message, when the
// argument is absent or empty or names no density (ShellLattice's mask):
//
//     CDensityIfFoundParam m_poMask{this, SDensityIfFound{"denMask"}};
//
// The panel is the optional density panel.

#include "Framework/TypedParameters.h"

namespace Kv
{

struct SDensityIfFound
{
    QString strName;
};

class CDensityIfFoundParam : public TParamOf<std::shared_ptr<CDensityInstance>>
{
public:
    CDensityIfFoundParam(CParameterList* poOwner, SDensityIfFound oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    // Never fails.
    bool bRead(CCall& oCall) const override;

private:
    SDensityIfFound m_o;
};

} // namespace Kv
