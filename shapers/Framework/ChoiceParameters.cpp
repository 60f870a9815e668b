/*
 * Turns option lists into panel markup, display text and C# declarations. Values and display items
 * are parallel lists matched by index, and strDisplayItem does that lookup for both the combo box
 * and the boolean operation. The markup is built in strComboBoxXML, which the boolean operation
 * reuses through a temporary combo box bound to its own variable. The boolean operation's texts
 * come from one table whose order is checked at compile time, and its SetValue turns a C# name
 * into the stored value before the base class receives it.
 */
#include "Framework/ChoiceParameters.h"

#include "Framework/ParameterText.h"

#include "DensityField/BooleanOp.h"
#include "Math/Easing.h"

namespace Kv
{

// The lists must agree in order, as astrItems[i] is what is shown for astrValues[i]. In the
// initialiser list the names mean the arguments, not the members they hide, so strDefaultValue can
// read the item list although the member astrItems is initialised after it.
CComboBoxParameter::CComboBoxParameter(const QString& strName, const QString& strText,
                                       const QStringList& astrItems, const QStringList& astrValues,
                                       const QString& strDefault, const QString& strBrowseLabel,
                                       const QString& strBrowseArgument, const QString& strEnumType)
    : CShaperParameter(strName, strText, QStringLiteral("string")),
      // The first display item, not its value, as the combo box starts with that text. An
      // empty list leaves the default empty.
      strDefaultValue(strDefault.isEmpty() && !astrItems.isEmpty() ? astrItems.first() : strDefault),
      astrItems(astrItems), astrValues(astrValues), strBrowseLabel(strBrowseLabel),
      strBrowseArgument(strBrowseArgument), strEnumType(strEnumType)
{
}

CComboBoxParameter::~CComboBoxParameter() = default;

QString CComboBoxParameter::strPanelXML()
{
    return strComboBoxXML(strId);
}

// The lists are joined by commas, so {"Vertex", "Edge"} becomes items='Vertex,Edge'. An item or
// value must therefore hold no comma itself, as it could not be told apart from two entries.
QString CComboBoxParameter::strComboBoxXML(const QString& strVariablePart) const
{
    const bool bBrowse = !strBrowseLabel.isEmpty();
    const QString strNameText = strXmlAttributeText(strName);
    QString strXML =
        QLatin1String("<Grid columns='1'><TextBox style='RightPanelText' left='8' height='24' text='") +
        strXmlAttributeText(strText) + QLatin1String("'/>");
    // The panel opened here is closed after the browse button below, so both blocks must keep the
    // same condition or the markup loses its balance.
    if (bBrowse)
        strXML += QLatin1String("<Panel style='TopLeft,FullSize'>");
    strXML += QLatin1String("<ComboBox name='") + strNameText +
              QLatin1String("' style='SmallComboButton' width='100%'\t\titems='") +
              strXmlAttributeText(astrItems.join(QLatin1Char(','))) + QLatin1String("' values='") +
              strXmlAttributeText(astrValues.join(QLatin1Char(','))) +
              QLatin1String("'\t\tvariable='Project.") + strXmlAttributeText(strVariablePart) +
              QLatin1String("' text='") + strXmlAttributeText(strDefaultValue) + QLatin1String("'/>");
    if (bBrowse)
    {
        // The click is a script call the app's C# side answers; its arguments are script
        // syntax, escaped only so that the markup stays whole.
        const QString strLabelText = strXmlAttributeText(strBrowseLabel);
        // A parameter named "font" gets a button named "fontButton", whose script call passes the
        // name, the label and the browse argument in that order. No quotes are added around them.
        strXML += QLatin1String("<Button top='32' name='") + strNameText +
                  QLatin1String("Button'\t\tonClick='CSharp.ComboBoxBrowse(") + strNameText +
                  QLatin1String(", ") + strLabelText + QLatin1String(", ") +
                  strXmlAttributeText(strBrowseArgument) +
                  QLatin1String(");'\t\tstyle='SmallPrimaryButton' text='Browse ") + strLabelText +
                  QLatin1String("' width='100%'/></Panel>");
    }
    return strXML + QLatin1String("</Grid>");
}

int CComboBoxParameter::nPanelHeight()
{
    return 64;
}

// The combo box is bound to the value's own variable, so there is no second variable that holds a
// display text.
QString CComboBoxParameter::strDisplayVariable()
{
    return {};
}

QString CComboBoxParameter::strDisplayValue()
{
    return strDisplayItem(strValue(), astrValues, astrItems);
}

// When built with an empty default this is a display item rather than a value: CAlignmentParameter
// then answers "Auto", while the matching value is "auto".
QString CComboBoxParameter::strDefault()
{
    return strDefaultValue;
}

QString CComboBoxParameter::strAttribute()
{
    // The nine shared choices pass no enumeration type and so declare no attribute.
    if (strEnumType.isEmpty())
        return {};
    return QLatin1String("[Attributes.Parameter(typeof(Attributes.StringEnumParameter<") + strEnumType +
           QLatin1String(">))]");
}

QString CComboBoxParameter::strDisplayItem(const QString& strValue, const QStringList& astrValues,
                                           const QStringList& astrItems)
{
    // The comparison is case-sensitive and the first match wins: in the alignment lists
    // "planeOrMinZ" is found at 3 and shows "Plane Or Min Z", while "PlaneOrMinZ" is not found and
    // shows unchanged.
    const int n = astrValues.indexOf(strValue);
    // The size test covers an item list shorter than the value list; the value itself is then
    // shown.
    return n >= 0 && n < astrItems.size() ? astrItems.at(n) : strValue;
}

namespace
{

// The texts must be plain ASCII: fromLatin1 makes one character of each byte, which would split a
// multi-byte UTF-8 character.
QStringList astrList(std::initializer_list<const char*> aszTexts)
{
    QStringList astr;
    for (const char* sz : aszTexts)
        astr.append(QString::fromLatin1(sz));
    return astr;
}

} // namespace

// A shared choice: its fixed lists, no browse button, no enumeration type.
#define KV_DEFINE_CHOICE_PARAMETER(Class, astrValues, astrItems)                                             \
    Class::Class(const QString& strName, const QString& strText, const QString& strDefault)                  \
        : CComboBoxParameter(strName, strText, astrItems, astrValues, strDefault, QString(), QString(),      \
                             QString())                                                                      \
    {                                                                                                        \
    }                                                                                                        \
    Class::~Class() = default;

// The first list holds the stored values and the second the display items, the reverse of the base
// constructor's order; the macro swaps them. A new option goes into both lists at the same
// position. The braces stay inside the parentheses of astrList, as the preprocessor would
// otherwise split the macro arguments at their commas.
KV_DEFINE_CHOICE_PARAMETER(CAlignmentParameter,
                           astrList({"auto", "stability", "overhangs", "planeOrMinZ", "maxZ", "minZ",
                                     "concaveUp", "concaveUpMaxZ", "dental2D"}),
                           astrList({"Auto", "Stability", "Overhangs", "Plane Or Min Z", "Max Z", "Min Z",
                                     "Concave Up", "Concave Up MaxZ", "Dental 2D"}))
KV_DEFINE_CHOICE_PARAMETER(CAxisParameter, astrList({"X", "Y", "Z"}), astrList({"X", "Y", "Z"}))
KV_DEFINE_CHOICE_PARAMETER(CSignedAxisParameter, astrList({"X+", "Y+", "Z+", "X-", "Y-", "Z-"}),
                           astrList({"X+", "Y+", "Z+", "X-", "Y-", "Z-"}))
KV_DEFINE_CHOICE_PARAMETER(CChannelParameter, astrList({"red", "green", "blue", "alpha", "luma", "auto"}),
                           astrList({"red", "green", "blue", "alpha", "luma", "auto"}))
KV_DEFINE_CHOICE_PARAMETER(CCavityPolicyParameter, astrList({"fill", "normals", "heuristic"}),
                           astrList({"Fill", "By Normals", "Heuristic"}))
KV_DEFINE_CHOICE_PARAMETER(CNonManifoldMeshPolicyParameter, astrList({"reject", "keep", "fuzzy"}),
                           astrList({"Reject", "Keep", "Fuzzy"}))
KV_DEFINE_CHOICE_PARAMETER(COpenMeshPolicyParameter,
                           astrList({"reject", "closefuzzy", "fuzzy", "keep", "close"}),
                           astrList({"Reject", "Close Fuzzy", "Fuzzy", "Keep", "Close"}))
KV_DEFINE_CHOICE_PARAMETER(CWeldingModeParameter, astrList({"vertex", "edge"}), astrList({"Vertex", "Edge"}))
KV_DEFINE_CHOICE_PARAMETER(CEasingFunctionParameter, astrYEasingNames, astrYEasingNames)

#undef KV_DEFINE_CHOICE_PARAMETER

CEnumParameter::CEnumParameter(const QString& strName, const QString& strText, int nDefault)
    : CShaperParameter(strName, strText, QStringLiteral("int")), nDefault(nDefault)
{
}

CEnumParameter::~CEnumParameter() = default;

QString CEnumParameter::strDefault()
{
    return QString::number(nDefault);
}

namespace
{

// The three texts of one operation code.
struct SBooleanOpTexts
{
    // Read only by the order check below; the texts are found by position.
    EBooleanOp eOp;
    // The text that is stored and that the combo box lists under values.
    const char* szValue;
    const char* szLabel;
    // The text SetValue recognises and strCSharpDefault answers with.
    const char* szCSharpName;
};

// A row's index must equal its operation code: BOOLEAN_DIFFERENCE_SMOOTH stands in the fifth row,
// so its code is 4. A new operation needs its row at the matching index.
constexpr SBooleanOpTexts aBooleanOpTexts[] = {
    {BOOLEAN_UNION, "union", "Union", "Kv.BooleanOp.BOOLEAN_UNION"},
    {BOOLEAN_DIFFERENCE, "difference", "Difference", "Kv.BooleanOp.BOOLEAN_DIFFERENCE"},
    {BOOLEAN_INTERSECTION, "intersection", "Intersection", "Kv.BooleanOp.BOOLEAN_INTERSECTION"},
    {BOOLEAN_EXCLUSION, "exclusion", "Exclusion", "Kv.BooleanOp.BOOLEAN_EXCLUSION"},
    {BOOLEAN_DIFFERENCE_SMOOTH, "differenceSmooth", "Difference Smooth",
     "Kv.BooleanOp.BOOLEAN_DIFFERENCE_SMOOTH"},
};

// Entry i of each list describes operation code i.
constexpr bool bBooleanOpTextsInCodeOrder()
{
    int n = 0;
    // n is the index of the current row and goes up after each comparison, so a swapped row or a
    // gap in the codes ends the check with false.
    for (const SBooleanOpTexts& o : aBooleanOpTexts)
        if (o.eOp != n++)
            return false;
    return true;
}
// Stops the build when the enumeration is renumbered without the table.
static_assert(bBooleanOpTextsInCodeOrder());

// The member pointer picks the column: &SBooleanOpTexts::szLabel gives "Union", "Difference" and
// so on, in row order. Lists made this way share their indices, which the lookups between them
// rely on.
QStringList astrBooleanOpTexts(const char* SBooleanOpTexts::*pszText)
{
    QStringList astr;
    for (const SBooleanOpTexts& o : aBooleanOpTexts)
        astr.append(QString::fromLatin1(o.*pszText));
    return astr;
}

} // namespace

// The integer still reaches nDefault in the base class, but strDefault is overridden here and does
// not read it.
CBooleanEnumParameter::CBooleanEnumParameter(const QString& strName, const QString& strText, int nIgnored)
    : CEnumParameter(strName, strText, nIgnored), astrLabels(astrBooleanOpTexts(&SBooleanOpTexts::szLabel)),
      astrValues(astrBooleanOpTexts(&SBooleanOpTexts::szValue)),
      astrCSharpNames(astrBooleanOpTexts(&SBooleanOpTexts::szCSharpName))
{
    // The base constructor has already set the type to "int", so it is replaced in the body.
    strType = QStringLiteral("Kv.BooleanOp");
}

CBooleanEnumParameter::~CBooleanEnumParameter() = default;

QString CBooleanEnumParameter::strPanelXML()
{
    // The combo box starts with a display text, so the default value "union" is first turned into
    // its label "Union".
    const CComboBoxParameter oComboBox(
        strName, strText, astrLabels, astrValues,
        CComboBoxParameter::strDisplayItem(strDefault(), astrValues, astrLabels), QString(), QString(),
        QString());
    // Passing this parameter's id binds the choice to its own variable, not to one of the
    // temporary combo box.
    return oComboBox.strComboBoxXML(strId);
}

int CBooleanEnumParameter::nPanelHeight()
{
    return 64;
}

void CBooleanEnumParameter::SetValue(const QString& strValue)
{
    // " Kv.BooleanOp.BOOLEAN_DIFFERENCE" is trimmed, found at 1 and stored as "difference".
    // Trimming serves the comparison only: a text that is not found keeps its spaces.
    const int n = astrCSharpNames.indexOf(strValue.trimmed());
    CShaperParameter::SetValue(n >= 0 && n < astrValues.size() ? astrValues.at(n) : strValue);
}

QString CBooleanEnumParameter::strDisplayVariable()
{
    return {};
}

QString CBooleanEnumParameter::strDisplayValue()
{
    return CComboBoxParameter::strDisplayItem(strValue(), astrValues, astrLabels);
}

QString CBooleanEnumParameter::strDefault()
{
    return QStringLiteral("union");
}

QString CBooleanEnumParameter::strCSharpDefault()
{
    // Looked up from strDefault, so the two defaults stay in step: "union" is found at 0 and gives
    // "Kv.BooleanOp.BOOLEAN_UNION".
    const int n = astrValues.indexOf(strDefault());
    return astrCSharpNames.value(n >= 0 ? n : 0);
}

} // namespace Kv
