/*
 * Checks the texts that IShaper::CFactory writes about registered shapers: C# wrapper classes, a
 * whole C# file built from a template, a JSON database and a document. Small stub shapers declare
 * parameters, returns, tags and descriptions, and static factory objects register them by name
 * before the tests ask for those names. Most expected texts are spelled out in full, so a change
 * to a stub's declaration has to be carried into the C#, JSON and document expectations alike.
 * Skipped and refused shapers give an empty text, with the reason read from variables of the
 * global environment. One test also hands the generated C# to a real compiler, if the machine has
 * one.
 */
#include "Framework/ChoiceParameters.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/ParameterText.h"
#include "Framework/PatternParameter.h"
#include "Framework/Shaper.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"

#include "Runtime/BuildNumber.h"
#include "Runtime/Environment.h"

#include "support/QtPrinters.h"
#include "support/ShaperFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <fstream>

using namespace Kv;

namespace
{

// A modifier taking a field and one value of each kind C# maps differently.
class CGenFilter : public IFilter
{
public:
    // Shows up in the C# text as the line [Attributes.Modifier] above Run. Shapers here without
    // this override, such as CGenSelect, get no attribute line.
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetParameters() override
    {
        // The position in this list is the slot index in the generated calls: denInput is 0 and
        // denMask is 7. Inserting an entry shifts the later indices in the golden text. The bounds
        // pair holds the upper limit first, while the C# attribute is expected to show 0 before
        // 3.40282e+38. The optional denMask comes last and turns into an argument with default
        // null, set only when it is not null.
        return {
            std::make_shared<CDensityParameter>("denInput", false),
            std::make_shared<CFloatEditBoxParameter>("fDistance", "Distance", std::make_pair(FLT_MAX, 0.0f),
                                                     10.0f, 2, "mm"),
            std::make_shared<CIntEditBoxParameter>("iCount", "Count", 3, ""),
            std::make_shared<CBooleanToggleParameter>("bInvert", "Invert", false),
            std::make_shared<CFloatVector3Parameter>("vecDir", "Direction", "", TY3Vector<float>(0, 0.5f, 1)),
            std::make_shared<CStringEditBoxParameter>("strLabel", "Label", "say \"hi\"\\", "", false),
            std::make_shared<CBooleanEnumParameter>("eOp", "Operation", 0),
            std::make_shared<CDensityParameter>("denMask", true),
        };
    }
    // Return slots are numbered apart from parameters, so this one is slot 0 again and appears as
    // denReturn0, an out argument placed ahead of the parameters.
    TShaperParameterList aGetReturns() override { return {std::make_shared<CDensityParameter>("", false)}; }
    QString strDescription() override { return QStringLiteral("Moves a field.\nSee */ below."); }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

// An export of a lattice to a file.
class CGenExport : public IOutputShaper
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_EXPORT; }
    // The file parameter has an empty default, which makes it required: the C# argument has no
    // default value and the database entry has no "Default" key. Compare CGenSelect, whose "a.stl"
    // becomes the argument's default.
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<CLatticeParameter>("latInput"),
                std::make_shared<CFileParameter>("strFile", "File", "", "Text (txt)", "*.txt", false)};
    }
    QString strDescription() override { return QStringLiteral("Writes a lattice."); }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

// Returns the assembly it is given: of the four geometry kinds only the assembly gives a
// method, since the return slot follows the input's type and accepts only assemblies.
class CGenSelect : public IFilter
{
public:
    // The geometry slot accepts several kinds of input, but a C# argument needs one fixed type.
    // The expected method therefore names Assembly for geoInput, the kind left over once the
    // return slot is bound to it.
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<CGeometryParameter>("geoInput"),
                std::make_shared<CFileParameter>("strFile", "File", "a.stl", "Mesh (stl)", "*.stl", false)};
    }
    TShaperParameterList aGetReturns() override { return {std::make_shared<CAssemblyParameter>("", false)}; }
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns) override
    {
        // Ties return slot 0 to the type of parameter 0. Because of this link a candidate type for
        // the input must also fit the assembly return, which rules out the other kinds.
        apoReturns[0]->BindTypeTo(apoParameters[0]);
    }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

