#include "Framework/BooleanOpText.h"
#include "Framework/Shaper.h"
#include "Framework/SignatureText.h"

#include "Runtime/Command.h"
#include "Runtime/Environment.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Kv;

namespace
{

struct SBindCase
{
    const char* szCall;
    const char* szReturns;
    const char* szSignature;
    // Empty: the binding succeeds.
    const char* szError;
    // Variables expected afterwards with their value 0; a null value: absent.
    std::vector<std::pair<const char*, const char*>> aVariables;
};

void CheckCase(const SBindCase& o)
{
    SCOPED_TRACE(o.szCall);
    const std::shared_ptr<YCommand> poCommand = YCommand::poParse(QString::fromUtf8(o.szCall), "Shaper");
    ASSERT_TRUE(poCommand);
    YEnvironment oEnvironment;
    TestSupport::CErrorRecorder oErrors;
    const bool bOk = IShaper::bBindCallArguments(oEnvironment, *poCommand, QString::fromUtf8(o.szReturns),
                                                 QString::fromUtf8(o.szSignature));
    const QString strError = QString::fromUtf8(o.szError);
    EXPECT_EQ(strError.isEmpty(), bOk);
    EXPECT_EQ(strError.isEmpty() ? QStringList() : QStringList(strError), oErrors.astrErrors);
    for (const auto& [szName, szValue] : o.aVariables)
    {
        const std::shared_ptr<YVariable> poVariable = oEnvironment.poFindVariable(QString::fromUtf8(szName));
        if (!szValue)
        {
            EXPECT_FALSE(poVariable) << szName;
            continue;
        }
        ASSERT_TRUE(poVariable) << szName;
        EXPECT_EQ(QString::fromUtf8(szValue), poVariable->strValue(0)) << szName;
    }
}

} // namespace

TEST(CallBinding, WorkedExampleDefaultsAndSurplus)
{
    const char* szSignature = "density denInput, float fOffset, bool bInvert = false";
    const std::vector<SBindCase> aCases = {
        {"r = Shaper.Offset(myField, 2.5)",
         "density",
         szSignature,
         "",
         {{"__return0", "r"}, {"denInput", "myField"}, {"fOffset", "2.5"}, {"bInvert", "false"}}},
        // Nothing is rolled back: the parameters before the failing one stay bound.
        {"r = Offset(myField, 2.5, yes)",
         "density",
         szSignature,
         "Offset: Could not convert argument 3 to 'bool'.",
         {{"__return0", "r"}, {"denInput", "myField"}, {"fOffset", "2.5"}, {"bInvert", nullptr}}},
        {"r = Offset(myField, 2.5, true, 4)",
         "density",
         szSignature,
         "Offset: Too many arguments for shaper. ",
         {{"bInvert", "true"}}},
        {"r = Offset(myField)",
         "density",
         szSignature,
         "Offset: Not enough arguments for shaper. ",
         {{"denInput", "myField"}, {"fOffset", nullptr}}},
        // An empty argument takes the default; without a default it binds the empty text.
        {"Offset(, , )",
         "",
         "string a = x y, string b, bool c = 1",
         "",
         {{"a", "x y"}, {"b", ""}, {"c", "1"}}},
        {"Offset(, 1)", "", "bool b, int i", "Offset: Could not convert argument 1 to 'bool'.", {}},
        // Surplus result names and surplus return slots are ignored.
        {"a, b, c = Offset()", "density", "", "", {{"__return0", "a"}, {"__return1", nullptr}}},
        {" a  = Offset()", "density, float", "", "", {{"__return0", "a"}, {"__return1", nullptr}}},
        {"Offset(1)", "", "", "Offset: Too many arguments for shaper. ", {}},
        // A call named pattern passes over its first argument, the pattern's name.
        {"PATTERN(Gyroid, 5)",
         "",
         "float fPeriod, float fWall = 2",
         "",
         {{"fPeriod", "5"}, {"fWall", "2"}, {"Gyroid", nullptr}}},
        {"pattern(Gyroid)", "", "float fPeriod", "pattern: Not enough arguments for shaper. ", {}},
        // Signature faults.
        {"Offset(1)", "", "float", "Offset: Error in signature near argument 1(internal error).", {}},
        {"Offset(1, 2)",
         "",
         "float f, colour c",
         "Offset: Error in signature near argument 2(internal error).",
         {{"f", "1"}}},
        // A vector default stays one parameter, commas and all.
        {"Offset()", "", "vector v = vector(0,0,1), int i = 3", "", {{"v", "vector(0,0,1)"}, {"i", "3"}}},
    };
    for (const SBindCase& o : aCases)
        CheckCase(o);
}

