#pragma once

// Parameters declared once, as typed members of their shaper:
//
//     TParam<bool> m_bInvert{this, SToggle{"bInvert", YTr("Invert"), false}};
//
// From the declarations in member order come the shaper's parameter objects (its signature,
// panels, reference entry, database entry and C# wrapper) and the reading of each argument
// when the shaper runs: a typed filter's body gets the values bound and checked, and reads
// them as oCall[m_bInvert]. Each kind reads through the recipe's getter of its type, so its
// messages are the getter's.

#include "Framework/Shaper.h"
#include "Framework/ShaperRegistration.h"
#include "Math/Vector3.h"
#include "Operand/Operand.h"
#include "Runtime/Variable.h"

#include <QString>
#include <QStringList>

#include <any>
#include <cfloat>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Kv
{

class CCall;
class CAssemblyInstance;
class CDensityField;
class CDensityInstance;
class CGeometryInstance;
class CLatticeInstance;
class CUVMap;
template <class T> class TParamOf;
class CParameterList;
class CRecipe;

// A parameter's line in its shaper's description: "`name`" + strAfterName + strText. Every
// kind takes one as its last argument; a declaration without one adds no line. The other
// fields keep a reference text that users already know where it does not follow the
// declaration:
//
//     SDocLine{.strText = YTr("enable repeating in the U direction"), .strShownName = "bU"}
struct SDocLine
{
    QString strText;
    QString strAfterName = QStringLiteral(" - ");
    // The name the line shows in place of the declared one (empty: the declared name), for a
    // text that has always named the parameter otherwise.
    QString strShownName = {};
    // False for a line that runs on from the text before it instead of starting a line.
    bool bNewLine = true;
    // Lines marked first come before all others, each group in declaration order: for a
    // parameter the signature lists late but the text describes beside its kin.
    bool bFirst = false;
};

// One declared parameter. The list of its shaper holds it; the value it reads lives in the call.
class IParam
{
public:
    IParam(const IParam&) = delete;
    IParam& operator=(const IParam&) = delete;

    // A fresh parameter object, as the shaper's aGetParameters gives it.
    virtual std::shared_ptr<CShaperParameter> poDescribe() const = 0;
    // Reads the argument into the call's slot of this parameter; false after the getter's
    // message.
    virtual bool bRead(CCall& oCall) const = 0;

    const QString& strName() const { return m_strName; }
    size_t nSlot() const { return m_nSlot; }
    // The parameter's line in its shaper's description, "\n`name`..." (empty: none).
    QString strDocLine() const;
    // Whether the line comes before the lines not so marked (SDocLine::bFirst).
    bool bDocLineFirst() const { return m_oDoc.bFirst; }
    // Read when the body asks (CCall::bRead), not at binding (OnDemandParameter.h).
    bool bOnDemand() const { return m_bOnDemand; }

protected:
    IParam(CParameterList* poOwner, const QString& strName, SDocLine oDoc = {});
    ~IParam() = default;
    void ReadOnDemand() { m_bOnDemand = true; }

private:
    QString m_strName;
    SDocLine m_oDoc;
    size_t m_nSlot = 0;
    bool m_bOnDemand = false;
};

// The declared parameters of one shaper, in declaration order.
class CParameterList
{
public:
    CParameterList() = default;
    CParameterList(const CParameterList&) = delete;
    CParameterList& operator=(const CParameterList&) = delete;

    // Fresh parameter objects of every declaration, in order.
    TShaperParameterList aDescribe() const;
    // Reads every argument in declaration order, those read on demand left out; false at the
    // first that fails.
    bool bBind(CCall& oCall) const;
    // The description's parameter lines, one for each parameter declared with a line, in
    // declaration order (those marked first before the rest).
    QString strParameterLines() const;
    size_t nCount() const { return m_apoParams.size(); }

private:
    friend class IParam;
    size_t nAdd(IParam* poParam);
    std::vector<IParam*> m_apoParams;
};

// One run's bound arguments, with what the body needs of the run: the recipe, the call
// environment (for the results' names) and the shaper's name for its messages.
class CCall
{
public:
    CCall(const YEnvironment& oArguments, CRecipe& oRecipe, const QString& strShaper, size_t nSlots);
    // For a set-up step that may run without a recipe (a pattern made for a field alone): the
    // getters then read the call alone. poField is the field a pattern is made for.
    CCall(const YEnvironment& oArguments, CRecipe* poRecipe, const QString& strShaper, size_t nSlots,
          std::shared_ptr<CDensityField> poField);
    ~CCall();
    CCall(const CCall&) = delete;
    CCall& operator=(const CCall&) = delete;

    // The value bound; a parameter read on demand has none (bRead instead).
    template <class T> const T& operator[](const TParamOf<T>& oParam) const;
    // Reads a parameter now, as its kind reads it at binding: for one read on demand, which a
    // body reads on the paths that need it. False after the kind's message, which starts with
    // strShaper where given (a body that reports under a name of its own) and else with the
    // call's.
    template <class T>
    bool bRead(const TParamOf<T>& oParam, T& tOut, const QString& strShaper = QString()) const;
    // The argument's text as the call writes it (empty when the call leaves it out), for a
    // body that names what it was given in a log line.
    QString strWritten(const IParam& oParam) const;

    const YEnvironment& oArguments() const { return m_oArguments; }
    CRecipe& oRecipe() const { return m_oRecipe; }
    // The recipe the call was made with; null for a pattern made without one.
    CRecipe* poGivenRecipe() const { return m_poGivenRecipe; }
    const QString& strShaper() const { return m_strShaper; }
    // The field a pattern is made for (null outside a pattern's set-up).
    const std::shared_ptr<CDensityField>& poField() const { return m_poField; }

    // Stores result nIndex under the name the call gives it, offered to the operand cache
    // (CRecipe::bAssignReturn).
    bool bAssignReturn(unsigned nIndex, std::shared_ptr<IOperand::IItem> poItem,
                       bool bAddToCache = true) const;

    // Where a parameter stores what it read.
    std::any& oSlot(size_t nSlot) { return m_aoValues[nSlot]; }
    const std::any& oSlot(size_t nSlot) const { return m_aoValues[nSlot]; }

private:
    const YEnvironment& m_oArguments;
    // An empty recipe standing in when none is given (declared before the reference to it).
    std::unique_ptr<CRecipe> m_poNoRecipe;
    CRecipe* m_poGivenRecipe;
    CRecipe& m_oRecipe;
    QString m_strShaper;
    std::shared_ptr<CDensityField> m_poField;
    std::vector<std::any> m_aoValues;
};

// The descriptions a parameter is declared with: each names the panel kind, its texts and
// its default, and for numbers the range the binding holds the value to (apart from the
// panel's own range: a slider may show less than a call may pass).
struct SToggle
{
    QString strName;
    QString strText;
    bool bDefault = false;
};

struct SFloatSlider
{
    QString strName;
    QString strText;
    float fDefault = 0;
    float fMin = 0;
    float fMax = 1;
    int nPrecision = 1;
    QString strUnit;
    float fMinAccepted = -FLT_MAX;
    float fMaxAccepted = FLT_MAX;
};

struct SFloatEdit
{
    QString strName;
    QString strText;
    float fDefault = 0;
    int nPrecision = 2;
    QString strPostfix;
    float fMinAccepted = -FLT_MAX;
    float fMaxAccepted = FLT_MAX;
    // The accepted range also goes into the C# wrapper as the parameter's bounds.
    bool bDeclareBounds = false;
};

// The range a number shown on a float panel is held to when it is read as a double.
struct SDoubleRange
{
    double dMinAccepted = -DBL_MAX;
    double dMaxAccepted = DBL_MAX;
};

// A number read as any finite value of at least dMinAccepted, whose shaper reports its own
// message (strInvalid, the whole text) when the argument is missing or is not such a number.
struct SOwnNumber
{
    QString strInvalid;
    double dMinAccepted = -DBL_MAX;
};

// A number that a call may leave out: absent (and, with bEmptyIsAbsent, given as empty text)
// it reads as no value, given it is held to its panel's accepted range.
struct SOptional
{
    bool bEmptyIsAbsent = false;
};

struct SIntEdit
{
    QString strName;
    QString strText;
    int nDefault = 0;
    QString strPostfix;
    int iMinAccepted = INT_MIN;
    int iMaxAccepted = INT_MAX;
};

// The boolean operation panel; the call passes the operation's code.
struct SBooleanOp
{
    QString strName;
    QString strText;
    int iMinAccepted = 0;
    int iMaxAccepted = INT_MAX;
};

struct SIntSlider
{
    QString strName;
    QString strText;
    int nDefault = 0;
    int nMin = 0;
    int nMax = 100;
    QString strUnit;
    int iMinAccepted = INT_MIN;
    int iMaxAccepted = INT_MAX;
};

struct SVector
{
    QString strName;
    QString strText;
    QString strUnit;
    TY3Vector<float> vecDefault;
};

struct SDensityInput
{
    QString strName;
    bool bOptional = false;
};

// The input of a filter whose base reads and checks it before the set-up step (the grain
// and convolution filters): binding gives the density the call's list index picks, and
// reports nothing of its own.
struct SFilterInput
{
    QString strName;
};

struct SMapInput
{
    QString strName;
    // An optional map whose argument is absent or empty reads as null without a message.
    bool bOptional = false;
};

struct SText
{
    QString strName;
    QString strText;
    QString strDefault;
    QString strPostfix;
    bool bOptional = false;
};

// A file path, with the browse dialog's caption and filter.
struct SFile
{
    QString strName;
    QString strText;
    QString strDefaultPath;
    QString strDialogCaption;
    QString strFileFilter;
    bool bOptional = false;
};

// A choice among fixed texts (astrValues, shown as astrItems); see CComboBoxParameter for the
// browse button and the C# enumeration.
struct SChoice
{
    QString strName;
    QString strText;
    QStringList astrItems;
    QStringList astrValues;
    QString strDefault;
    QString strBrowseLabel;
    QString strBrowseArgument;
    QString strEnumType;
};

struct SAssemblyInput
{
    QString strName;
    // An optional assembly whose argument is absent or empty reads as null without a message.
    bool bOptional = false;
};

// Any placed geometry (mesh, assembly, lattice, point cloud); a density only when allowed.
struct SGeometryInput
{
    QString strName;
    bool bAllowDensity = false;
};

struct SLatticeInput
{
    QString strName;
};

// A list of flags, one per item of a list the shaper handles, shown as one toggle.
struct SToggleList
{
    QString strName;
    QString strText;
    bool bDefault = false;
};

// The name of an operand as the call writes it (not the operand's own text); reports
// strMissing when the call gives no name.
struct SOperandName
{
    QString strName;
    QString strMissing;
};

// A list of texts, one per item, shown as one text box.
struct STextList
{
    QString strName;
    QString strText;
    QString strDefault;
    QString strPostfix;
    bool bOptional = false;
};

// A list of placed geometries (a density only when allowed).
struct SGeometryList
{
    QString strName;
    bool bAllowDensity = false;
};

// The items of an operand list argument, in order.
struct SOperandList
{
    QString strName;
};

// An operand argument's values as the call wrote them, for a shaper that finds the items
// itself; reports strMissing when the call gives no value.
struct SOperandValues
{
    QString strName;
    QString strMissing;
};

// A choice of an image channel, as text.
struct SChannel
{
    QString strName;
    QString strText;
    QString strDefault;
};

// The alignment choice (a heuristic's name or an up vector), as text.
struct SAlignment
{
    QString strName;
    QString strText;
    QString strDefault;
};

// A choice read as a code: the first value's text, in lower case, is looked up in aCodes.
// The shaper's own messages, whole: strMissing when the call has no such argument,
// strInvalid for a text that is none of the codes'.
struct SChoiceCodes
{
    QString strMissing;
    QString strInvalid;
    std::vector<std::pair<QString, int>> aCodes;
};

// A placed object (geometry or density) given as an operand: anything else is reported as
// "<shaper>: <strIncompatible>". bPlacedOnly also refuses a geometry item of an operand kind
// after density (such as a map).
struct SOperandInput
{
    QString strName;
    QString strIncompatible;
    bool bPlacedOnly = false;
};

// A named operand and the item of it that the call's list index picks (the last item for a
// shorter operand; none for an operand without items or a negative index). The messages follow "<shaper>: ":
// strMissing when the call names none (an optional operand reads as none instead), and
// strNotFoundBefore + name + strNotFoundAfter when the recipe has no operand of that name.
struct SOperandItem
{
    QString strName;
    bool bOptional = false;
    QString strMissing;
    QString strNotFoundBefore;
    QString strNotFoundAfter;
};

// What an SOperandItem parameter reads: empty members when an optional operand is not named.
struct SPickedItem
{
    QString strName;
    std::shared_ptr<IOperand> poOperand;
    std::shared_ptr<IOperand::IItem> poItem;
};

// An axis on the signed-axis panel that a shaper reads only in some of its modes: binding
// keeps the text, and the body asks for the axis when its mode needs one (CAxisArgument).
// The shaper's own messages, whole: strMissing without the argument, strInvalid for a text
// that names no axis.
struct SSignedAxis
{
    QString strName;
    QString strText;
    QString strDefault;
    QString strMissing;
    QString strInvalid;
};

// The bound value of an SSignedAxis parameter.
class CAxisArgument
{
public:
    CAxisArgument() = default;
    CAxisArgument(const SSignedAxis* poDeclaration, std::optional<QString> oText)
        : m_poDeclaration(poDeclaration), m_oText(std::move(oText))
    {
    }
    // The axis: "x", "y" or "z" (also "xaxis" and so on, in any case) as the unit axis, else
    // the vector the text writes. False after the declaration's message.
    bool bAxis(TY3Vector<float>* pvecAxis) const;

private:
    const SSignedAxis* m_poDeclaration = nullptr;
    std::optional<QString> m_oText;
};

// A pattern given as pattern text ("pattern(Name, arguments...)"), made for the call's field;
// messages about the text itself start with strCaller.
struct SPatternInput
{
    QString strName;
    QString strText;
    QString strCaller;
};

// A list of density fields.
struct SDensityList
{
    QString strName;
};

// The typed face of a parameter: what oCall[...] gives.
template <class T> class TParamOf : public IParam
{
protected:
    using IParam::IParam;
};

template <class T> class TParam;

template <> class TParam<bool> : public TParamOf<bool>
{
public:
    TParam(CParameterList* poOwner, SToggle oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SToggle m_o;
};

// A float panel, slider or edit box, as a number parameter is declared with; an int edit box
// shows a number that is read as any float.
struct SFloatPanel
{
    SFloatPanel(SFloatSlider o) : eShown(EShown::eSlider), oSlider(std::move(o)) {}
    SFloatPanel(SFloatEdit o) : eShown(EShown::eEdit), oEdit(std::move(o)) {}
    SFloatPanel(SIntEdit o) : eShown(EShown::eIntEdit), oIntEdit(std::move(o)) {}
    const QString& strName() const;
    std::shared_ptr<CShaperParameter> poDescribe() const;
    float fMinAccepted() const;
    float fMaxAccepted() const;

    enum class EShown
    {
        eSlider,
        eEdit,
        eIntEdit,
    };
    EShown eShown;
    SFloatSlider oSlider;
    SFloatEdit oEdit;
    SIntEdit oIntEdit;
};

template <> class TParam<float> : public TParamOf<float>
{
public:
    TParam(CParameterList* poOwner, SFloatPanel oPanel, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override { return m_oPanel.poDescribe(); }
    bool bRead(CCall& oCall) const override;

private:
    SFloatPanel m_oPanel;
};

template <> class TParam<std::optional<float>> : public TParamOf<std::optional<float>>
{
public:
    TParam(CParameterList* poOwner, SFloatPanel oPanel, SOptional oOptional, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override { return m_oPanel.poDescribe(); }
    bool bRead(CCall& oCall) const override;

private:
    SFloatPanel m_oPanel;
    SOptional m_oOptional;
};

// A number on a float panel read at double precision (the panel's own accepted range is
// replaced by the double range, or by the rule of a number with its own message).
template <> class TParam<double> : public TParamOf<double>
{
public:
    TParam(CParameterList* poOwner, SFloatPanel oPanel, SDoubleRange oRange, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SFloatPanel oPanel, SOwnNumber oOwn, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override { return m_oPanel.poDescribe(); }
    bool bRead(CCall& oCall) const override;

private:
    SFloatPanel m_oPanel;
    SDoubleRange m_oRange;
    bool m_bOwnMessage = false;
    SOwnNumber m_oOwn;
};

template <> class TParam<int> : public TParamOf<int>
{
public:
    TParam(CParameterList* poOwner, SIntEdit oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SIntSlider oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SBooleanOp oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SChoice oPanel, SChoiceCodes oCodes, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    enum class EKind
    {
        eEdit,
        eSlider,
        eBooleanOp,
        eChoiceCode,
    };
    EKind m_eKind;
    SIntEdit m_oEdit;
    SIntSlider m_oSlider;
    SBooleanOp m_oBooleanOp;
    SChoice m_oChoice;
    SChoiceCodes m_oCodes;
};

template <> class TParam<TY3Vector<float>> : public TParamOf<TY3Vector<float>>
{
public:
    TParam(CParameterList* poOwner, SVector oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SVector m_o;
};

template <> class TParam<CDensityInstance> : public TParamOf<std::shared_ptr<CDensityInstance>>
{
public:
    TParam(CParameterList* poOwner, SDensityInput oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SFilterInput oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    // An optional input that is absent reads as null without a message.
    bool bRead(CCall& oCall) const override;

private:
    SDensityInput m_o;
    bool m_bFilterInput = false;
};

template <> class TParam<QString> : public TParamOf<QString>
{
public:
    TParam(CParameterList* poOwner, SText oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SChannel oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SChoice oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SFile oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SOperandName oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SAlignment oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    enum class EKind
    {
        eText,
        eChannel,
        eChoice,
        eFile,
        eOperandName,
        eAlignment,
    };
    EKind m_eKind;
    SText m_oText;
    SChannel m_oChannel;
    SChoice m_oChoice;
    SFile m_oFile;
    SOperandName m_oOperandName;
    SAlignment m_oAlignment;
};

template <> class TParam<CAssemblyInstance> : public TParamOf<std::shared_ptr<CAssemblyInstance>>
{
public:
    TParam(CParameterList* poOwner, SAssemblyInput oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SAssemblyInput m_o;
};

template <> class TParam<CGeometryInstance> : public TParamOf<std::shared_ptr<CGeometryInstance>>
{
public:
    TParam(CParameterList* poOwner, SGeometryInput oDescription, SDocLine oDoc = {});
    TParam(CParameterList* poOwner, SOperandInput oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    bool m_bOperand = false;
    SGeometryInput m_o;
    SOperandInput m_oOperand;
};

template <> class TParam<SPickedItem> : public TParamOf<SPickedItem>
{
public:
    TParam(CParameterList* poOwner, SOperandItem oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SOperandItem m_o;
};

template <> class TParam<CAxisArgument> : public TParamOf<CAxisArgument>
{
public:
    TParam(CParameterList* poOwner, SSignedAxis oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    // Never fails: the axis is checked when the body asks for it.
    bool bRead(CCall& oCall) const override;

private:
    SSignedAxis m_o;
};

template <> class TParam<IPattern> : public TParamOf<std::shared_ptr<IPattern>>
{
public:
    TParam(CParameterList* poOwner, SPatternInput oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SPatternInput m_o;
};

using TDensityList = std::vector<std::shared_ptr<CDensityInstance>>;

template <> class TParam<TDensityList> : public TParamOf<TDensityList>
{
public:
    TParam(CParameterList* poOwner, SDensityList oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SDensityList m_o;
};

template <> class TParam<CLatticeInstance> : public TParamOf<std::shared_ptr<CLatticeInstance>>
{
public:
    TParam(CParameterList* poOwner, SLatticeInput oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SLatticeInput m_o;
};

template <> class TParam<CUVMap> : public TParamOf<std::shared_ptr<CUVMap>>
{
public:
    TParam(CParameterList* poOwner, SMapInput oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SMapInput m_o;
};

template <> class TParam<std::vector<bool>> : public TParamOf<std::vector<bool>>
{
public:
    TParam(CParameterList* poOwner, SToggleList oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SToggleList m_o;
};

template <> class TParam<std::vector<QString>> : public TParamOf<std::vector<QString>>
{
public:
    TParam(CParameterList* poOwner, STextList oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    STextList m_o;
};

using TGeometryList = std::vector<std::shared_ptr<CGeometryInstance>>;

template <> class TParam<TGeometryList> : public TParamOf<TGeometryList>
{
public:
    TParam(CParameterList* poOwner, SGeometryList oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SGeometryList m_o;
};

using TOperandItems = std::vector<std::shared_ptr<IOperand::IItem>>;

template <> class TParam<TOperandItems> : public TParamOf<TOperandItems>
{
public:
    TParam(CParameterList* poOwner, SOperandList oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SOperandList m_o;
};

using TArgumentValues = std::vector<YVariable::SValue>;

template <> class TParam<TArgumentValues> : public TParamOf<TArgumentValues>
{
public:
    TParam(CParameterList* poOwner, SOperandValues oDescription, SDocLine oDoc = {});
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SOperandValues m_o;
};

template <class T> const T& CCall::operator[](const TParamOf<T>& oParam) const
{
    return *std::any_cast<T>(&m_aoValues[oParam.nSlot()]);
}

template <class T> bool CCall::bRead(const TParamOf<T>& oParam, T& tOut, const QString& strShaper) const
{
    // A call of its own, so the bound values stay as they are.
    CCall oNow(m_oArguments, m_poGivenRecipe, strShaper.isEmpty() ? m_strShaper : strShaper,
               m_aoValues.size(), m_poField);
    if (!oParam.bRead(oNow))
        return false;
    tOut = oNow[oParam];
    return true;
}

// A filter (or output shaper, as TKind) whose parameters are its TParam members. It gives
// aGetParameters from them, binds them before its body runs, and hands the body the call.
// TSelf is the shaper's own class, for its registered name.
template <class TSelf, class TKind = IFilter> class TTypedShaper : public TKind, protected CParameterList
{
public:
    TShaperParameterList aGetParameters() override { return aDescribe(); }

    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress) final
    {
        if (!poRecipe)
            return false;
        BeginRun();
        CCall oCall(oArguments, *poRecipe, strMessageName(), nCount());
        return bBind(oCall) && bRun(oCall, poProgress);
    }

protected:
    // The body, with every argument read and checked. False after YSetError.
    virtual bool bRun(const CCall& oCall, IYActionProgress* poProgress) = 0;
    // Called as each run starts, before its arguments are bound. A shaper object lives across
    // the runs of its step, so one that keeps state of its own resets it here: a run refused
    // at binding then leaves nothing of the run before.
    virtual void BeginRun() {}
    // The name the messages start with: the registered name, unless a shaper reports as
    // another (as a variant of a shaper does under its base's name).
    virtual QString strMessageName() const { return TShaperFactory<TSelf>::strRegisteredName(); }
};

// The parameters of a shaper whose base reads its arguments in a set-up step of its own (a
// pattern's or a grain filter's bInitialize): they give aGetParameters, and the step binds
// them into the call that oCallFor makes (bBind), then reads oCall[m_x].
template <class TSelf, class TBase> class TDeclaredParameters : public TBase, protected CParameterList
{
public:
    TShaperParameterList aGetParameters() override { return aDescribe(); }

protected:
    // A call under the registered name; poRecipe may be null (a pattern made for a field alone).
    CCall oCallFor(const YEnvironment& oArguments, CRecipe* poRecipe,
                   std::shared_ptr<CDensityField> poField = {}) const
    {
        return CCall(oArguments, poRecipe, TShaperFactory<TSelf>::strRegisteredName(), nCount(),
                     std::move(poField));
    }
};

} // namespace Kv
