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
#include <vector>

namespace Kv
{

class CCall;
class CAssemblyInstance;
class CDensityInstance;
class CGeometryInstance;
class CLatticeInstance;
class CUVMap;
template <class T> class TParamOf;
class CParameterList;
class CRecipe;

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

protected:
    IParam(CParameterList* poOwner, const QString& strName);
    ~IParam() = default;

private:
    QString m_strName;
    size_t m_nSlot = 0;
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
    // Reads every argument in declaration order; false at the first that fails.
    bool bBind(CCall& oCall) const;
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

    template <class T> const T& operator[](const TParamOf<T>& oParam) const;

    const YEnvironment& oArguments() const { return m_oArguments; }
    CRecipe& oRecipe() const { return m_oRecipe; }
    const QString& strShaper() const { return m_strShaper; }

    // Stores result nIndex under the name the call gives it, offered to the operand cache
    // (CRecipe::bAssignReturn).
    bool bAssignReturn(unsigned nIndex, std::shared_ptr<IOperand::IItem> poItem,
                       bool bAddToCache = true) const;

    // Where a parameter stores what it read.
    std::any& oSlot(size_t nSlot) { return m_aoValues[nSlot]; }
    const std::any& oSlot(size_t nSlot) const { return m_aoValues[nSlot]; }

private:
    const YEnvironment& m_oArguments;
    CRecipe& m_oRecipe;
    QString m_strShaper;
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

// The typed face of a parameter: what oCall[...] gives.
template <class T> class TParamOf : public IParam
{
protected:
    using IParam::IParam;
};

template <class T> class TParam;

template <> class TParam<bool> final : public TParamOf<bool>
{
public:
    TParam(CParameterList* poOwner, SToggle oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SToggle m_o;
};

// A float panel, slider or edit box, as a number parameter is declared with.
struct SFloatPanel
{
    SFloatPanel(SFloatSlider o) : bSlider(true), oSlider(std::move(o)) {}
    SFloatPanel(SFloatEdit o) : bSlider(false), oEdit(std::move(o)) {}
    const QString& strName() const { return bSlider ? oSlider.strName : oEdit.strName; }
    std::shared_ptr<CShaperParameter> poDescribe() const;

    bool bSlider;
    SFloatSlider oSlider;
    SFloatEdit oEdit;
};

template <> class TParam<float> final : public TParamOf<float>
{
public:
    TParam(CParameterList* poOwner, SFloatPanel oPanel);
    std::shared_ptr<CShaperParameter> poDescribe() const override { return m_oPanel.poDescribe(); }
    bool bRead(CCall& oCall) const override;

private:
    SFloatPanel m_oPanel;
};

// A number on a float panel read at double precision (the panel's own accepted range is
// replaced by the double range, or by the rule of a number with its own message).
template <> class TParam<double> final : public TParamOf<double>
{
public:
    TParam(CParameterList* poOwner, SFloatPanel oPanel, SDoubleRange oRange);
    TParam(CParameterList* poOwner, SFloatPanel oPanel, SOwnNumber oOwn);
    std::shared_ptr<CShaperParameter> poDescribe() const override { return m_oPanel.poDescribe(); }
    bool bRead(CCall& oCall) const override;

private:
    SFloatPanel m_oPanel;
    SDoubleRange m_oRange;
    bool m_bOwnMessage = false;
    SOwnNumber m_oOwn;
};

template <> class TParam<int> final : public TParamOf<int>
{
public:
    TParam(CParameterList* poOwner, SIntEdit oDescription);
    TParam(CParameterList* poOwner, SIntSlider oDescription);
    TParam(CParameterList* poOwner, SBooleanOp oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    enum class EKind
    {
        eEdit,
        eSlider,
        eBooleanOp,
    };
    EKind m_eKind;
    SIntEdit m_oEdit;
    SIntSlider m_oSlider;
    SBooleanOp m_oBooleanOp;
};

template <> class TParam<TY3Vector<float>> final : public TParamOf<TY3Vector<float>>
{
public:
    TParam(CParameterList* poOwner, SVector oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SVector m_o;
};

template <> class TParam<CDensityInstance> final : public TParamOf<std::shared_ptr<CDensityInstance>>
{
public:
    TParam(CParameterList* poOwner, SDensityInput oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    // An optional input that is absent reads as null without a message.
    bool bRead(CCall& oCall) const override;

private:
    SDensityInput m_o;
};

template <> class TParam<QString> final : public TParamOf<QString>
{
public:
    TParam(CParameterList* poOwner, SText oDescription);
    TParam(CParameterList* poOwner, SChannel oDescription);
    TParam(CParameterList* poOwner, SChoice oDescription);
    TParam(CParameterList* poOwner, SFile oDescription);
    TParam(CParameterList* poOwner, SOperandName oDescription);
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
    };
    EKind m_eKind;
    SText m_oText;
    SChannel m_oChannel;
    SChoice m_oChoice;
    SFile m_oFile;
    SOperandName m_oOperandName;
};

template <> class TParam<CAssemblyInstance> final : public TParamOf<std::shared_ptr<CAssemblyInstance>>
{
public:
    TParam(CParameterList* poOwner, SAssemblyInput oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SAssemblyInput m_o;
};

template <> class TParam<CGeometryInstance> final : public TParamOf<std::shared_ptr<CGeometryInstance>>
{
public:
    TParam(CParameterList* poOwner, SGeometryInput oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SGeometryInput m_o;
};

template <> class TParam<CLatticeInstance> final : public TParamOf<std::shared_ptr<CLatticeInstance>>
{
public:
    TParam(CParameterList* poOwner, SLatticeInput oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SLatticeInput m_o;
};

template <> class TParam<CUVMap> final : public TParamOf<std::shared_ptr<CUVMap>>
{
public:
    TParam(CParameterList* poOwner, SMapInput oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SMapInput m_o;
};

template <> class TParam<std::vector<bool>> final : public TParamOf<std::vector<bool>>
{
public:
    TParam(CParameterList* poOwner, SToggleList oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SToggleList m_o;
};

template <> class TParam<std::vector<QString>> final : public TParamOf<std::vector<QString>>
{
public:
    TParam(CParameterList* poOwner, STextList oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    STextList m_o;
};

using TGeometryList = std::vector<std::shared_ptr<CGeometryInstance>>;

template <> class TParam<TGeometryList> final : public TParamOf<TGeometryList>
{
public:
    TParam(CParameterList* poOwner, SGeometryList oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SGeometryList m_o;
};

using TOperandItems = std::vector<std::shared_ptr<IOperand::IItem>>;

template <> class TParam<TOperandItems> final : public TParamOf<TOperandItems>
{
public:
    TParam(CParameterList* poOwner, SOperandList oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SOperandList m_o;
};

using TArgumentValues = std::vector<YVariable::SValue>;

template <> class TParam<TArgumentValues> final : public TParamOf<TArgumentValues>
{
public:
    TParam(CParameterList* poOwner, SOperandValues oDescription);
    std::shared_ptr<CShaperParameter> poDescribe() const override;
    bool bRead(CCall& oCall) const override;

private:
    SOperandValues m_o;
};

template <class T> const T& CCall::operator[](const TParamOf<T>& oParam) const
{
    return *std::any_cast<T>(&m_aoValues[oParam.nSlot()]);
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
        CCall oCall(oArguments, *poRecipe, TShaperFactory<TSelf>::strRegisteredName(), nCount());
        return bBind(oCall) && bRun(oCall, poProgress);
    }

protected:
    // The body, with every argument read and checked. False after YSetError.
    virtual bool bRun(const CCall& oCall, IYActionProgress* poProgress) = 0;
};

} // namespace Kv
