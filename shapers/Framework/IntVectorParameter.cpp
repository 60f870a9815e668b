/*
 * Shows whole numbers on the panel but fills the call's slot with floats, so a written 1.5 reaches
 * the shaper unrounded.
 */
#include "Framework/IntVectorParameter.h"

#include "Framework/Recipe.h"
#include "Framework/VectorParameters.h"

namespace Kv
{

CIntVectorParam::CIntVectorParam(CParameterList* poOwner, SIntVector oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> CIntVectorParam::poDescribe() const
{
    return std::make_shared<CIntVector3Parameter>(m_o.strName, m_o.strText, m_o.strUnit, m_o.vecDefault);
}

bool CIntVectorParam::bRead(CCall& oCall) const
{
    TY3Vector<float> vec(0, 0, 0);
    // The getter has already reported the reason when it fails, and the slot is then left
    // unwritten.
    if (!oCall.oRecipe().bGetVectorArgument(oCall.oArguments(), oCall.strShaper(), strName(), vec))
        return false;
    oCall.oSlot(nSlot()) = vec;
    return true;
}

} // namespace Kv
