#pragma once

// Two operand parameters whose shapers report in a way of their own, for shapers that take
// the operand whatever its kind:
//
//     CItemParam m_poInput{this, SItemInput{"opInput", "Missing or invalid value for parameter opInput."}};
//     COperandNameParam m_strOperand{this, SWrittenOperandName{"op"}};

#include "Framework/TypedParameters.h"

namespace Kv
{

// The item of a named operand that the call's list index picks (the last item for a shorter
// operand). One message, "<shaper>: " + strInvalid, for a call that names no operand, names
// none the recipe holds, or one without items.
struct SItemInput
{
    QString strName;
    QString strInvalid;
};

class CItemParam : public TParamOf<std::shared_ptr<IOperand::IItem>>
{
public:
    CItemParam(CParameterList* poOwner, SItemInput oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SItemInput m_o;
};

// The name of an operand as the call writes it (its first value), not a value operand's own
// text; when the first value is empty, the text the string getter reads, with its message when
// the call has no such argument. Whether the recipe holds the operand is the body's matter.
struct SWrittenOperandName
{
    QString strName;
};

class COperandNameParam : public TParamOf<QString>
{
public:
    COperandNameParam(CParameterList* poOwner, SWrittenOperandName oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;
};

} // namespace Kv