TEST(CallBinding, BooleansAndBooleanOperations)
{
    const std::vector<SBindCase> aCases = {
        {"T(TRUE, False, 0, 1)",
         "",
         "bool a, bool b, bool c, bool d",
         "",
         {{"a", "TRUE"}, {"b", "False"}, {"c", "0"}, {"d", "1"}}},
        {"T(yes)", "", "bool a", "T: Could not convert argument 1 to 'bool'.", {}},
        // A list is checked value by value.
        {"T([true, 0])", "", "bool a", "", {{"a", "true"}}},
        {"T(1, [true, maybe])",
         "",
         "bool a, bool b",
         "T: Could not convert argument 2 to 'bool'.",
         {{"a", "1"}}},
        // A missing operation is union whatever the default; an empty or unknown one is 5.
        {"T(1)", "", "float f, Kv.BooleanOp e = difference", "", {{"e", "0"}}},
        {"T(1, )", "", "float f, Kv.BooleanOp e = difference", "", {{"e", "5"}}},
        {"T(1, foo)", "", "float f, Kv.BooleanOp e", "", {{"e", "5"}}},
        {"T(1, Kv.BooleanOp.BOOLEAN_INTERSECTION)", "", "float f, kv.booleanop e", "", {{"e", "2"}}},
    };
    for (const SBindCase& o : aCases)
        CheckCase(o);

    const std::vector<std::pair<const char*, int>> aCodes = {{"Kv.BooleanOp.BOOLEAN_UNION", 0},
                                                             {"BOOLEAN_UNION", 0},
                                                             {"union", 0},
                                                             {"my_boolean_union", 0},
                                                             {"difference", 1},
                                                             {"BOOLEAN_DIFFERENCE", 1},
                                                             {"intersection", 2},
                                                             {"Exclusion", 3},
                                                             {"DifferenceSmooth", 4},
                                                             {"Kv.BooleanOp.BOOLEAN_DIFFERENCE_SMOOTH", 4},
                                                             {"", 5},
                                                             {"unions", 5},
                                                             {"difference_smooth", 5}};
    for (const auto& [sz, iCode] : aCodes)
        EXPECT_EQ(iCode, iBooleanOpFromText(QString::fromUtf8(sz))) << sz;
}

TEST(CallBinding, QuotedTexts)
{
    const std::vector<SBindCase> aCases = {
        // The text between the quotes is bound as written, blanks after commas included.
        {"T(\"a, b,c\", 2)", "", "string s, int i", "", {{"s", "a, b,c"}, {"i", "2"}}},
        {"T( \" x \" )", "", "string s", "", {{"s", " x "}}},
        {"T(\"\")", "", "string s = d", "", {{"s", ""}}},
        {"T(\"f(a,b)\")", "", "string s", "", {{"s", "f(a,b)"}}},
        // A quote alone opens the text; it does not close it too.
        {"T(\", b\")", "", "string s", "", {{"s", ", b"}}},
        {"T(\"abc, 2)", "", "string s, int i", "T: Unterminated string argument.", {}},
        {"T(\"a,b\", \"c\")", "", "string s", "T: Too many arguments for shaper. ", {{"s", "a,b"}}},
        // Object names may be quoted too.
        {"T(\"my field\")", "", "density d", "", {{"d", "my field"}}},
        // Parentheses and brackets inside quotes are plain text, wherever they stand.
        {"T(\"f(x\", 2)", "", "string s, int i", "", {{"s", "f(x"}, {"i", "2"}}},
        {"T(\")(\", \"[\")", "", "string s, string t", "", {{"s", ")("}, {"t", "["}}},
        // Escaped quotes stay in the text with their backslashes, commas and all.
        {R"x(T("say \"hi, you\"", 2))x",
         "",
         "string s, int i",
         "",
         {{"s", R"x(say \"hi, you\")x"}, {"i", "2"}}},
        {R"x(T("a\", b"))x", "", "string s", "", {{"s", R"x(a\", b)x"}}},
        // Several quoted pieces in one argument bind as one text.
        {R"x(T("a" "b"))x", "", "string s", "", {{"s", R"x(a" "b)x"}}},
        // A closing quote with a backslash before it is escaped: the text is left open.
        {R"x(T("abc\"))x", "", "string s", "T: Unterminated string argument.", {}},
        {R"x(T(1, "x, 2))x", "", "int i, string s, int j", "T: Unterminated string argument.", {{"i", "1"}}},
        {R"x(T("a"b"))x", "", "string s", "T: Unterminated string argument.", {}},
    };
    for (const SBindCase& o : aCases)
        CheckCase(o);
}

