/*
 * Turns plain values into what a shaper's panel and declaration need: markup for a toggle, edit
 * box or slider, a panel height, the default as text and, for bounded floats, a C# attribute. Each
 * constructor hands a type name to the base and stores its settings in const members, so the other
 * methods only format them and can run in any order. Number controls share two helpers that take
 * precision and limits already turned into text. The markup ties a control to a project variable
 * by name; the code here neither reads nor writes that variable.
 */
#include "Framework/ValueParameters.h"

#include "Framework/ParameterText.h"

#include <cfloat>

namespace Kv
{

namespace
{

// Serves both the toggle's state and the C# attribute, where the words must be lower case to be
// boolean literals.
QString strBoolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The edit box of a number; precision text and default text as the caller formats them.
QString strNumberEditBoxXML(const CShaperParameter& oParameter, const QString& strDefault,
                            const QString& strPrecision, const QString& strPostfix)
{
    // Free texts are escaped because single quotes delimit the attributes: a raw apostrophe in a
    // label would end its attribute early. strPrecision goes in as it is, so it must be plain
    // digits.
    return QLatin1String("<EditBox\tname='") + strXmlAttributeText(oParameter.strName) +
           QLatin1String("'\tlabel='") + strXmlAttributeText(oParameter.strText) +
           QLatin1String("'\ttext='") + strXmlAttributeText(strDefault) +
           QLatin1String("'\tnumeric='true'\tprecision='") + strPrecision + QLatin1String("'\tpostfix='") +
           strXmlAttributeText(strPostfix) + QLatin1String("'\tvariable='") +
           strXmlAttributeText(oParameter.strVariableName()) +
           QLatin1String("'\tstyle='LabelEditBox' width='64'/>");
}

// The limits come maximum first, the reverse of the slider constructors' order. Both are strings,
// so a swap would compile unnoticed.
QString strSliderElementXML(const CShaperParameter& oParameter, const QString& strDefault,
                            const QString& strMax, const QString& strMin, const QString& strUnit,
                            const QString& strPrecision, const QString& strVariablePart)
{
    // The prefix "Project." is added here, so strVariablePart is the bare id: "fSize" binds
    // Project.fSize. The default and the limits are not escaped and must be number text.
    return QLatin1String("<Slider name='") + strXmlAttributeText(oParameter.strName) +
           QLatin1String("' text='") + strXmlAttributeText(oParameter.strText) +
           QLatin1String("' default='") + strDefault + QLatin1String("'\t\tmax='") + strMax +
           QLatin1String("' min='") + strMin + QLatin1String("' unit='") + strXmlAttributeText(strUnit) +
           QLatin1String("' precision='") + strPrecision +
           QLatin1String("'\t\tstyle='Slider' variable='Project.") + strXmlAttributeText(strVariablePart) +
           QLatin1String("' width='100%'/>");
}

} // namespace

// Both states come from bDefault and so are equal, but they have different uses: the toggle in the
// panel takes strInitialState, while strDefault() returns strDefaultState.
CBooleanToggleParameter::CBooleanToggleParameter(const QString& strName, const QString& strText,
                                                 bool bDefault)
    : CShaperParameter(strName, strText, QStringLiteral("bool")), strInitialState(strBoolText(bDefault)),
      strDefaultState(strBoolText(bDefault))
{
}

CBooleanToggleParameter::~CBooleanToggleParameter() = default;

QString CBooleanToggleParameter::strPanelXML()
{
    // Escaped once for two names: "bCap" names the panel, and with the suffix added below,
    // "bCapLabel" names the label.
    const QString strNameText = strXmlAttributeText(strName);
    return QLatin1String("<Panel name='") + strNameText +
           QLatin1String("' height='32' width='100%' top='0'>\t\t<Toggle centerv='50%' left='0' on='") +
           strInitialState + QLatin1String("' style='Toggle' variable='") +
           strXmlAttributeText(strVariableName()) +
           QLatin1String("'/>\t\t<Label alignv='center' left='32' name='") + strNameText +
           QLatin1String("Label' style='RightPanelText' text='") + strXmlAttributeText(strText) +
           QLatin1String("' top='16'/></Panel>");
}

int CBooleanToggleParameter::nPanelHeight()
{
    // The markup's own panel is 32 high; this figure is 4 more.
    return 36;
}

QString CBooleanToggleParameter::strDefault()
{
    return strDefaultState;
}

// In the initialisers the name in brackets is the constructor's argument, which hides the member
// of the same name.
CIntEditBoxParameter::CIntEditBoxParameter(const QString& strName, const QString& strText, int nDefault,
                                           const QString& strPostfix)
    : CShaperParameter(strName, strText, QStringLiteral("int")), nDefault(nDefault), strPostfix(strPostfix)
{
}

CIntEditBoxParameter::~CIntEditBoxParameter() = default;

QString CIntEditBoxParameter::strPanelXML()
{
    // Precision 0 asks for no decimals, since the value is an integer. The box is given no limits.
    return strNumberEditBoxXML(*this, QString::number(nDefault), QStringLiteral("0"), strPostfix);
}

int CIntEditBoxParameter::nPanelHeight()
{
    return 56;
}

QString CIntEditBoxParameter::strDefault()
{
    return QString::number(nDefault);
}

// This class uses the range only for the two ends of the slider. nDefault is stored as given,
// without clamping.
CIntSliderParameter::CIntSliderParameter(const QString& strName, const QString& strText, int nDefault,
                                         int nMin, int nMax, const QString& strUnit)
    : CShaperParameter(strName, strText, QStringLiteral("int")), nDefault(nDefault), nMin(nMin), nMax(nMax),
      strUnit(strUnit)
{
}

CIntSliderParameter::~CIntSliderParameter() = default;

QString CIntSliderParameter::strPanelXML()
{
    // nMax goes before nMin to match the helper. A default of 3 in 0 to 10 gives default='3',
    // max='10' and min='0'.
    return strSliderElementXML(*this, QString::number(nDefault), QString::number(nMax), QString::number(nMin),
                               strUnit, QStringLiteral("0"), strId);
}

int CIntSliderParameter::nPanelHeight()
{
    return 64;
}

QString CIntSliderParameter::strDefault()
{
    return QString::number(nDefault);
}

// The lower placeholder is -FLT_MAX because FLT_MIN is the smallest positive normal float, not the
// lowest value.
CFloatEditBoxParameter::CFloatEditBoxParameter(const QString& strName, const QString& strText, float fDefault,
                                               int nPrecision, const QString& strPostfix)
    : CShaperParameter(strName, strText, QStringLiteral("float")), fDefault(fDefault), nPrecision(nPrecision),
      strPostfix(strPostfix), bHasBounds(false), fMin(-FLT_MAX), fMax(FLT_MAX), bMinFlag(false),
      bMaxFlag(false)
{
}

// For a range of 0.5 to 10 the pair is {10, 0.5}. Nothing sorts it, so a pair filled the other way
// round would put the bounds into the attribute swapped.
CFloatEditBoxParameter::CFloatEditBoxParameter(const QString& strName, const QString& strText,
                                               std::pair<float, float> pairRange, float fDefault,
                                               int nPrecision, const QString& strPostfix)
    : CShaperParameter(strName, strText, QStringLiteral("float")), fDefault(fDefault), nPrecision(nPrecision),
      strPostfix(strPostfix), bHasBounds(true), fMin(pairRange.second), fMax(pairRange.first),
      bMinFlag(false), bMaxFlag(false)
{
}

// The one constructor that can set the flags. An SFloatBounds left at its defaults still counts as
// bounds, from 0 to 0, because bHasBounds is set whatever it holds.
CFloatEditBoxParameter::CFloatEditBoxParameter(const QString& strName, const QString& strText,
                                               const SFloatBounds& oBounds, float fDefault, int nPrecision,
                                               const QString& strPostfix)
    : CShaperParameter(strName, strText, QStringLiteral("float")), fDefault(fDefault), nPrecision(nPrecision),
      strPostfix(strPostfix), bHasBounds(true), fMin(oBounds.fMin), fMax(oBounds.fMax),
      bMinFlag(oBounds.bMinFlag), bMaxFlag(oBounds.bMaxFlag)
{
}

CFloatEditBoxParameter::~CFloatEditBoxParameter() = default;

QString CFloatEditBoxParameter::strPanelXML()
{
    // nPrecision goes only into the precision attribute; the default's text is not rounded to it.
    // The bounds are not part of this markup and are written by strAttribute().
    return QLatin1String("<Panel style='TopLeft' height='48' width='100%'>") +
           strNumberEditBoxXML(*this, strGeneralNumber(fDefault), QString::number(nPrecision), strPostfix) +
           QLatin1String("</Panel>");
}

int CFloatEditBoxParameter::nPanelHeight()
{
    return 56;
}

QString CFloatEditBoxParameter::strDefault()
{
    return strGeneralNumber(fDefault);
}

QString CFloatEditBoxParameter::strAttribute()
{
    // Leaving here keeps the FLT_MAX placeholders out of the C# text.
    if (!bHasBounds)
        return {};
    // Minimum before maximum, for the flags as well: with only bMaxFlag set the text ends in
    // "false, true". The casts are needed because a C# literal with a decimal point is a double,
    // which does not convert to float implicitly.
    return QLatin1String("[Attributes.FloatBounds((float)") + strGeneralNumber(fMin) +
           QLatin1String(", (float)") + strGeneralNumber(fMax) + QLatin1String(", ") + strBoolText(bMinFlag) +
           QLatin1String(", ") + strBoolText(bMaxFlag) + QLatin1String(")]");
}

CFloatSliderParameter::CFloatSliderParameter(const QString& strName, const QString& strText, float fDefault,
                                             float fMin, float fMax, int nPrecision, const QString& strUnit)
    : CShaperParameter(strName, strText, QStringLiteral("float")), fDefault(fDefault), fMin(fMin), fMax(fMax),
      nPrecision(nPrecision), strUnit(strUnit)
{
}

CFloatSliderParameter::~CFloatSliderParameter() = default;

QString CFloatSliderParameter::strPanelXML()
{
    // Passes strId rather than strVariableName(), because the helper adds the prefix itself.
    return strSliderXML(strId);
}

// Only the variable changes: a panel that borrows this slider still gets the name, text, range and
// default of this parameter.
QString CFloatSliderParameter::strSliderXML(const QString& strVariablePart) const
{
    return strSliderElementXML(*this, strGeneralNumber(fDefault), strGeneralNumber(fMax),
                               strGeneralNumber(fMin), strUnit, QString::number(nPrecision), strVariablePart);
}

int CFloatSliderParameter::nPanelHeight()
{
    return 64;
}

// Formatted as in the panel, so both give the same text for one value.
QString CFloatSliderParameter::strDefault()
{
    return strGeneralNumber(fDefault);
}

// A default makes the parameter optional even when the caller passes false: "abc" with false gives
// true, while an empty default with false gives false.
CStringEditBoxParameter::CStringEditBoxParameter(const QString& strName, const QString& strText,
                                                 const QString& strDefaultText, const QString& strPostfix,
                                                 bool bOptional)
    : CShaperParameter(strName, strText, QStringLiteral("string")), strDefaultText(strDefaultText),
      strPostfix(strPostfix), bOptional(bOptional || !strDefaultText.isEmpty())
{
}

CStringEditBoxParameter::~CStringEditBoxParameter() = default;

QString CStringEditBoxParameter::strPanelXML()
{
    // Built apart from the number helper because a text box must carry neither the numeric nor the
    // precision attribute.
    return QLatin1String("<EditBox\tname='") + strXmlAttributeText(strName) + QLatin1String("'\tlabel='") +
           strXmlAttributeText(strText) + QLatin1String("'\ttext='") + strXmlAttributeText(strDefaultText) +
           QLatin1String("'\tpostfix='") + strXmlAttributeText(strPostfix) + QLatin1String("'\tvariable='") +
           strXmlAttributeText(strVariableName()) + QLatin1String("'\tstyle='LabelEditBox' width='64'/>");
}

int CStringEditBoxParameter::nPanelHeight()
{
    return 56;
}

QString CStringEditBoxParameter::strDefault()
{
    return strDefaultText;
}

bool CStringEditBoxParameter::bIsOptional()
{
    return bOptional;
}

} // namespace Kv