// C# takes neither a value return nor a nested pattern; the return is found first.
class CGenValue : public IFilter
{
public:
    // The nested pattern would be refused as well. Since the expected warning names 'float' and
    // not 'pattern', this class pins down which of the two checks comes first.
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<CPatternParameter>("pat", "Pattern")};
    }
    TShaperParameterList aGetReturns() override { return {std::make_shared<CFloatReturnParameter>()}; }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

// Counterpart of CGenValue with a return that C# does accept, so generation gets as far as the
// parameters. The density in slot 0 passes and the pattern in slot 1 is the type that the warning
// reports.
class CGenNested : public IFilter
{
public:
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<CDensityParameter>("denInput", false),
                std::make_shared<CPatternParameter>("pat", "Pattern")};
    }
    TShaperParameterList aGetReturns() override { return {std::make_shared<CDensityParameter>("", false)}; }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

// A pattern with one slider value. It gets no C# class, yet it does appear in the database and in
// the document, so the tests use it to tell these outputs apart.
class CGenPattern : public IPattern
{
public:
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<CFloatSliderParameter>("fPeriod", "Period", 10.0f, 1.0f, 100.0f, 1, "mm")};
    }
    bool bInitialize(std::shared_ptr<CDensityField>, CRecipe*, const YEnvironment&) override { return true; }
    float fEvaluate(const TY3Vector<float>&, const float*) override { return 0.0f; }
};

// Namespace-scope objects are constructed before main runs the tests, so the six names are in
// place by then. Tests look shapers up by these texts regardless of case: "genexport" still yields
// a class called GenExport. The names also decide the sorted order that the file and document
// tests expect.
const TestSupport::CShaperFactory<CGenFilter> s_oFilter(SHAPER_TYPE_FILTER, "GenFilter");
const TestSupport::CShaperFactory<CGenExport> s_oExport(SHAPER_TYPE_OUTPUT, "GenExport");
const TestSupport::CShaperFactory<CGenSelect> s_oSelect(SHAPER_TYPE_FILTER, "GenSelect");
const TestSupport::CShaperFactory<CGenValue> s_oValue(SHAPER_TYPE_FILTER, "GenValue");
const TestSupport::CShaperFactory<CGenNested> s_oNested(SHAPER_TYPE_FILTER, "GenNested");
const TestSupport::CShaperFactory<CGenPattern> s_oPattern(SHAPER_TYPE_PATTERN, "GenPattern");

// Reads a message such as "Info" or "Warning" that a generator call left in the global
// environment, or an empty text if the variable is not set. A later message replaces the earlier
// one, so read it right after the call under test.
QString strGlobalText(const char* szName)
{
    return YEnvironment::oGlobal().strGetVariable(QString::fromLatin1(szName), QString());
}

// Golden texts are written with one '>' per leading tab.
QString strTabbed(const char* szText)
{
    // Splitting and joining at '\n' keeps a trailing line break, because the empty last entry
    // survives. An empty input stays empty, which SampleFilter's missing parameter lines depend
    // on.
    QStringList astrLines = QString::fromUtf8(szText).split('\n');
    for (QString& strLine : astrLines)
    {
        // Counts only the '>' at the start of the line, so one inside the code is kept. For
        // example ">>>{" has n = 3 and becomes three tabs and "{". A golden line whose own text
        // begins with '>' cannot be written this way.
        int n = 0;
        while (n < strLine.size() && strLine[n] == '>')
            ++n;
        strLine = QString(n, '\t') + strLine.mid(n);
    }
    return astrLines.join('\n');
}

// The lines every method writes between its parameter lines and its failure lines.
const char* const szRunLines = R"(>>>API.ClearThreadError();
>>>bool bHaveResult = oInst.bProduceResult();
>>>if (API.bExceptionsEnabled())
>>>{
>>>>string strError = API.strLastError();
>>>>if (!String.IsNullOrEmpty(strError))
>>>>{
>>>>>throw new APIException(strError);
>>>>}
>>>}
>>>if (!bHaveResult)
>>>{
)";

// Joins the four parts of an expected class in the order of the generated method: head with
// signature and instance, parameter lines, the shared run lines, tail. The run lines end just
// after the brace that opens the failure block, so each tail has to start inside that block, four
// tabs deep, and close it.
QString strGolden(const char* szHead, const char* szParameterLines, const char* szTail)
{
    return strTabbed(szHead) + strTabbed(szParameterLines) + strTabbed(szRunLines) + strTabbed(szTail);
}

} // namespace

