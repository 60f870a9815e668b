/*
 * Reads operands for shapers that accept them whatever their kind, either as the item a call picks
 * or as the bare name. Both readers take the argument's first text, then fill their slot on
 * success or return false with an error set. In panels and signatures both appear as a required
 * operand of the general type.
 */
#include "Framework/OperandNameKinds.h"

#include "Framework/CallArguments.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Runtime/Error.h"

#include <algorithm>

namespace Kv
{

// The base class is built before m_o, so the name is copied out before the description is moved.
CItemParam::CItemParam(CParameterList* poOwner, SItemInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> CItemParam::poDescribe() const
{
    return std::make_shared<COperandParameter>(m_o.strName, false);
}

bool CItemParam::bRead(CCall& oCall) const
{
    std::shared_ptr<IOperand::IItem> poItem;
    QString strOperand;
    // An absent argument, an empty name and an unknown operand all leave poItem null, so the
    // single check below reports them alike.
    if (bReadFirstText(oCall.oArguments(), strName(), strOperand) && !strOperand.isEmpty())
        if (const std::shared_ptr<IOperand> poOperand = oCall.oRecipe().poFindOperand(strOperand); poOperand)
            poItem = poReadListItem(*poOperand, oCall.oArguments());
    if (!poItem)
    {
        YSetError(oCall.strShaper() + QStringLiteral(": ") + m_o.strInvalid);
        return false;
    }
    oCall.oSlot(nSlot()) = std::move(poItem);
    return true;
}

COperandNameParam::COperandNameParam(CParameterList* poOwner, SWrittenOperandName oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc))
{
}

std::shared_ptr<CShaperParameter> COperandNameParam::poDescribe() const
{
    return std::make_shared<COperandParameter>(strName(), false);
}

bool COperandNameParam::bRead(CCall& oCall) const
{
    QString str;
    // The string getter runs only when the first text is absent or empty, so a written name is
    // never replaced by the operand's content.
    if ((!bReadFirstText(oCall.oArguments(), strName(), str) || str.isEmpty()) &&
        !oCall.oRecipe().bGetStringArgument(oCall.oArguments(), oCall.strShaper(), strName(), str))
        return false;
    oCall.oSlot(nSlot()) = std::move(str);
    return true;
}

} // namespace Kv
