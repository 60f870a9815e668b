/*
 * Keeps a three-component value in three project variables while showing it to callers as one
 * text. Reading joins the variables' texts; writing parses the whole text first and then sets all
 * three numbers, so a failed parse changes none of them. The panel binds one box to each variable.
 * The float and integer classes share the helpers for this and differ in parser, number format and
 * decimals.
 */
#include "Framework/VectorParameters.h"

#include "Framework/ParameterText.h"

#include "Math/IntVectorText.h"
#include "Math/VectorFromString.h"

#include <array>

namespace Kv
{

namespace
{

// The index order holds for the labels, defaults and values below too: 0 is x, 1 is y, 2 is z.
const char* const aszAxisSuffixes[3] = {".x", ".y", ".z"};

QString strAxisVariable(const CShaperParameter& oParameter, int nAxis)
{
    // For the id "vecSize", axis 1 gives "Project.vecSize.y". nAxis must be 0 to 2, as it indexes
    // the table directly.
    return oParameter.strVariableName() + QLatin1String(aszAxisSuffixes[nAxis]);
}

// "vector(x,y,z)" from the texts of the three axis variables; absent ones read empty.
QString strVectorValue(const CShaperParameter& oParameter)
{
    // Nothing is parsed here, so an empty text leaves a gap: 1, absent and 3 give "vector(1,,3)".
    return QLatin1String("vector(") + CShaperParameter::strGlobalText(strAxisVariable(oParameter, 0)) +
           QLatin1Char(',') + CShaperParameter::strGlobalText(strAxisVariable(oParameter, 1)) +
           QLatin1Char(',') + CShaperParameter::strGlobalText(strAxisVariable(oParameter, 2)) +
           QLatin1Char(')');
}

// A double holds every float and every 32-bit integer exactly, so one helper serves both classes.
void SetVectorValue(const CShaperParameter& oParameter, const std::array<double, 3>& adValue)
{
    for (int n = 0; n < 3; ++n)
        CShaperParameter::SetGlobalNumber(strAxisVariable(oParameter, n), adValue[n]);
}

// A panel of one edit box per axis, labelled X, Y and Z, each bound to its axis variable.
QString strVectorPanelXML(const CShaperParameter& oParameter, const std::array<QString, 3>& astrDefaults,
                          const QString& strPrecision, const QString& strUnit)
{
    static const char* const aszLabels[3] = {"X", "Y", "Z"};
    QString strXML =
        QLatin1String("<Panel height='72' style='TopLeft' width='100%'>"
                      "\t<TextBox style='TopLeft,RightPanelText' text='") +
        strXmlAttributeText(oParameter.strText) +
        QLatin1String("'/>\t<Grid cellSpacing='16' rows='1' style='TopLeft' top='24' width='100%'>");
    // The defaults and the precision go in unescaped, so callers must pass number text.
    for (int n = 0; n < 3; ++n)
        strXML += QLatin1String("<EditBox\tlabel='") + QLatin1String(aszLabels[n]) +
                  QLatin1String("'\ttext='") + astrDefaults[n] +
                  QLatin1String("'\tnumeric='true'\tprecision='") + strPrecision +
                  QLatin1String("'\tpostfix='") + strXmlAttributeText(strUnit) +
                  QLatin1String("'\tvariable='") + strXmlAttributeText(strAxisVariable(oParameter, n)) +
                  QLatin1String("'\tstyle='LabelEditBox' width='64'/>");
    return strXML + QLatin1String("\t</Grid></Panel>");
}

} // namespace

CFloatVector3Parameter::CFloatVector3Parameter(const QString& strName, const QString& strText,
                                               const QString& strUnit, const TY3Vector<float>& vecDefault)
    : CShaperParameter(strName, strText, QStringLiteral("vector")), vecDefault(vecDefault), strUnit(strUnit)
{
}

CFloatVector3Parameter::~CFloatVector3Parameter() = default;

QString CFloatVector3Parameter::strPanelXML()
{
    // The 3 sets the decimals of the boxes; it does not round the default texts passed with it.
    return strVectorPanelXML(
        *this,
        {strGeneralNumber(vecDefault.x), strGeneralNumber(vecDefault.y), strGeneralNumber(vecDefault.z)},
        QStringLiteral("3"), strUnit);
}

int CFloatVector3Parameter::nPanelHeight()
{
    return 84;
}

QString CFloatVector3Parameter::strValue()
{
    return strVectorValue(*this);
}

void CFloatVector3Parameter::SetValue(const QString& strValue)
{
    // Read only after the parse succeeds, so its content before that does not matter.
    TY3Vector<float> vec;
    if (bYVectorFromString(strValue, &vec))
        SetVectorValue(*this, {vec.x, vec.y, vec.z});
}

QString CFloatVector3Parameter::strDisplayVariable()
{
    // Empty because no single variable holds the whole value.
    return {};
}

QString CFloatVector3Parameter::strDefault()
{
    // %f writes six decimals: 0.5 becomes 0.500000 and 0.0000001 becomes 0.000000. The panel
    // formats the same default with strGeneralNumber() instead.
    return QString::asprintf("vector(%f,%f,%f)", double(vecDefault.x), double(vecDefault.y),
                             double(vecDefault.z));
}

CIntVector3Parameter::CIntVector3Parameter(const QString& strName, const QString& strText,
                                           const QString& strUnit, const TY3IntVector<int>& vecDefault)
    : CShaperParameter(strName, strText, QStringLiteral("vector")), vecDefault(vecDefault), strUnit(strUnit)
{
}

CIntVector3Parameter::~CIntVector3Parameter() = default;

QString CIntVector3Parameter::strPanelXML()
{
    // Whole numbers, so the boxes get precision 0.
    return strVectorPanelXML(
        *this, {QString::number(vecDefault.x), QString::number(vecDefault.y), QString::number(vecDefault.z)},
        QStringLiteral("0"), strUnit);
}

int CIntVector3Parameter::nPanelHeight()
{
    return 84;
}

QString CIntVector3Parameter::strValue()
{
    return strVectorValue(*this);
}

void CIntVector3Parameter::SetValue(const QString& strValue)
{
    int aiValue[3] = {};
    // A lone "5" sets x, y and z to 5. The zeros above are never stored when the text does not
    // read.
    if (bParseIntVectorText(strValue, aiValue))
        SetVectorValue(*this, {double(aiValue[0]), double(aiValue[1]), double(aiValue[2])});
}

QString CIntVector3Parameter::strDisplayVariable()
{
    return {};
}

QString CIntVector3Parameter::strDefault()
{
    return QString::asprintf("vector(%d,%d,%d)", vecDefault.x, vecDefault.y, vecDefault.z);
}

} // namespace Kv