// Compares whole classes character by character, covering a filter, an export, a filter with a
// bound return type and a shaper with neither parameters nor returns.
TEST(ShaperAPI, ClassesOfTestShapers)
{
    // The vector argument defaults to null because C# allows only constants there; the real
    // default, new Vector3(0f,0.5f,1f), is put in when the slot is set. The enum travels as an
    // int. On failure denReturn0 is set to null before the return, since C# demands that out
    // arguments are assigned on every normal exit.
    EXPECT_EQ(strGolden(R"(>public static partial class GenFilter
>{
>>/** <summary>Moves a field.<br/>See *&#47; below.</summary> */
>>[Attributes.Modifier]
>>public static void Run(out DensityField denReturn0, DensityField denInput, [Attributes.FloatBounds((float)0, (float)3.40282e+38, false, false)] double fDistance = 10, int iCount = 3, bool bInvert = false, Vector3? vecDir = null, string strLabel = "say \"hi\"\\", Kv.BooleanOp eOp = Kv.BooleanOp.BOOLEAN_UNION, DensityField denMask = null)
>>{
>>>ShaperInstance oInst = ShaperInterface.oGetShaperInstance("GenFilter");
)",
                        R"(>>>oInst.bSetParameterValue(0, denInput);
>>>oInst.bSetParameterValue(1, fDistance);
>>>oInst.bSetParameterValue(2, iCount);
>>>oInst.bSetParameterValue(3, bInvert);
>>>oInst.bSetParameterValue(4, vecDir != null ? (Vector3)vecDir : new Vector3(0f,0.5f,1f));
>>>oInst.bSetParameterValue(5, strLabel);
>>>oInst.bSetParameterValue(6, (int) eOp);
>>>if (denMask != null)
>>>>oInst.bSetParameterValue(7, denMask);
)",
                        R"(>>>>denReturn0 = null;
>>>>return;
>>>}
>>>denReturn0 = oInst.oGetDensityReturn(0);
>>}
>}

)"),
              IShaper::CFactory::strMakeShaperAPIClass("GenFilter"));

    // An export's file parameter carries no attribute.
    EXPECT_EQ(strGolden(R"(>public static partial class GenExport
>{
>>/** <summary>Writes a lattice.</summary> */
>>[Attributes.Export]
>>public static void Run(Lattice latInput, string strFile)
>>{
>>>ShaperInstance oInst = ShaperInterface.oGetShaperInstance("GenExport");
)",
                        R"(>>>oInst.bSetParameterValue(0, latInput);
>>>oInst.bSetParameterValue(1, strFile);
)",
                        R"(>>>>return;
>>>}
>>}
>}

)"),
              IShaper::CFactory::strMakeShaperAPIClass("genexport"));

    // Of the four geometry kinds only the assembly suits the bound return slot.
    EXPECT_EQ(strGolden(R"(>public static partial class GenSelect
>{
>>/** <summary>This shaper is not documented yet.</summary> */
>>public static void Run(out Assembly asmReturn0, Assembly geoInput, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFile = "a.stl")
>>{
>>>ShaperInstance oInst = ShaperInterface.oGetShaperInstance("GenSelect");
)",
                        R"(>>>oInst.bSetParameterValue(0, geoInput);
>>>oInst.bSetParameterValue(1, strFile);
)",
                        R"(>>>>asmReturn0 = null;
>>>>return;
>>>}
>>>asmReturn0 = oInst.oGetAssemblyReturn(0);
>>}
>}

)"),
              IShaper::CFactory::strMakeShaperAPIClass("GenSelect"));

    // No parameters and no returns: one method with nothing to set or hand out.
    EXPECT_EQ(strGolden(R"(>public static partial class SampleFilter
>{
>>/** <summary>This shaper is not documented yet.</summary> */
>>public static void Run()
>>{
>>>ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SampleFilter");
)",
                        "",
                        R"(>>>>return;
>>>}
>>}
>}

)"),
              IShaper::CFactory::strMakeShaperAPIClass("SampleFilter"));
}