TEST(CallBinding, NestedPatterns)
{
    const std::vector<SBindCase> aCases = {
        {"T(pattern(Gyroid, 10,2), 5)",
         "",
         "pattern p, float f",
         "",
         {{"p", "pattern(Gyroid, 10,2)"}, {"f", "5"}}},
        // Rebuilt from its own pieces, after a bracketed or parenthesised vector.
        {"T([1, 2, 3], pattern(Gyroid,10, 2))",
         "",
         "vector v, pattern p",
         "",
         {{"v", "1"}, {"p", "pattern(Gyroid,10, 2)"}}},
        {"T(vector(1,2,3), Pattern (Gyroid,1) , 4)",
         "",
         "vector v, pattern p, float f",
         "",
         {{"v", "vector(1, 2, 3)"}, {"p", "Pattern (Gyroid,1)"}, {"f", "4"}}},
        {"T(pattern())", "", "pattern p", "", {{"p", "pattern()"}}},
        {"T()", "", "pattern p = ", "", {{"p", ""}}},
        {"T(1, gyroid(1,2))",
         "",
         "float f, PATTERN p",
         "T: Could not convert argument 2 to a pattern definition.",
         {}},
        // Quoted text inside the pattern's arguments is plain text.
        {R"x(T(pattern(Gyroid, "(, x"), 5))x",
         "",
         "pattern p, float f",
         "",
         {{"p", R"x(pattern(Gyroid, "(, x"))x"}, {"f", "5"}}},
        // A parenthesis inside the pattern's arguments leaves the count open.
        {"T(pattern(Transform, vector(1,2,3)))", "", "pattern p", "T: Unterminated pattern() statement.", {}},
        // The number is the signature position, also after the shift of a pattern call.
        {"pattern(Transform, 2, notapattern)",
         "",
         "float f, pattern p",
         "pattern: Could not convert argument 2 to a pattern definition.",
         {{"f", "2"}}},
    };
    for (const SBindCase& o : aCases)
        CheckCase(o);
}

// A recipe step resolves its "$" arguments before it binds. A variable whose text holds commas
// leaves the arguments after it bound from their own text.
TEST(CallBinding, ResolvedTextWithCommasBeforeAPatternOrQuotedText)
{
    YEnvironment oVariables;
    oVariables.AddVariable(std::make_shared<YVariable>("v", QStringLiteral("a,b,c")));
    const std::shared_ptr<YCommand> poCommand =
        YCommand::poParse("T($v, pattern(Gyroid,10, 2), \"x, y\")", "Shaper")->poResolve(&oVariables);
    YEnvironment oEnvironment;
    TestSupport::CErrorRecorder oErrors;
    ASSERT_TRUE(IShaper::bBindCallArguments(oEnvironment, *poCommand, "", "string s, pattern p, string q"));
    EXPECT_TRUE(oErrors.astrErrors.isEmpty());
    EXPECT_EQ(QString("a,b,c"), oEnvironment.strGetVariable("s", "?"));
    EXPECT_EQ(QString("pattern(Gyroid,10, 2)"), oEnvironment.strGetVariable("p", "?"));
    EXPECT_EQ(QString("x, y"), oEnvironment.strGetVariable("q", "?"));
}

TEST(CallBinding, ReplacesVariablesOfTheSameName)
{
    YEnvironment oEnvironment;
    oEnvironment.AddVariable(std::make_shared<YVariable>("FOFFSET", "9"));
    const std::shared_ptr<YCommand> poCommand = YCommand::poParse("Offset(2.5)", "Shaper");
    ASSERT_TRUE(IShaper::bBindCallArguments(oEnvironment, *poCommand, "", "float fOffset"));
    const std::shared_ptr<YVariable> poVariable = oEnvironment.poFindVariable("foffset");
    ASSERT_TRUE(poVariable);
    EXPECT_DOUBLE_EQ(2.5, poVariable->oValue(0).dNumber);
    EXPECT_TRUE(poVariable->oValue(0).bNumeric);
}

TEST(CallBinding, CommandsNotParsedFromText)
{
    // Without raw pieces the arguments as given are the texts.
    const YCommand oCommand("Shaper", "T", {"\"a,b\"", "pattern(Gyroid, 1)"});
    YEnvironment oEnvironment;
    ASSERT_TRUE(IShaper::bBindCallArguments(oEnvironment, oCommand, "", "string s, pattern p"));
    EXPECT_EQ(QString("a,b"), oEnvironment.strGetVariable("s", "?"));
    EXPECT_EQ(QString("pattern(Gyroid, 1)"), oEnvironment.strGetVariable("p", "?"));
}

TEST(SignatureText, EntriesUnderOneParenthesisFlag)
{
    // The comma before c ends an entry although two parentheses opened.
    EXPECT_EQ(QStringList({"f((a,b)", "c)"}), astrSignatureEntries("f((a,b),c)"));
    EXPECT_EQ(QStringList({"a", " "}), astrSignatureEntries("a, "));
    EXPECT_EQ(QStringList(), astrSignatureEntries("  "));
    const SSignatureEntry o = oParseSignatureEntry(" vector  vecDir = vector(0, 0,1) = x ");
    EXPECT_EQ(QString("vector"), o.strType);
    EXPECT_EQ(QString("vecDir"), o.strName);
    EXPECT_EQ(QString("vector(0, 0,1) = x"), o.strDefault);
    EXPECT_TRUE(o.bHasDefault && o.bWellFormed);
}
