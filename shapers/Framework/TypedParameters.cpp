/*
 * Turns the declared parameters of a shaper into panel descriptions and, for one call, into typed
 * values. A parameter adds itself to its list on construction, and its position there becomes its
 * slot number. Binding walks the list in that order; a read looks its argument up by name, writes
 * the value to its slot of the CCall and returns false on failure. A call therefore needs at least
 * as many slots as its list has parameters. The usual read goes through bReadInto and a typed
 * getter of the recipe, while kinds with their own messages or an allowed empty state look at the
 * argument themselves.
 */
#include "Framework/TypedParameters.h"

#include "Framework/CallArguments.h"
#include "Framework/ChoiceParameters.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeArgumentText.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"
#include "UVMap/UVMap.h"

namespace Kv
{

// The list keeps this address without owning the object, so a parameter must stay in place and
// alive for as long as its list is used.
IParam::IParam(CParameterList* poOwner, const QString& strName, SDocLine oDoc)
    : m_strName(strName), m_oDoc(std::move(oDoc))
{
    // The derived part does not exist yet at this point, so nAdd may store the pointer but must
    // not call a virtual method on it.
    m_nSlot = poOwner->nAdd(this);
}

// Builds the documentation line with the name in backquotes. With the name fWidth, ": " after it
// and the text "outer width", the result is "`fWidth`: outer width". A parameter without
// documentation text adds nothing, not even its name.
QString IParam::strDocLine() const
{
    if (m_oDoc.strText.isEmpty())
        return QString();
    const QString& strShown = m_oDoc.strShownName.isEmpty() ? m_strName : m_oDoc.strShownName;
    // The line break goes in front and none is added at the end, so an entry without bNewLine
    // continues on the line of the one before it.
    return (m_oDoc.bNewLine ? QStringLiteral("\n`") : QStringLiteral("`")) + strShown + QStringLiteral("`") +
           m_oDoc.strAfterName + m_oDoc.strText;
}

// The third parameter added gets slot 2. Slots follow the order of construction, which for members
// of a class is their order of declaration, so reordering the members renumbers the slots.
size_t CParameterList::nAdd(IParam* poParam)
{
    m_apoParams.push_back(poParam);
    return m_apoParams.size() - 1;
}

// The descriptions come out in slot order, on-demand parameters included, although bBind passes
// those over.
TShaperParameterList CParameterList::aDescribe() const
{
    TShaperParameterList apo;
    apo.reserve(m_apoParams.size());
    for (const IParam* poParam : m_apoParams)
        apo.push_back(poParam->poDescribe());
    return apo;
}

// Stops at the first parameter that fails, so one error is reported and later slots stay unset.
// On-demand parameters are skipped, which means that their slots are not filled by a successful
// bind either.
bool CParameterList::bBind(CCall& oCall) const
{
    for (const IParam* poParam : m_apoParams)
        if (!poParam->bOnDemand() && !poParam->bRead(oCall))
            return false;
    return true;
}

QString CParameterList::strParameterLines() const
{
    QString str;
    // Two passes over the same list: the parameters marked to come first, then the others, both in
    // order of declaration. With a, b and c, of which b is marked, the lines come out as b, a, c.
    for (const bool bFirst : {true, false})
        for (const IParam* poParam : m_apoParams)
            if (poParam->bDocLineFirst() == bFirst)
                str += poParam->strDocLine();
    return str;
}

// The recipe is given by reference here, so the given recipe and the working recipe are the same
// object. The call keeps its address, so it must outlive the call.
CCall::CCall(const YEnvironment& oArguments, CRecipe& oRecipe, const QString& strShaper, size_t nSlots)
    : m_oArguments(oArguments), m_poGivenRecipe(&oRecipe), m_oRecipe(oRecipe), m_strShaper(strShaper),
      m_aoValues(nSlots)
{
}

// For a call that may have no recipe. With null an empty CRecipe is made and owned here, so the
// getters have an object to work on, while m_poGivenRecipe stays null and still tells that none
// was given. m_poNoRecipe must be declared before m_oRecipe in the class, because members are
// initialised in order of declaration and the second dereferences the first.
CCall::CCall(const YEnvironment& oArguments, CRecipe* poRecipe, const QString& strShaper, size_t nSlots,
             std::shared_ptr<CDensityField> poField)
    : m_oArguments(oArguments), m_poNoRecipe(poRecipe ? nullptr : std::make_unique<CRecipe>()),
      m_poGivenRecipe(poRecipe), m_oRecipe(poRecipe ? *poRecipe : *m_poNoRecipe), m_strShaper(strShaper),
      m_poField(std::move(poField)), m_aoValues(nSlots)
{
}

// Defined where Recipe.h is included, since deleting the CRecipe that the call may own needs the
// complete type.
CCall::~CCall() = default;

// Looks at the arguments and not at the slot, so it gives the text as written, and works for a
// parameter that has not been read.
QString CCall::strWritten(const IParam& oParam) const
{
    return m_oArguments.strGetVariable(oParam.strName(), QString());
}

// Hands the call's own arguments to the recipe along with the item, so a body needs to name just
// the index of the return value.
bool CCall::bAssignReturn(unsigned nIndex, std::shared_ptr<IOperand::IItem> poItem, bool bAddToCache) const
{
    return m_oRecipe.bAssignReturn(m_oArguments, nIndex, std::move(poItem), bAddToCache);
}

namespace
{
// Shared by the two kinds of parameter that show a choice: the int that maps a text to a code and
// the text that is taken as it is.
std::shared_ptr<CShaperParameter> poChoicePanel(const SChoice& o)
{
    return std::make_shared<CComboBoxParameter>(o.strName, o.strText, o.astrItems, o.astrValues, o.strDefault,
                                                o.strBrowseLabel, o.strBrowseArgument, o.strEnumType);
}

// Reads through one of the recipe's getters into the call's slot of the parameter.
template <class T, class TGet> bool bReadInto(CCall& oCall, const IParam& oParam, TGet fnGet)
{
    // Value-initialised, so a number starts at 0 and a pointer at null. If the getter fails, t is
    // dropped and the slot keeps what it had.
    T t{};
    if (!fnGet(oCall.oRecipe(), t))
        return false;
    // What lands in the slot has exactly the type T, which is why the callers spell T out and do
    // not leave it to be deduced.
    oCall.oSlot(oParam.nSlot()) = std::move(t);
    return true;
}
} // namespace

// bool --------------------------------------------------------------------------------------

TParam<bool>::TParam(CParameterList* poOwner, SToggle oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<bool>::poDescribe() const
{
    return std::make_shared<CBooleanToggleParameter>(m_o.strName, m_o.strText, m_o.bDefault);
}

// The default in the description goes to the panel alone. Nothing here falls back on it, so what a
// missing argument means is up to the recipe's getter.
bool TParam<bool>::bRead(CCall& oCall) const
{
    return bReadInto<bool>(
        oCall, *this,
        [&](const CRecipe& oRecipe, bool& b)
        { return oRecipe.bGetBoolArgument(oCall.oArguments(), oCall.strShaper(), strName(), b); });
}

// float -------------------------------------------------------------------------------------

const QString& SFloatPanel::strName() const
{
    // The edit box leaves the switch and shares the final return, so a name is returned on every
    // path.
    switch (eShown)
    {
    case EShown::eSlider:
        return oSlider.strName;
    case EShown::eIntEdit:
        return oIntEdit.strName;
    case EShown::eEdit:
        break;
    }
    return oEdit.strName;
}

// The limit for reading, not the end of the slider's travel, which is fMin. An integer edit box
// carries no limit of its own and gets the lowest finite float.
float SFloatPanel::fMinAccepted() const
{
    return eShown == EShown::eSlider ? oSlider.fMinAccepted
           : eShown == EShown::eEdit ? oEdit.fMinAccepted
                                     : -FLT_MAX;
}

// Must treat the three panel kinds the same way as fMinAccepted, or a value would be checked
// against limits from two different panels.
float SFloatPanel::fMaxAccepted() const
{
    return eShown == EShown::eSlider ? oSlider.fMaxAccepted
           : eShown == EShown::eEdit ? oEdit.fMaxAccepted
                                     : FLT_MAX;
}

// Chooses the control by eShown; the other two descriptions in the struct are ignored.
std::shared_ptr<CShaperParameter> SFloatPanel::poDescribe() const
{
    if (eShown == EShown::eSlider)
        return std::make_shared<CFloatSliderParameter>(oSlider.strName, oSlider.strText, oSlider.fDefault,
                                                       oSlider.fMin, oSlider.fMax, oSlider.nPrecision,
                                                       oSlider.strUnit);
    // Just the control is for whole numbers. A TParam<float> with this panel still reads through
    // the float getter.
    if (eShown == EShown::eIntEdit)
        return std::make_shared<CIntEditBoxParameter>(oIntEdit.strName, oIntEdit.strText, oIntEdit.nDefault,
                                                      oIntEdit.strPostfix);
    // The pair holds the maximum first and the minimum second. Without bDeclareBounds the panel is
    // not told the limits, but the read still passes them to the getter.
    if (oEdit.bDeclareBounds)
        return std::make_shared<CFloatEditBoxParameter>(
            oEdit.strName, oEdit.strText, std::make_pair(oEdit.fMaxAccepted, oEdit.fMinAccepted),
            oEdit.fDefault, oEdit.nPrecision, oEdit.strPostfix);
    return std::make_shared<CFloatEditBoxParameter>(oEdit.strName, oEdit.strText, oEdit.fDefault,
                                                    oEdit.nPrecision, oEdit.strPostfix);
}

// strName() returns a reference into oPanel. That is sound because the base, which copies the
// name, is initialised before m_oPanel takes the panel over.
TParam<float>::TParam(CParameterList* poOwner, SFloatPanel oPanel, SDocLine oDoc)
    : TParamOf(poOwner, oPanel.strName(), std::move(oDoc)), m_oPanel(std::move(oPanel))
{
}

bool TParam<float>::bRead(CCall& oCall) const
{
    // Taken from the accepted limits: a slider that runs from 0 to 10 but accepts up to 100 passes
    // 100 to the getter, so a typed 50 is within the range.
    const float fMin = m_oPanel.fMinAccepted(), fMax = m_oPanel.fMaxAccepted();
    return bReadInto<float>(oCall, *this,
                            [&](const CRecipe& oRecipe, float& f) {
                                return oRecipe.bGetFloatArgument(oCall.oArguments(), oCall.strShaper(),
                                                                 strName(), f, fMin, fMax);
                            });
}

TParam<std::optional<float>>::TParam(CParameterList* poOwner, SFloatPanel oPanel, SOptional oOptional,
                                     SDocLine oDoc)
    : TParamOf(poOwner, oPanel.strName(), std::move(oDoc)), m_oPanel(std::move(oPanel)),
      m_oOptional(oOptional)
{
}

// Keeps "not given" apart from "given but wrong": the first succeeds with an empty optional, the
// second fails the call.
bool TParam<std::optional<float>>::bRead(CCall& oCall) const
{
    const SArgumentLookup oLookup(oCall.oArguments(), strName());
    // An empty text counts as absent only when the declaration says so; otherwise it goes on to
    // the float getter like any other text. The lookup is tested first, so the first value is
    // asked for only when the argument was found.
    if (!oLookup.bFound() || (m_oOptional.bEmptyIsAbsent && oLookup.strFirst().isEmpty()))
    {
        // The slot is written for an absent argument too, with an empty optional and not with a 0
        // that could be taken for a real value.
        oCall.oSlot(nSlot()) = std::optional<float>();
        return true;
    }
    float f = 0;
    if (!oCall.oRecipe().bGetFloatArgument(oCall.oArguments(), oCall.strShaper(), strName(), f,
                                           m_oPanel.fMinAccepted(), m_oPanel.fMaxAccepted()))
        return false;
    oCall.oSlot(nSlot()) = std::optional<float>(f);
    return true;
}

// double ------------------------------------------------------------------------------------

TParam<double>::TParam(CParameterList* poOwner, SFloatPanel oPanel, SDoubleRange oRange, SDocLine oDoc)
    : TParamOf(poOwner, oPanel.strName(), std::move(oDoc)), m_oPanel(std::move(oPanel)), m_oRange(oRange)
{
}

// Chooses the reading with the parameter's own message. m_oRange is not set here and plays no part
// in that reading.
TParam<double>::TParam(CParameterList* poOwner, SFloatPanel oPanel, SOwnNumber oOwn, SDocLine oDoc)
    : TParamOf(poOwner, oPanel.strName(), std::move(oDoc)), m_oPanel(std::move(oPanel)), m_bOwnMessage(true),
      m_oOwn(std::move(oOwn))
{
}

// Has two ways to read, fixed by the constructor: with the declared message and a lower limit, or
// through the recipe's getter with a range.
bool TParam<double>::bRead(CCall& oCall) const
{
    if (m_bOwnMessage)
    {
        double d = 0;
        // A single text, strInvalid, goes along as the message, and a lower limit but no upper
        // one.
        if (!bReadFiniteNumber(oCall.oArguments(), strName(), m_oOwn.strInvalid, d, m_oOwn.dMinAccepted))
            return false;
        oCall.oSlot(nSlot()) = d;
        return true;
    }
    return bReadInto<double>(oCall, *this,
                             [&](const CRecipe& oRecipe, double& d)
                             {
                                 // The limits come from m_oRange. The accepted limits in the panel
                                 // description are not consulted for a double, so changing them
                                 // there does not change what is read.
                                 return oRecipe.bGetDoubleArgument(oCall.oArguments(), oCall.strShaper(),
                                                                   strName(), d, m_oRange.dMinAccepted,
                                                                   m_oRange.dMaxAccepted);
                             });
}

// int ---------------------------------------------------------------------------------------

TParam<int>::TParam(CParameterList* poOwner, SIntEdit oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_eKind(EKind::eEdit),
      m_oEdit(std::move(oDescription))
{
}

// m_eKind records which description was given. The other description members keep their defaults,
// so code must look at the kind before it uses one of them.
TParam<int>::TParam(CParameterList* poOwner, SIntSlider oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_eKind(EKind::eSlider),
      m_oSlider(std::move(oDescription))
{
}

TParam<int>::TParam(CParameterList* poOwner, SBooleanOp oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_eKind(EKind::eBooleanOp),
      m_oBooleanOp(std::move(oDescription))
{
}

// The panel supplies the texts to choose from and oCodes the numbers they stand for. The two lists
// are separate, so a value added to the panel needs its code as well.
TParam<int>::TParam(CParameterList* poOwner, SChoice oPanel, SChoiceCodes oCodes, SDocLine oDoc)
    : TParamOf(poOwner, oPanel.strName, std::move(oDoc)), m_eKind(EKind::eChoiceCode),
      m_oChoice(std::move(oPanel)), m_oCodes(std::move(oCodes))
{
}

std::shared_ptr<CShaperParameter> TParam<int>::poDescribe() const
{
    switch (m_eKind)
    {
    case EKind::eSlider:
        return std::make_shared<CIntSliderParameter>(m_oSlider.strName, m_oSlider.strText, m_oSlider.nDefault,
                                                     m_oSlider.nMin, m_oSlider.nMax, m_oSlider.strUnit);
    case EKind::eBooleanOp:
        // This description has no default of its own, so the panel is given 0.
        return std::make_shared<CBooleanEnumParameter>(m_oBooleanOp.strName, m_oBooleanOp.strText, 0);
    case EKind::eChoiceCode:
        return poChoicePanel(m_oChoice);
    case EKind::eEdit:
        // The plain edit box is built after the switch, which gives the function a return on every
        // path.
        break;
    }
    return std::make_shared<CIntEditBoxParameter>(m_oEdit.strName, m_oEdit.strText, m_oEdit.nDefault,
                                                  m_oEdit.strPostfix);
}

// A choice is translated from text to code here, with messages from its declaration. The other
// three kinds read a number through the recipe and differ in their limits alone.
bool TParam<int>::bRead(CCall& oCall) const
{
    if (m_eKind == EKind::eChoiceCode)
    {
        QString str;
        // An absent argument and an unknown text get different messages, and both are used as
        // declared, without the shaper's name in front.
        if (!bReadFirstText(oCall.oArguments(), strName(), str))
        {
            YSetError(m_oCodes.strMissing);
            return false;
        }
        // The argument is lowered but the table is not, so the codes must be declared in lower
        // case. With the entry {"union", 2}, the text "Union" stores 2, while an entry spelled
        // "Union" could never match.
        str = str.toLower();
        // The first match ends the search, so of two entries with the same text the later one has
        // no effect.
        for (const auto& [strCode, iCode] : m_oCodes.aCodes)
            if (str == strCode)
            {
                oCall.oSlot(nSlot()) = iCode;
                return true;
            }
        YSetError(m_oCodes.strInvalid);
        return false;
    }
    // The edit box is the last alternative here and in iMax below. A new kind has to be added to
    // both, or it would be read with the edit box's limits.
    const int iMin = m_eKind == EKind::eSlider      ? m_oSlider.iMinAccepted
                     : m_eKind == EKind::eBooleanOp ? m_oBooleanOp.iMinAccepted
                                                    : m_oEdit.iMinAccepted;
    const int iMax = m_eKind == EKind::eSlider      ? m_oSlider.iMaxAccepted
                     : m_eKind == EKind::eBooleanOp ? m_oBooleanOp.iMaxAccepted
                                                    : m_oEdit.iMaxAccepted;
    return bReadInto<int>(
        oCall, *this,
        [&](const CRecipe& oRecipe, int& i)
        { return oRecipe.bGetIntArgument(oCall.oArguments(), oCall.strShaper(), strName(), i, iMin, iMax); });
}

// vector ------------------------------------------------------------------------------------

TParam<TY3Vector<float>>::TParam(CParameterList* poOwner, SVector oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<TY3Vector<float>>::poDescribe() const
{
    return std::make_shared<CFloatVector3Parameter>(m_o.strName, m_o.strText, m_o.strUnit, m_o.vecDefault);
}

// No limits are passed, unlike for the numbers above; a body that needs a vector of non-zero
// length has to test that itself.
bool TParam<TY3Vector<float>>::bRead(CCall& oCall) const
{
    return bReadInto<TY3Vector<float>>(
        oCall, *this,
        [&](const CRecipe& oRecipe, TY3Vector<float>& vec)
        { return oRecipe.bGetVectorArgument(oCall.oArguments(), oCall.strShaper(), strName(), vec); });
}

// text --------------------------------------------------------------------------------------

TParam<QString>::TParam(CParameterList* poOwner, SText oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_eKind(EKind::eText),
      m_oText(std::move(oDescription))
{
}

// The kind chosen by the constructor decides which panel is described. For reading, only an
// operand name is treated differently from the rest.
TParam<QString>::TParam(CParameterList* poOwner, SChannel oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_eKind(EKind::eChannel),
      m_oChannel(std::move(oDescription))
{
}

TParam<QString>::TParam(CParameterList* poOwner, SChoice oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_eKind(EKind::eChoice),
      m_oChoice(std::move(oDescription))
{
}

TParam<QString>::TParam(CParameterList* poOwner, SFile oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_eKind(EKind::eFile),
      m_oFile(std::move(oDescription))
{
}

TParam<QString>::TParam(CParameterList* poOwner, SOperandName oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_eKind(EKind::eOperandName),
      m_oOperandName(std::move(oDescription))
{
}

TParam<QString>::TParam(CParameterList* poOwner, SAlignment oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_eKind(EKind::eAlignment),
      m_oAlignment(std::move(oDescription))
{
}

// Reads from the one description member that m_eKind names; the others were never filled.
std::shared_ptr<CShaperParameter> TParam<QString>::poDescribe() const
{
    switch (m_eKind)
    {
    case EKind::eOperandName:
        // Described as not optional, in line with bRead, which refuses an empty name.
        return std::make_shared<COperandParameter>(m_oOperandName.strName, false);
    case EKind::eChannel:
        return std::make_shared<CChannelParameter>(m_oChannel.strName, m_oChannel.strText,
                                                   m_oChannel.strDefault);
    case EKind::eAlignment:
        return std::make_shared<CAlignmentParameter>(m_oAlignment.strName, m_oAlignment.strText,
                                                     m_oAlignment.strDefault);
    case EKind::eChoice:
        return poChoicePanel(m_oChoice);
    case EKind::eFile:
        return std::make_shared<CFileParameter>(m_oFile.strName, m_oFile.strText, m_oFile.strDefaultPath,
                                                m_oFile.strDialogCaption, m_oFile.strFileFilter,
                                                m_oFile.bOptional);
    case EKind::eText:
        // Plain text shares the final return, which also ends the function if no case matched.
        break;
    }
    return std::make_shared<CStringEditBoxParameter>(m_oText.strName, m_oText.strText, m_oText.strDefault,
                                                     m_oText.strPostfix, m_oText.bOptional);
}

// Stores text in both branches. An operand name is merely read here and not looked up, so a name
// that fits no operand still passes.
bool TParam<QString>::bRead(CCall& oCall) const
{
    if (m_eKind == EKind::eOperandName)
    {
        QString str;
        // Missing and empty get the same message, since neither names an operand.
        if (!bReadFirstText(oCall.oArguments(), strName(), str) || str.isEmpty())
        {
            YSetError(m_oOperandName.strMissing);
            return false;
        }
        oCall.oSlot(nSlot()) = std::move(str);
        return true;
    }
    // Choices, alignments and files come this way as well. The text is not compared with the
    // choice's list of values here, so a body must be ready for one that is not on it.
    return bReadInto<QString>(
        oCall, *this,
        [&](const CRecipe& oRecipe, QString& str)
        { return oRecipe.bGetStringArgument(oCall.oArguments(), oCall.strShaper(), strName(), str); });
}

// map input ---------------------------------------------------------------------------------

TParam<CUVMap>::TParam(CParameterList* poOwner, SMapInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<CUVMap>::poDescribe() const
{
    return std::make_shared<CMapParameter>(m_o.strName);
}

// Stores a shared pointer to the map. It can be null after a successful read if the input is
// optional, so a body has to test it before use.
bool TParam<CUVMap>::bRead(CCall& oCall) const
{
    // Tested before the getter is called, so that an optional map left out, or written as an empty
    // text, is not reported as an error.
    if (m_o.bOptional && oCall.oArguments().strGetVariable(strName(), QString()).isEmpty())
    {
        // A null pointer of the same type as the other branch stores, so the slot is read alike in
        // both cases.
        oCall.oSlot(nSlot()) = std::shared_ptr<CUVMap>();
        return true;
    }
    return bReadInto<std::shared_ptr<CUVMap>>(
        oCall, *this,
        [&](const CRecipe& oRecipe, std::shared_ptr<CUVMap>& po)
        { return oRecipe.bGetMapArgument(oCall.oArguments(), oCall.strShaper(), strName(), po); });
}

// geometry input ----------------------------------------------------------------------------

TParam<CGeometryInstance>::TParam(CParameterList* poOwner, SGeometryInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

// Sets m_bOperand, which makes both poDescribe and bRead use m_oOperand; m_o stays at its
// defaults.
TParam<CGeometryInstance>::TParam(CParameterList* poOwner, SOperandInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_bOperand(true),
      m_oOperand(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<CGeometryInstance>::poDescribe() const
{
    // An operand input is shown with the operand panel, although the value it yields is a
    // geometry.
    if (m_bOperand)
        return std::make_shared<COperandParameter>(m_oOperand.strName, false);
    return std::make_shared<CGeometryParameter>(m_o.strName);
}

// The operand form accepts any operand item first and then narrows it to a geometry with its own
// message. The plain form leaves the check to the recipe's geometry getter.
bool TParam<CGeometryInstance>::bRead(CCall& oCall) const
{
    if (m_bOperand)
    {
        std::shared_ptr<IOperand::IItem> poItem;
        if (!oCall.oRecipe().bGetOperandArgument(oCall.oArguments(), oCall.strShaper(), strName(), poItem))
            return false;
        // Gives null both for an item of another class and for no item at all, so one test covers
        // the two cases.
        auto poGeometry = std::dynamic_pointer_cast<CGeometryInstance>(poItem);
        // The order matters: poItem is dereferenced only once poGeometry is known to be set, which
        // means poItem is set too. The comparison relies on the order of the operand type enum,
        // where values after OPERAND_TYPE_DENSITY are refused if bPlacedOnly is set. A type
        // inserted before it would be accepted.
        if (!poGeometry ||
            (m_oOperand.bPlacedOnly && poItem->eOperandType() > IOperand::OPERAND_TYPE_DENSITY))
        {
            YSetError(oCall.strShaper() + QStringLiteral(": ") + m_oOperand.strIncompatible);
            return false;
        }
        oCall.oSlot(nSlot()) = std::move(poGeometry);
        return true;
    }
    return bReadInto<std::shared_ptr<CGeometryInstance>>(
        oCall, *this,
        [&](const CRecipe& oRecipe, std::shared_ptr<CGeometryInstance>& po)
        {
            // Whether a density may stand in for a geometry is declared per parameter and passed
            // on to the getter.
            return oRecipe.bGetGeometryArgument(oCall.oArguments(), oCall.strShaper(), strName(), po,
                                                m_o.bAllowDensity);
        });
}

// lattice input -----------------------------------------------------------------------------

TParam<CLatticeInstance>::TParam(CParameterList* poOwner, SLatticeInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<CLatticeInstance>::poDescribe() const
{
    return std::make_shared<CLatticeParameter>(m_o.strName);
}

// There is no optional form for a lattice, so an empty argument gets no special treatment and goes
// to the getter like any other.
bool TParam<CLatticeInstance>::bRead(CCall& oCall) const
{
    return bReadInto<std::shared_ptr<CLatticeInstance>>(
        oCall, *this,
        [&](const CRecipe& oRecipe, std::shared_ptr<CLatticeInstance>& po)
        { return oRecipe.bGetLatticeArgument(oCall.oArguments(), oCall.strShaper(), strName(), po); });
}

// assembly input ----------------------------------------------------------------------------

TParam<CAssemblyInstance>::TParam(CParameterList* poOwner, SAssemblyInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<CAssemblyInstance>::poDescribe() const
{
    return std::make_shared<CAssemblyParameter>(m_o.strName, m_o.bOptional);
}

bool TParam<CAssemblyInstance>::bRead(CCall& oCall) const
{
    // The same rule as for an optional map: absent or empty text succeeds with a null pointer, and
    // a text that is there has to pass the getter.
    if (m_o.bOptional && oCall.oArguments().strGetVariable(strName(), QString()).isEmpty())
    {
        // The slot is filled even so, and the body tells a missing assembly by the null pointer.
        oCall.oSlot(nSlot()) = std::shared_ptr<CAssemblyInstance>();
        return true;
    }
    return bReadInto<std::shared_ptr<CAssemblyInstance>>(
        oCall, *this,
        [&](const CRecipe& oRecipe, std::shared_ptr<CAssemblyInstance>& po)
        { return oRecipe.bGetAssemblyArgument(oCall.oArguments(), oCall.strShaper(), strName(), po); });
}

// density input -----------------------------------------------------------------------------

TParam<CDensityInstance>::TParam(CParameterList* poOwner, SDensityInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

// Serves both constructors. A filter input has bOptional false in m_o and is therefore described
// as required.
std::shared_ptr<CShaperParameter> TParam<CDensityInstance>::poDescribe() const
{
    return std::make_shared<CDensityParameter>(m_o.strName, m_o.bOptional);
}

// Moving the name out of oDescription is fine at this point, because the base has already been
// initialised with it.
TParam<CDensityInstance>::TParam(CParameterList* poOwner, SFilterInput oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o{std::move(oDescription.strName), false},
      m_bFilterInput(true)
{
}

// Three cases in order: a filter input, an optional density left empty, and a density that has to
// be there.
bool TParam<CDensityInstance>::bRead(CCall& oCall) const
{
    if (m_bFilterInput)
    {
        // The read succeeds whatever comes back, a null pointer included, so a filter input never
        // stops the binding, even though its panel is described as required.
        oCall.oSlot(nSlot()) = poReadIndexedDensity(oCall.oArguments(), oCall.oRecipe(), strName());
        return true;
    }
    if (m_o.bOptional)
    {
        const std::shared_ptr<YVariable> poVariable = oCall.oArguments().poFindVariable(strName());
        // The count is tested before the first value is touched, since a variable may exist
        // without values. No variable, no value and an empty first text all count as left out.
        if (!poVariable || poVariable->nValueCount() == 0 || poVariable->oValue(0).strText.isEmpty())
        {
            oCall.oSlot(nSlot()) = std::shared_ptr<CDensityInstance>();
            return true;
        }
    }
    // Reached by a required density, and by an optional one whose first value has text. From here
    // on a failure in the getter fails the call.
    return bReadInto<std::shared_ptr<CDensityInstance>>(
        oCall, *this,
        [&](const CRecipe& oRecipe, std::shared_ptr<CDensityInstance>& po)
        { return oRecipe.bGetDensityArgument(oCall.oArguments(), oCall.strShaper(), strName(), po); });
}

// lists ---------------------------------------------------------------------------------------

TParam<std::vector<bool>>::TParam(CParameterList* poOwner, SToggleList oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

// The panel is a single toggle with a single default; that the argument may hold several values
// shows in the reading alone.
std::shared_ptr<CShaperParameter> TParam<std::vector<bool>>::poDescribe() const
{
    return std::make_shared<CBooleanToggleParameter>(m_o.strName, m_o.strText, m_o.bDefault);
}

// The whole list is built in a local vector first, so a failing getter leaves no partly filled
// list in the slot.
bool TParam<std::vector<bool>>::bRead(CCall& oCall) const
{
    return bReadInto<std::vector<bool>>(
        oCall, *this,
        [&](const CRecipe& oRecipe, std::vector<bool>& ab)
        { return oRecipe.bGetBoolListArgument(oCall.oArguments(), oCall.strShaper(), strName(), ab); });
}

TParam<std::vector<QString>>::TParam(CParameterList* poOwner, STextList oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<std::vector<QString>>::poDescribe() const
{
    return std::make_shared<CStringEditBoxParameter>(m_o.strName, m_o.strText, m_o.strDefault, m_o.strPostfix,
                                                     m_o.bOptional);
}

// The optional flag in the description goes to the panel and is not looked at here, so it does not
// make a missing list succeed by itself.
bool TParam<std::vector<QString>>::bRead(CCall& oCall) const
{
    return bReadInto<std::vector<QString>>(
        oCall, *this,
        [&](const CRecipe& oRecipe, std::vector<QString>& astr)
        { return oRecipe.bGetStringListArgument(oCall.oArguments(), oCall.strShaper(), strName(), astr); });
}

TParam<TGeometryList>::TParam(CParameterList* poOwner, SGeometryList oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<TGeometryList>::poDescribe() const
{
    return std::make_shared<CGeometryParameter>(m_o.strName);
}

// bAllowDensity applies to the list as a whole: it is passed once, not per element.
bool TParam<TGeometryList>::bRead(CCall& oCall) const
{
    return bReadInto<TGeometryList>(oCall, *this,
                                    [&](const CRecipe& oRecipe, TGeometryList& apo)
                                    {
                                        return oRecipe.bGetGeometryListArgument(oCall.oArguments(),
                                                                                oCall.strShaper(), strName(),
                                                                                apo, m_o.bAllowDensity);
                                    });
}

TParam<TDensityList>::TParam(CParameterList* poOwner, SDensityList oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<TDensityList>::poDescribe() const
{
    // The list has no optional form, so false is fixed here, as it is for the two operand kinds
    // below.
    return std::make_shared<CDensityParameter>(m_o.strName, false);
}

bool TParam<TDensityList>::bRead(CCall& oCall) const
{
    return bReadInto<TDensityList>(
        oCall, *this,
        [&](const CRecipe& oRecipe, TDensityList& apo)
        { return oRecipe.bGetDensityListArgument(oCall.oArguments(), oCall.strShaper(), strName(), apo); });
}

TParam<TOperandItems>::TParam(CParameterList* poOwner, SOperandList oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<TOperandItems>::poDescribe() const
{
    return std::make_shared<COperandParameter>(m_o.strName, false);
}

// Yields the items themselves, already resolved by the recipe. TParam<TArgumentValues> below has
// the same panel but stops at the written values.
bool TParam<TOperandItems>::bRead(CCall& oCall) const
{
    return bReadInto<TOperandItems>(
        oCall, *this,
        [&](const CRecipe& oRecipe, TOperandItems& apo)
        { return oRecipe.bGetOperandListArgument(oCall.oArguments(), oCall.strShaper(), strName(), apo); });
}

TParam<TArgumentValues>::TParam(CParameterList* poOwner, SOperandValues oDescription, SDocLine oDoc)
    : TParamOf(poOwner, oDescription.strName, std::move(oDoc)), m_o(std::move(oDescription))
{
}

std::shared_ptr<CShaperParameter> TParam<TArgumentValues>::poDescribe() const
{
    return std::make_shared<COperandParameter>(m_o.strName, false);
}

// Does not ask the recipe at all: the values are taken from the arguments, and whether they name
// existing operands is left to the body.
bool TParam<TArgumentValues>::bRead(CCall& oCall) const
{
    TArgumentValues aValues = aReadValues(oCall.oArguments(), strName());
    // A variable without any value names nothing either.
    if (aValues.empty())
    {
        YSetError(m_o.strMissing);
        return false;
    }
    // At least one value is certain here, so a body may use the first without testing for an empty
    // list.
    oCall.oSlot(nSlot()) = std::move(aValues);
    return true;
}

} // namespace Kv