// Covers the names that give no class. Deliberately skipped shapers leave an "Info" text and
// unsupported types a "Warning", while a pattern and an unknown name are checked for the empty
// result only.
TEST(ShaperAPI, SkippedAndFailingShapers)
{
    // Mixed spellings are used on purpose: the skip list must match in any case, and the message
    // must repeat the name as the caller wrote it, such as JOINLISTS.
    const struct
    {
        const char* szName;
        const char* szInfo;
    } aSkipped[] = {{"copy", "Skipping simple utility shaper copy"},
                    {"Return", "Skipping simple utility shaper Return"},
                    {"JOINLISTS", "Skipping list-related shaper JOINLISTS"},
                    {"SplitList", "Skipping list-related shaper SplitList"},
                    {"unitelist", "Skipping list-related shaper unitelist"}};
    for (const auto& o : aSkipped)
    {
        EXPECT_EQ(QString(), IShaper::CFactory::strMakeShaperAPIClass(o.szName));
        EXPECT_EQ(QString::fromLatin1(o.szInfo), strGlobalText("Info"));
    }
    // Each "Warning" is read before the next class is requested, because GenNested's message takes
    // the place of this one.
    EXPECT_EQ(QString(), IShaper::CFactory::strMakeShaperAPIClass("GenValue"));
    EXPECT_EQ(QString("Failed to generate C# wrapper class for shaper 'GenValue' due to unsupported return "
                      "type 'float'"),
              strGlobalText("Warning"));
    EXPECT_EQ(QString(), IShaper::CFactory::strMakeShaperAPIClass("GenNested"));
    EXPECT_EQ(QString("Failed to generate C# wrapper class for shaper 'GenNested' due to unsupported "
                      "parameter type 'pattern'"),
              strGlobalText("Warning"));
    EXPECT_EQ(QString(), IShaper::CFactory::strMakeShaperAPIClass("GenPattern"));
    EXPECT_EQ(QString(), IShaper::CFactory::strMakeShaperAPIClass("NoSuchShaper"));
}

// Fills the default template with the registered shapers and checks the order of the classes, the
// frame around them and what must be absent.
TEST(ShaperAPI, FileFromTemplate)
{
    EXPECT_EQ(QString(), IShaper::CFactory::strMakeShaperAPI(QString()));
    const QString strFile =
        IShaper::CFactory::strMakeShaperAPI(IShaper::CFactory::strDefaultShaperAPITemplate());
    // Gives the position of a text in the file, or -1 if it does not occur. The class names are
    // searched with their line break, so that a longer name with the same beginning does not
    // match.
    const auto nAt = [&](const char* sz) { return strFile.indexOf(QString::fromLatin1(sz)); };
    // The heading of the outputs section serves as the dividing mark: filter classes must come
    // before it and export classes after it.
    const int nOutputs = nAt("\t// Outputs");
    EXPECT_TRUE(
        strFile.startsWith("using System;\nusing System.Numerics;\n\nnamespace Kv\n{\n\t//---------\n"));
    // A class text ends with its closing brace and one empty line. The further line break and the
    // last brace, which closes the namespace, belong to the template.
    EXPECT_TRUE(strFile.endsWith("\t}\n\n\n}\n"));
    // Filters in name order before the outputs; patterns and failed classes nowhere.
    EXPECT_LT(nAt("class GenFilter\n"), nAt("class GenSelect\n"));
    EXPECT_LT(nAt("class GenSelect\n"), nAt("class SampleFilter\n"));
    EXPECT_LT(nAt("class SampleFilter\n"), nOutputs);
    EXPECT_GT(nAt("class GenExport\n"), nOutputs);
    // The two placeholders are in the list as well, since finding one would mean that it was not
    // replaced.
    for (const char* sz : {"GenPattern", "SampleWave", "GenValue", "GenNested", "$Filters", "$Outputs"})
        EXPECT_EQ(-1, nAt(sz)) << sz;
    // A placeholder may stand several times.
    const QString strTwice = IShaper::CFactory::strMakeShaperAPI("[$Outputs][$Outputs]");
    // The brackets mark off the two copies. With a three-letter text, "[abc][abc]" has size 10 and
    // nMiddle 4: the first copy is mid(1, 3) and the second mid(6, 3), as 10 - 4 - 3 = 3. The text
    // put in must not contain "][" itself, or the split would fall too early.
    const int nMiddle = strTwice.indexOf("][");
    EXPECT_EQ(strTwice.mid(1, nMiddle - 1), strTwice.mid(nMiddle + 2, strTwice.size() - nMiddle - 3));
    EXPECT_TRUE(strTwice.contains(IShaper::CFactory::strMakeShaperAPIClass("GenExport")));
}

