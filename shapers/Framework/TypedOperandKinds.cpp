// The parameter kinds that read what an argument names rather than a value of it: an operand
// and the item a list iteration is on, a pattern made from pattern text, and an axis a body
// asks for only when its mode needs one.

#include "Framework/TypedParameters.h"

#include "Framework/CallArguments.h"
#include "Framework/ChoiceParameters.h"
#include "Framework/OperandParameters.h"
#include "Framework/PatternParameter.h"
#include "Framework/Recipe.h"
#include "Math/VectorFromString.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"

#include <algorithm>

namespace Kv
{

// operand item ------------------------------------------------------------------------------

TParam<SPickedItem>::TParam(CParameterList* poOwner, SOperandItem oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<SPickedItem>::poDescribe() const
{
    return std::make_shared<COperandParameter>(m_o.strName, m_o.bOptional);
}

// Fills the slot with the name as written, the operand found under it and the list item. An absent
// name and an unknown name fail with different messages, both prefixed with the shaper's name.
bool TParam<SPickedItem>::bRead(CCall& oCall) const
{
    const QString strPrefix = oCall.strShaper() + QStringLiteral(": ");
    SPickedItem o;
    o.strName = oCall.oArguments().strGetVariable(strName(), QString());
    if (o.strName.isEmpty())
    {
        if (!m_o.bOptional)
        {
            YSetError(strPrefix + m_o.strMissing);
            return false;
        }
        // An optional operand left out still gets a default SPickedItem in its slot, so a
        // successful read leaves the same type there in both cases.
        oCall.oSlot(nSlot()) = SPickedItem();
        return true;
    }
    o.poOperand = oCall.oRecipe().poFindOperand(o.strName);
    if (!o.poOperand)
    {
        YSetError(strPrefix + m_o.strNotFoundBefore + o.strName + m_o.strNotFoundAfter);
        return false;
    }
    // The item is stored as it comes back, with no test here; it is the operand lookup above that
    // decides whether the read succeeds.
    o.poItem = poReadListItem(*o.poOperand, oCall.oArguments());
    oCall.oSlot(nSlot()) = std::move(o);
    return true;
}

// signed axis -------------------------------------------------------------------------------

bool CAxisArgument::bAxis(TY3Vector<float>* pvecAxis) const
{
    // There is no declaration to take a message from, so this failure returns without setting an
    // error, unlike the two below.
    if (!m_poDeclaration)
        return false;
    // A missing text becomes an error here, when the axis is asked for, and not while the call is
    // bound.
    if (!m_oText)
    {
        YSetError(m_poDeclaration->strMissing);
        return false;
    }
    // Trimming and lower case come first, so " XAxis " matches "xaxis". Text that is none of the
    // six names goes on to the vector parser in this normalised form.
    const QString str = m_oText->trimmed().toLower();
    if (str == QLatin1String("x") || str == QLatin1String("xaxis"))
        *pvecAxis = TY3Vector<float>::vecXAxis();
    else if (str == QLatin1String("y") || str == QLatin1String("yaxis"))
        *pvecAxis = TY3Vector<float>::vecYAxis();
    else if (str == QLatin1String("z") || str == QLatin1String("zaxis"))
        *pvecAxis = TY3Vector<float>::vecZAxis();
    else if (!bYVectorFromString(str, pvecAxis))
    {
        YSetError(m_poDeclaration->strInvalid);
        return false;
    }
    return true;
}

TParam<CAxisArgument>::TParam(CParameterList* poOwner, SSignedAxis oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<CAxisArgument>::poDescribe() const
{
    return std::make_shared<CSignedAxisParameter>(m_o.strName, m_o.strText, m_o.strDefault);
}

// Cannot fail: a missing argument is kept as an empty optional and a malformed one as its text. A
// mode that needs no axis therefore never trips over it, and bAxis judges the text later.
bool TParam<CAxisArgument>::bRead(CCall& oCall) const
{
    QString str;
    std::optional<QString> oText;
    if (bReadFirstText(oCall.oArguments(), strName(), str))
        oText = std::move(str);
    // The value keeps a pointer to m_o for its two messages, so this parameter has to outlive the
    // call's value.
    oCall.oSlot(nSlot()) = CAxisArgument(&m_o, std::move(oText));
    return true;
}

// pattern -----------------------------------------------------------------------------------

TParam<IPattern>::TParam(CParameterList* poOwner, SPatternInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<IPattern>::poDescribe() const
{
    return std::make_shared<CPatternParameter>(m_o.strName, m_o.strText);
}

bool TParam<IPattern>::bRead(CCall& oCall) const
{
    // The recipe passed is the one the call was given, which can be null, and not the empty
    // stand-by that CCall makes for itself.
    std::shared_ptr<IPattern> poPattern =
        IPattern::poFromArgument(oCall.oArguments(), strName(), oCall.poField(), oCall.poGivenRecipe(),
                                 m_o.strCaller, oCall.strShaper());
    if (!poPattern)
        return false;
    oCall.oSlot(nSlot()) = std::move(poPattern);
    return true;
}

} // namespace Kv
