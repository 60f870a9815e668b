/*
 * Writes C# wrapper source for the registered shapers. strMakeShaperAPI walks the sorted registry
 * once per placeholder found in the template and asks strMakeShaperAPIClass for the text of each
 * shaper of that kind. That function finds the factory, creates a shaper just to read its
 * description, and hands both to a CClassWriter. The writer takes the narrowed parameter and
 * return lists, runs through the combinations of accepted types and writes one Run overload for
 * each. A type without a C# form leaves that shaper's class text empty after a warning, and the
 * walk goes on with the next shaper.
 */
#include "Framework/Shaper.h"

#include "Framework/FileParameter.h"
#include "Framework/ParameterText.h"
#include "Framework/ShaperParameter.h"
#include "Framework/SignatureText.h"

#include "Math/VectorFromString.h"
#include "Runtime/RunReport.h"

#include <QStringList>

namespace Kv
{

namespace
{

// How a return slot of one type appears in C#: the type of the out argument, the stem of its
// variable name and the instance method that fetches it. A "geometry" return in slot 0 becomes
// "out Geometry geoReturn0", fetched with oInst.oGetGeometryReturn(0).
struct SReturnForm
{
    const char* szType;
    const char* szCSharpType;
    const char* szPrefix;
    const char* szGetter;
};

// Looks the type up in any letter case. The result points into a static table, so it stays valid
// and is not to be freed; null means that the type cannot be returned to C#.
const SReturnForm* poReturnForm(const QString& strType)
{
    static const SReturnForm s_aForms[] = {
        {"operand", "Operand", "opReturn", "oGetOperandReturn"},
        {"density", "DensityField", "denReturn", "oGetDensityReturn"},
        {"geometry", "Geometry", "geoReturn", "oGetGeometryReturn"},
        {"lattice", "Lattice", "latReturn", "oGetLatticeReturn"},
        {"assembly", "Assembly", "asmReturn", "oGetAssemblyReturn"},
        {"map", "UVMap", "mapReturn", "oGetMapReturn"},
        {"pointcloud", "OrientedPointCloud", "cldReturn", "oGetOrientedPointCloudReturn"},
    };
    for (const SReturnForm& o : s_aForms)
        if (strType.compare(QLatin1String(o.szType), Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

// The C# type of a parameter of that type text; empty when C# cannot take it.
QString strCSharpParameterType(const QString& strType)
{
    // These words are C# keywords already, so the text is passed through as it came.
    if (bIsOneOfWords(strType, {"int", "bool", "string"}))
        return strType;
    static const char* const s_aszPairs[][2] = {
        {"float", "double"},
        {"vector", "Vector3"},
        {"density", "DensityField"},
        {"geometry", "Geometry"},
        {"assembly", "Assembly"},
        {"lattice", "Lattice"},
        {"map", "UVMap"},
        {"pointcloud", "OrientedPointCloud"},
        {"operand", "Operand"},
        {"Kv.BooleanOp", "Kv.BooleanOp"},
    };
    // The left column is compared in any letter case, while the right column gives the exact C#
    // spelling. A script "float" is declared as a C# double.
    for (const auto& asz : s_aszPairs)
        if (strType.compare(QLatin1String(asz[0]), Qt::CaseInsensitive) == 0)
            return QLatin1String(asz[1]);
    // bWriteOverload takes the empty text as the sign to give up the class with a warning.
    return {};
}

// The text as a C# regular string literal's content: quotes, backslashes and characters
// that would end the line escaped.
QString strCSharpStringContent(const QString& strText)
{
    QString strResult;
    strResult.reserve(strText.size());
    for (const QChar c : strText)
    {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            strResult += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            strResult += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            strResult += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            strResult += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x85 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            strResult += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            strResult += c;
    }
    return strResult;
}

// The description as one line of a block comment: line feeds become <br/>, and a "*/" that
// would end the comment early is broken up.
QString strSummaryText(const QString& strDescription)
{
    QString str = strDescription;
    str.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    str.replace(QLatin1String("*/"), QLatin1String("*&#47;"));
    return str;
}

// The types a parameter or return slot accepts: its allowed types, else its own type.
QStringList astrAcceptedTypes(const CShaperParameter& oParameter)
{
    // Thanks to this fallback the result has at least one entry, so a parameter without allowed
    // types does not wipe out the combinations.
    if (oParameter.astrAllowedTypes.empty())
        return {oParameter.strType};
    QStringList astr;
    for (const QString& str : oParameter.astrAllowedTypes)
        astr.append(str);
    return astr;
}

// Every way of choosing one entry of each list, the last list varying fastest; no lists give
// one empty choice, an empty list none.
std::vector<QStringList> aCombinations(const std::vector<QStringList>& aastrChoices)
{
    // The single empty choice is the seed that the first list extends; starting with no choice at
    // all would leave nothing to extend. For the lists {a, b} and {x, y} the result grows from []
    // to [a], [b] and then to [a,x], [a,y], [b,x], [b,y].
    std::vector<QStringList> aResult{QStringList()};
    for (const QStringList& astrChoices : aastrChoices)
    {
        std::vector<QStringList> aNext;
        for (const QStringList& astrPrefix : aResult)
            for (const QString& str : astrChoices)
                aNext.push_back(astrPrefix + QStringList(str));
        aResult = std::move(aNext);
    }
    return aResult;
}

// Builds the wrapper class of one shaper. List positions carry meaning throughout: entry k of a
// parameter combination belongs to m_apoParameters[k], entry i of a return combination to
// m_apoReturns[i], and the same numbers are written into the generated calls. The lists must
// therefore keep their order after construction.
class CClassWriter
{
public:
    CClassWriter(const IShaper::CFactory& oFactory, IShaper& oShaper)
        : m_oFactory(oFactory), m_oShaper(oShaper)
    {
        // The getters make new objects on every call, so the lists are fetched once and kept.
        // Restrictions are written into these very objects and would be absent from a list fetched
        // later.
        m_apoParameters = oShaper.aGetParameters();
        m_apoReturns = oShaper.aGetReturns();
        oShaper.ApplyTypeRestrictions(m_apoParameters, m_apoReturns);
    }

    // The class text; empty after a note in "Warning" when a type has no C# form.
    QString strClass()
    {
        std::vector<QStringList> aastrParameterChoices;
        for (const std::shared_ptr<CShaperParameter>& po : m_apoParameters)
            aastrParameterChoices.push_back(astrAcceptedTypes(*po));
        QStringList astrOverloads;
        // Parameters form the outer loop because the types of bound return slots depend on the
        // parameter types chosen. Two parameters accepting 2 and 3 types, with one unbound return
        // of a single type, give 6 overloads.
        for (const QStringList& astrParameterTypes : aCombinations(aastrParameterChoices))
            for (const QStringList& astrReturnTypes : aReturnCombinations(astrParameterTypes))
            {
                QString strOverload;
                // One overload that cannot be written discards those already collected, so a class
                // is produced whole or not at all.
                if (!bWriteOverload(astrParameterTypes, astrReturnTypes, strOverload))
                    return {};
                astrOverloads.append(strOverload);
            }
        // Every overload ends with a line feed of its own, so joining with another one puts a
        // blank line between the Run methods.
        return QLatin1String("\tpublic static partial class ") + m_oFactory.strName() +
               QLatin1String("\n\t{\n") + astrOverloads.join(QLatin1Char('\n')) + QLatin1String("\t}\n\n");
    }

private:
    // A return slot bound to a parameter takes the type this combination chose for the first
    // parameter of that name, if the slot accepts it; otherwise the combination has no
    // return combination.
    std::vector<QStringList> aReturnCombinations(const QStringList& astrParameterTypes) const
    {
        std::vector<QStringList> aastrChoices;
        for (const std::shared_ptr<CShaperParameter>& poReturn : m_apoReturns)
        {
            QStringList astrAccepted = astrAcceptedTypes(*poReturn);
            // Only bound slots are tied to the parameter choice. If a parameter accepts geometry
            // and density but the slot bound to it accepts geometry alone, the density choice gets
            // no overload.
            if (poReturn->poTypeSource)
            {
                QString strChosen;
                // The source is matched by name rather than by object, and the index found also
                // selects the chosen type.
                for (std::size_t n = 0; n < m_apoParameters.size(); ++n)
                    if (m_apoParameters[n]->strName == poReturn->poTypeSource->strName)
                    {
                        strChosen = astrParameterTypes.at(int(n));
                        break;
                    }
                // strChosen stays empty when no parameter has the source's name; the combination
                // is then dropped as well.
                if (strChosen.isEmpty() || !astrAccepted.contains(strChosen, Qt::CaseInsensitive))
                    return {};
                // From here on the slot has a single type, spelled as the parameter's choice
                // spells it.
                astrAccepted = QStringList(strChosen);
            }
            aastrChoices.push_back(astrAccepted);
        }
        // A shaper without return slots gets one empty combination here, so its parameter
        // combinations still produce overloads.
        return aCombinations(aastrChoices);
    }

    // The out declarations of the results, the lines that clear them on a failure and the
    // lines that fetch them; false (after the message) for a return type without a C# form.
    bool bWriteReturns(const QStringList& astrReturnTypes, QStringList& astrReturnDeclarations,
                       QString& strFailureLines, QString& strResultLines)
    {
        for (int i = 0; i < astrReturnTypes.size(); ++i)
        {
            const SReturnForm* poForm = poReturnForm(astrReturnTypes[i]);
            if (!poForm)
                return bFail(QLatin1String("' due to unsupported return type '") + astrReturnTypes[i]);
            // The slot number keeps variables of equal type apart: two geometry returns become
            // geoReturn0 and geoReturn1.
            const QString strVariable = QLatin1String(poForm->szPrefix) + QString::number(i);
            astrReturnDeclarations.append(QLatin1String("out ") + QLatin1String(poForm->szCSharpType) +
                                          QLatin1Char(' ') + strVariable);
            // C# demands that every out argument is assigned before a method returns, so the early
            // return on failure needs these lines.
            strFailureLines += QLatin1String("\t\t\t\t") + strVariable + QLatin1String(" = null;\n");
            strResultLines += QLatin1String("\t\t\t") + strVariable + QLatin1String(" = oInst.") +
                              QLatin1String(poForm->szGetter) + QLatin1Char('(') + QString::number(i) +
                              QLatin1String(");\n");
        }
        return true;
    }

    // An optional parameter's declaration with its default and the line that sets it, added to
    // the defaulted overload.
    static void AddDefaulted(CShaperParameter& oParameter, const QString& strType,
                             const QString& strDeclaration, const QString& strSetLine,
                             const QString& strIndex, QString& strDefaulted, QString& strDefaultedLines)
    {
        const QString& strName = oParameter.strName;
        const QString strDefault = oParameter.strCSharpDefault();
        if (strType == QLatin1String("string"))
        {
            strDefaulted += strDeclaration + QLatin1String(" = \"") + strCSharpStringContent(strDefault) +
                            QLatin1Char('"');
            strDefaultedLines += strSetLine;
        }
        else if (strType == QLatin1String("Vector3"))
        {
            // C# accepts only compile-time constants as parameter defaults, and a constructed
            // Vector3 is not one. The argument is therefore declared nullable with null as its
            // default, and the generated body puts the real default in its place: (0, 0, 1)
            // appears in the set line, not in the declaration.
            TY3Vector<float> vec(0.0f, 0.0f, 0.0f);
            // An unreadable default counts as the zero vector. Assigning it again makes the
            // outcome independent of what the failed call left in vec.
            if (!bYVectorFromString(oParameter.strDefault(), &vec))
                vec = TY3Vector<float>(0.0f, 0.0f, 0.0f);
            strDefaulted += QLatin1String("Vector3? ") + strName + QLatin1String(" = null");
            strDefaultedLines += QLatin1String("\t\t\toInst.bSetParameterValue(") + strIndex +
                                 QLatin1String(", ") + strName + QLatin1String(" != null ? (Vector3)") +
                                 strName + QLatin1String(" : new Vector3(") + strGeneralNumber(vec.x) +
                                 QLatin1String("f,") + strGeneralNumber(vec.y) + QLatin1String("f,") +
                                 strGeneralNumber(vec.z) + QLatin1String("f));\n");
        }
        else if (oParameter.bIsOperand())
        {
            // An omitted operand skips the set call altogether, so no null is handed to the
            // instance.
            strDefaulted += strType + QLatin1Char(' ') + strName + QLatin1String(" = null");
            strDefaultedLines += QLatin1String("\t\t\tif (") + strName + QLatin1String(" != null)\n") +
                                 QLatin1String("\t\t\t\toInst.bSetParameterValue(") + strIndex +
                                 QLatin1String(", ") + strName + QLatin1String(");\n");
        }
        else if (strType == QLatin1String("Kv.BooleanOp"))
        {
            strDefaulted += strDeclaration + QLatin1String(" = ") + strDefault;
            // C# has no implicit conversion from an enum to int, hence the cast in the generated
            // call.
            strDefaultedLines += QLatin1String("\t\t\toInst.bSetParameterValue(") + strIndex +
                                 QLatin1String(", (int) ") + strName + QLatin1String(");\n");
        }
        else
        {
            strDefaulted += strDeclaration + QLatin1String(" = ") + strDefault;
            strDefaultedLines += strSetLine;
        }
    }

    // The Run method: the parameters set, the shaper run, its error thrown where the app asks
    // for exceptions, and the results handed out (or cleared).
    QString strRunMethod(const QString& strDeclarations, const QString& strSetLines,
                         const QString& strFailureLines, const QString& strResultLines) const
    {
        // The order inside the generated body matters. The thread's error is cleared after the
        // parameters are set and right before the run, so the text read afterwards stems from the
        // run. With exceptions enabled, an error text throws even if the run reported a result.
        // Otherwise a failed run clears the out arguments and returns, and only a successful one
        // reaches the lines that fetch results.
        return strHeader() + QLatin1String("\t\tpublic static void Run(") + strDeclarations +
               QLatin1String(")\n\t\t{\n") +
               QLatin1String("\t\t\tShaperInstance oInst = ShaperInterface.oGetShaperInstance(\"") +
               m_oFactory.strName() + QLatin1String("\");\n") + strSetLines +
               QLatin1String("\t\t\tAPI.ClearThreadError();\n"
                             "\t\t\tbool bHaveResult = oInst.bProduceResult();\n"
                             "\t\t\tif (API.bExceptionsEnabled())\n"
                             "\t\t\t{\n"
                             "\t\t\t\tstring strError = API.strLastError();\n"
                             "\t\t\t\tif (!String.IsNullOrEmpty(strError))\n"
                             "\t\t\t\t{\n"
                             "\t\t\t\t\tthrow new APIException(strError);\n"
                             "\t\t\t\t}\n"
                             "\t\t\t}\n"
                             "\t\t\tif (!bHaveResult)\n"
                             "\t\t\t{\n") +
               strFailureLines + QLatin1String("\t\t\t\treturn;\n\t\t\t}\n") + strResultLines +
               QLatin1String("\t\t}\n");
    }

    // Writes one Run method for a fixed choice of parameter and return types into strOut. False
    // means that a type had no C# form and the warning is already out; strOut is then untouched.
    bool bWriteOverload(const QStringList& astrParameterTypes, const QStringList& astrReturnTypes,
                        QString& strOut)
    {
        QStringList astrReturnDeclarations;
        QString strFailureLines;
        QString strResultLines;
        if (!bWriteReturns(astrReturnTypes, astrReturnDeclarations, strFailureLines, strResultLines))
            return false;

        // Defaults survive only on the run of optional parameters at the end, so a plain
        // version is kept beside the defaulted one, which falls back to it at every required
        // parameter.
        QString strPlain = astrReturnDeclarations.join(QLatin1String(", "));
        QString strPlainLines;
        QString strDefaulted = strPlain;
        QString strDefaultedLines;
        // value(0) yields an empty text for a shaper without returns, where at(0) would be out of
        // range.
        const QString strFirstReturn = astrReturnTypes.value(0);
        for (std::size_t k = 0; k < m_apoParameters.size(); ++k)
        {
            CShaperParameter& oParameter = *m_apoParameters[k];
            const QString strType = strCSharpParameterType(astrParameterTypes.at(int(k)));
            if (strType.isEmpty())
                return bFail(QLatin1String("' due to unsupported parameter type '") + oParameter.strType);
            // Both texts start out equal and gain something with every parameter, so they are
            // empty together, namely before the first parameter of a shaper without returns. One
            // test therefore decides the comma for both.
            if (!strDefaulted.isEmpty())
            {
                strPlain += QLatin1String(", ");
                strDefaulted += QLatin1String(", ");
            }
            const QString& strName = oParameter.strName;
            // Counts parameters alone: the out arguments stand before them in the declaration but
            // do not shift the index.
            const QString strIndex = QString::number(k);
            const QString strDeclaration =
                strAttributePrefix(oParameter, strFirstReturn) + strType + QLatin1Char(' ') + strName;
            const QString strSetLine = QLatin1String("\t\t\toInst.bSetParameterValue(") + strIndex +
                                       QLatin1String(", ") + strName + QLatin1String(");\n");
            strPlain += strDeclaration;
            strPlainLines += strSetLine;
            if (!oParameter.bIsOptional())
            {
                // C# does not allow a required parameter after an optional one, so defaults
                // collected so far are given up. With a optional, b required and c optional, the
                // text holds a with its default, is replaced at b by plain a and b, and ends with
                // a default on c only. The set lines are replaced too, since they must match the
                // declared types, such as Vector3 instead of a nullable one.
                strDefaulted = strPlain;
                strDefaultedLines = strPlainLines;
                continue;
            }
            AddDefaulted(oParameter, strType, strDeclaration, strSetLine, strIndex, strDefaulted,
                         strDefaultedLines);
        }
        // Only the defaulted version is written out; the plain one was the text to fall back to.
        strOut = strRunMethod(strDefaulted, strDefaultedLines, strFailureLines, strResultLines);
        return true;
    }

    // The parameter's C# attribute and a blank, or empty. Export shapers' file parameters
    // carry none; the lattice overloads of the model file import ask for a lattice file.
    QString strAttributePrefix(CShaperParameter& oParameter, const QString& strFirstReturn) const
    {
        const QString strAttribute = oParameter.strAttribute();
        if (strAttribute.isEmpty())
            return {};
        if (dynamic_cast<CFileParameter*>(&oParameter))
        {
            if (m_oShaper.eTag() == ATTRIBUTE_TAG_EXPORT)
                return {};
            // Only the first return slot decides. Overloads of this shaper that return something
            // else keep the parameter's own attribute.
            if (m_oFactory.strName() == QLatin1String("OpenModelFile") &&
                strFirstReturn.compare(QLatin1String("lattice"), Qt::CaseInsensitive) == 0)
                return QStringLiteral(
                    "[Attributes.Parameter(typeof(Attributes.FileParameter), \"LatticeFile\", "
                    "\".dxf\")] ");
        }
        // The blank is part of the prefix because the caller appends the C# type directly.
        return strAttribute + QLatin1Char(' ');
    }

    QString strHeader() const
    {
        QString str = QLatin1String("\t\t/** <summary>") + strSummaryText(m_oShaper.strDescription()) +
                      QLatin1String("</summary> */\n");
        // The attribute line goes between the summary and the Run method, so it applies to each
        // overload separately.
        switch (m_oShaper.eTag())
        {
        case ATTRIBUTE_TAG_CREATION:
            return str + QLatin1String("\t\t[Attributes.Creation]\n");
        case ATTRIBUTE_TAG_MODIFIER:
            return str + QLatin1String("\t\t[Attributes.Modifier]\n");
        case ATTRIBUTE_TAG_EXPORT:
            return str + QLatin1String("\t\t[Attributes.Export]\n");
        case ATTRIBUTE_TAG_NONE:
            break;
        }
        // Reached by untagged shapers, which get the summary without an attribute line.
        return str;
    }

    // Reports why the class is given up and returns false so that callers can pass the result
    // straight on. strReason must begin with the quote that closes the shaper's name and leave its
    // own last quote open, as in "' due to unsupported return type 'foo"; the final quote is added
    // here.
    bool bFail(const QString& strReason) const
    {
        YReportWarning(QLatin1String("Failed to generate C# wrapper class for shaper '") +
                       m_oFactory.strName() + strReason + QLatin1Char('\''));
        return false;
    }

    // The factory and the shaper are only referenced, so both must outlive the writer.
    const IShaper::CFactory& m_oFactory;
    IShaper& m_oShaper;
    TShaperParameterList m_apoParameters;
    TShaperParameterList m_apoReturns;
};

} // namespace

// The placeholders stand at the very start of their lines because each class text brings its own
// tab and ends with a blank line.
QString IShaper::CFactory::strDefaultShaperAPITemplate()
{
    return QStringLiteral(
        "using System;\nusing System.Numerics;\n\nnamespace Kv\n{\n\t//---------\n\t// Filters\n"
        "\t//---------\n\n$Filters\n\t//---------\n\t// Outputs\n\t//---------\n\n$Outputs\n}\n");
}

QString IShaper::CFactory::strMakeShaperAPI(const QString& strTemplate)
{
    if (strTemplate.isEmpty())
        return {};
    // This is a copy of the list, so the registry mutex is free again during the loop. That is
    // necessary because strMakeShaperAPIClass takes the same non-recursive mutex through poFind.
    const std::vector<CFactory*> apoSorted = oRegistry().apoSortedRegistrations();
    QString strResult = strTemplate;
    for (const auto& [szPlaceholder, eType] :
         {std::pair{"$Filters", SHAPER_TYPE_FILTER}, std::pair{"$Outputs", SHAPER_TYPE_OUTPUT}})
    {
        const QString strPlaceholder = QLatin1String(szPlaceholder);
        // Skipping an absent placeholder also avoids creating its shapers and reporting notes and
        // warnings about classes nobody asked for.
        if (!strResult.contains(strPlaceholder))
            continue;
        QString strClasses;
        for (const CFactory* poFactory : apoSorted)
            if (poFactory->eType() == eType)
                strClasses += strMakeShaperAPIClass(poFactory->strName());
        strResult.replace(strPlaceholder, strClasses);
    }
    return strResult;
}

QString IShaper::CFactory::strMakeShaperAPIClass(const QString& strName)
{
    // Excluded names are tested before the registry is consulted, so the note appears whether or
    // not such a shaper is registered.
    if (bIsOneOfWords(strName, {"Copy", "Return"}))
    {
        YReportInfo(QLatin1String("Skipping simple utility shaper ") + strName);
        return {};
    }
    if (bIsOneOfWords(strName, {"JoinLists", "SplitList", "UniteList"}))
    {
        YReportInfo(QLatin1String("Skipping list-related shaper ") + strName);
        return {};
    }
    const CFactory* poFactory = oRegistry().poFind(strName);
    // An unknown name gives an empty text without any message.
    if (!poFactory)
        return {};
    const std::shared_ptr<IShaper> poShaper = poFactory->pxCreateShaper();
    // Patterns are reached only through nested pattern specifications.
    if (!poShaper || poShaper->eType() == SHAPER_TYPE_PATTERN)
        return {};
    // The writer is a temporary, and poShaper keeps the shaper it refers to alive until the text
    // is complete.
    return CClassWriter(*poFactory, *poShaper).strClass();
}

} // namespace Kv