namespace
{

// The C# compiler of the installed .NET SDK and the reference assemblies of its runtime, or
// empty texts when there is none.
struct SCSharpCompiler
{
    QString strDotnet;
    // Path of csc.dll, which is started through strDotnet. oFindCSharpCompiler fills all three
    // fields or none, so checking this one for empty is enough.
    QString strCompiler;
    QString strReferences;
};

// Returns the full path of the entry that comes last in name order among those matching the
// wildcard pattern. A folder that is missing or has no match gives an empty text, which the caller
// tests for.
QString strLastEntry(const QString& strFolder, const QString& strPattern)
{
    const QStringList astr = QDir(strFolder).entryList({strPattern}, QDir::Dirs | QDir::Files, QDir::Name);
    return astr.isEmpty() ? QString() : strFolder + '/' + astr.last();
}

SCSharpCompiler oFindCSharpCompiler()
{
    SCSharpCompiler o;
    const QString strDotnet = QStandardPaths::findExecutable("dotnet");
    if (strDotnet.isEmpty())
        return o;
    // The dotnet found on the search path is often a symbolic link. Resolving it first matters
    // because sdk and packs lie beside the real executable: a link /usr/bin/dotnet to
    // /usr/lib/dotnet/dotnet gives the root /usr/lib/dotnet.
    const QString strRoot = QFileInfo(QFileInfo(strDotnet).canonicalFilePath()).absolutePath();
    const QString strSdk = strLastEntry(strRoot + "/sdk", "[0-9]*");
    const QString strRefPack = strLastEntry(strRoot + "/packs/Microsoft.NETCore.App.Ref", "[0-9]*");
    const QString strReferences = strLastEntry(strRefPack + "/ref", "net*");
    // An installation may have the runtime but no SDK or no reference pack. Any missing piece
    // returns the empty result, so that the test is skipped instead of failing.
    if (strSdk.isEmpty() || strReferences.isEmpty() || !QFileInfo::exists(strSdk + "/Roslyn/bincore/csc.dll"))
        return o;
    return {strDotnet, strSdk + "/Roslyn/bincore/csc.dll", strReferences};
}

} // namespace

// Text comparison cannot show that the generated code is valid C#, so this test compiles it
// together with the binding. It needs an installed SDK and is skipped elsewhere.
TEST(ShaperAPI, GeneratedClassesCompile)
{
    const SCSharpCompiler oCompiler = oFindCSharpCompiler();
    if (oCompiler.strCompiler.isEmpty())
        GTEST_SKIP() << "No .NET SDK with a C# compiler found: the generated C# is not compiled.";
    // The folder and everything in it are removed when oDir goes out of scope, so source and
    // library must only be used within this test.
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    // The template is filled by hand with four chosen classes instead of through strMakeShaperAPI.
    // That way the result does not depend on which other shapers happen to be registered.
    QString strFile = IShaper::CFactory::strDefaultShaperAPITemplate();
    strFile.replace("$Filters", IShaper::CFactory::strMakeShaperAPIClass("GenFilter") +
                                    IShaper::CFactory::strMakeShaperAPIClass("GenSelect") +
                                    IShaper::CFactory::strMakeShaperAPIClass("SampleFilter"));
    strFile.replace("$Outputs", IShaper::CFactory::strMakeShaperAPIClass("GenExport"));
    const QString strSource = oDir.filePath("Shapers.cs");
    {
        // The inner block closes the stream, and so writes out its buffer, before the compiler
        // opens the file. Binary mode keeps the line breaks as generated on every platform.
        std::ofstream oOut(strSource.toStdString(), std::ios::binary);
        oOut << strFile.toStdString();
    }
    QProcess oProcess;
    // Puts error output into the same stream as normal output, so the single readAll below shows
    // everything the compiler said.
    oProcess.setProcessChannelMode(QProcess::MergedChannels);
    // The first argument is the compiler itself, run by dotnet. With -noconfig and -nostdlib no
    // default references come in, so the reference assemblies have to be added one by one below.
    // Warnings count as errors, and a library is built because the source has no entry point.
    QStringList astrArguments = {oCompiler.strCompiler,
                                 "-nologo",
                                 "-noconfig",
                                 "-nostdlib",
                                 "-target:library",
                                 "-warnaserror+",
                                 "-out:" + oDir.filePath("Shapers.dll")};
    // Against the C# binding that apps compile with.
    for (const QString& strReference : QDir(oCompiler.strReferences).entryList({"*.dll"}, QDir::Files))
        astrArguments << "-reference:" + oCompiler.strReferences + '/' + strReference;
    // The generated classes use names such as ShaperInterface, ShaperInstance and DensityField
    // without declaring them, so the binding sources are compiled in the same run. The folder
    // macro must be a string literal, as it is joined to the text after it.
    for (const QString& strBinding :
         QDir(PLEXA_TEST_DATA_DIR "/../../bindings/csharp").entryList({"*.cs"}, QDir::Files))
        astrArguments << QString(PLEXA_TEST_DATA_DIR "/../../bindings/csharp/") + strBinding;
    astrArguments << PLEXA_FLAT_BINDING_FILE << strSource;
    oProcess.start(oCompiler.strDotnet, astrArguments);
    // Waits up to 60 seconds. The result is also false if the process could not start, and the
    // assertion then ends the test before an exit code without meaning is read.
    ASSERT_TRUE(oProcess.waitForFinished(60000));
    EXPECT_EQ(0, oProcess.exitCode()) << oProcess.readAll().toStdString();
}

// Qt writes the JSON and nlohmann reads it, so a mistake cannot cancel itself out in one library.
// The comparison is by value: the order of keys in an object does not matter, the order of the
// "Inputs" array does.
TEST(ShaperDatabase, EntriesReadBackWithAnotherParser)
{
    const QByteArray oText = QJsonDocument(IShaper::CFactory::oMakeShaperDatabase()).toJson();
    // The same text again: the list was sorted once.
    EXPECT_EQ(oText, QJsonDocument(IShaper::CFactory::oMakeShaperDatabase()).toJson());
    // Malformed text makes parse throw, and a missing key makes at throw; either one fails the
    // test.
    const nlohmann::json o = nlohmann::json::parse(oText.toStdString());
    EXPECT_EQ(BUILD_NUMBER, o.at("Version").get<std::string>());
    const nlohmann::json& oShapers = o.at("Shapers");
    // Only denInput lacks a default here, being required; the optional denMask has an empty one.
    // The enum shows its choice by name, "union" for index 0.
    EXPECT_EQ(nlohmann::json::parse(R"json({"Inputs": [
        {"Name": "denInput", "Type": "density"},
        {"Name": "fDistance", "Type": "float", "Default": "10"},
        {"Name": "iCount", "Type": "int", "Default": "3"},
        {"Name": "bInvert", "Type": "bool", "Default": "false"},
        {"Name": "vecDir", "Type": "vector", "Default": "vector(0.0,0.500000,1.0)"},
        {"Name": "strLabel", "Type": "string", "Default": "say \"hi\"\\"},
        {"Name": "eOp", "Type": "Kv.BooleanOp", "Default": "union"},
        {"Name": "denMask", "Type": "density", "Default": ""}],
        "Returns": [{"Type": "density"}]})json"),
              oShapers.at("GenFilter"));
    // An output shaper returns nothing; a required file parameter shows no default.
    EXPECT_EQ(nlohmann::json::parse(R"json({"Inputs": [{"Name": "latInput", "Type": "lattice"},
        {"Name": "strFile", "Type": "string"}], "Returns": []})json"),
              oShapers.at("GenExport"));
    // Patterns are listed too.
    EXPECT_EQ(nlohmann::json::parse(R"json({"Inputs": [{"Name": "fPeriod", "Type": "float", "Default": "10"}],
        "Returns": []})json"),
              oShapers.at("GenPattern"));
}

// Pins the shortening rule: exactly six zeros after the point become one, so 10.000000 turns into
// 10.0, also for each component inside a vector. 1.500000 is left alone because its decimals are
// not all zero, and so are the two cases with seven decimals.
TEST(ShaperDatabase, DefaultTexts)
{
    const std::pair<const char*, const char*> aCases[] = {
        {"10.000000", "10.0"},
        {"0.000000", "0.0"},
        {"vector(0.000000,0.000000,1.000000)", "vector(0.0,0.0,1.0)"},
        {"1.500000", "1.500000"},
        // A longer digit run keeps its digits.
        {"0.0000001", "0.0000001"},
        {"-2.0000000", "-2.0000000"},
        {"", ""},
    };
    // The input is added to the message because the cases share one line, and a failure would
    // otherwise not tell which case it was.
    for (const auto& [szIn, szOut] : aCases)
        EXPECT_EQ(QString(szOut), strDatabaseDefaultText(szIn)) << szIn;
}

// Covers single entries first, with the built-in layout and with a custom one, then whole
// documents in which such entries replace the placeholders.
TEST(ShaperDoc, EntriesAndDocument)
{
    EXPECT_EQ(
        QString(
            "### GenFilter\n`density = GenFilter(density denInput, float fDistance = 10, int iCount = 3, "
            "bool bInvert = false, vector vecDir = vector(0,0.500000,1.000000), string strLabel = say "
            "\"hi\"\\, Kv.BooleanOp eOp = union, density denMask = )`\n\nMoves a field.\nSee */ below.\n"),
        IShaper::CFactory::strMakeDocEntry("genfilter", ""));
    // An output shaper's code line begins with its name and has no " = ", unlike that of a filter
    // without return slots, checked further down.
    EXPECT_EQ(QString("### GenExport\n`GenExport(lattice latInput, string strFile)`\n\nWrites a lattice.\n"),
              IShaper::CFactory::strMakeDocEntry("GenExport", ""));
    EXPECT_EQ(
        QString("### GenPattern\n`GenPattern(float fPeriod = 10)`\n\nThis shaper is not documented yet.\n"),
        IShaper::CFactory::strMakeDocEntry("GenPattern", ""));
    // No return slots: the code line starts with " = ".
    EXPECT_TRUE(IShaper::CFactory::strMakeDocEntry("SampleFilter", "").contains("\n` = SampleFilter()`\n"));
    // Only the placeholder itself is replaced: in "$$Name" the first dollar sign stays, giving
    // "$GenSelect".
    EXPECT_EQ(QString("GenSelect|assembly|$GenSelect"),
              IShaper::CFactory::strMakeDocEntry("GenSelect", "$Name|$Returns|$$Name"));
    EXPECT_EQ(QString(), IShaper::CFactory::strMakeDocEntry("NoSuchShaper", ""));

    EXPECT_EQ(QString(), IShaper::CFactory::strMakeDoc("", "", "", ""));
    EXPECT_EQ(QString("no placeholder"), IShaper::CFactory::strMakeDoc("no placeholder", "", "", ""));
    // The entry templates are passed in the order filters, outputs, patterns, while the document
    // puts patterns first. The letters f, o and p therefore show that each template goes with its
    // own placeholder.
    const QString strDoc = IShaper::CFactory::strMakeDoc("P:$Patterns|F:$Filters|O:$Outputs", "f $Name;",
                                                         "o $Name;", "p $Name;");
    // Built-in filters sort in among the test ones.
    EXPECT_TRUE(strDoc.contains("|F:f ")) << strDoc.toStdString();
    // GenNested and GenValue are listed although they get no C# class. The four names must be
    // direct neighbours, so a new filter whose name sorts between them would break this line.
    EXPECT_TRUE(strDoc.contains("f GenFilter;f GenNested;f GenSelect;f GenValue;")) << strDoc.toStdString();
    // Built-in filters may sort between the test ones; the order holds.
    EXPECT_LT(strDoc.indexOf("f GenValue;"), strDoc.indexOf("f SampleFilter;")) << strDoc.toStdString();
    // Built-in output shapers sort in among the test one.
    EXPECT_TRUE(strDoc.contains("|O:o ")) << strDoc.toStdString();
    // Accepts GenExport in the middle of the list or at its start. The ';' or "|O:" in front
    // proves that an entry begins there.
    EXPECT_TRUE(strDoc.contains(";o GenExport;") || strDoc.contains("|O:o GenExport;")) << strDoc.toStdString();
    // Built-in patterns sort in among the test ones too.
    EXPECT_TRUE(strDoc.startsWith("P:p GenPattern;p ")) << strDoc.toStdString();
    // SampleWave has to stand directly between two built-in patterns, which shows one common
    // sorted list and not separate groups. A new pattern name that falls between these three
    // changes the expected text.
    EXPECT_TRUE(strDoc.contains("p PerlinNoise;p SampleWave;p SchwarzD;")) << strDoc.toStdString();
}
