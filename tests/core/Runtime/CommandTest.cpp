/*
 * Tests the script language's commands, from text to YCommand and back. Statements are parsed and
 * compared part by part, written out as text and parsed again, and their variables are replaced
 * from a local or the global environment. Whole scripts are cut into statements, with or without
 * the flag that adds positions and stricter checks. Syntax errors don't stop a script: they are
 * reported through the global "Error" variable, where a recorder collects them for comparison.
 */
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{

// Records the errors reported while it lives.
struct CErrorRecorder : IYReceiver
{
    // Each report changes the value of the global "Error" variable, so listening to it catches
    // them in order, where strYLastError gives only the latest.
    CErrorRecorder() { YEnvironment::oGlobal().poVariable("Error", true)->AddReceiver(this); }
    // The variable outlives this object, so it must be disconnected before it is destroyed, or the
    // next error would be sent to a dead receiver.
    ~CErrorRecorder() override { DisconnectAll(); }
    void ReceiveMessage(YBroadcaster::EMessage e, YBroadcaster* po) override
    {
        // The cast relies on the constructor having subscribed to this one variable and nothing
        // else.
        if (e == YBroadcaster::eValueChanged)
            astrErrors << static_cast<YVariable*>(po)->strValue(0);
    }
    QStringList astrErrors;
};

} // namespace

TEST(Command, StatementGrammar)
{
    struct SCase
    {
        const char* szStatement;
        const char* szDefaultReceiver;
        const char* szReceiver;
        const char* szCommand;
        QStringList astrArguments;
        QStringList astrResults;
        // The number of raw pieces, which come from cutting at every comma outside quotes, even
        // inside brackets. "[1, 2, 3], f(4, 5), 6" has 6 raw pieces but 3 arguments.
        int nRaw;
        bool bRange;
        int i, j;
    };
    // The last dot before the call separates receiver and command, so "a.b.c" is command c of
    // "a.b". A leading dot separates nothing and stays in the command, which then needs the
    // default receiver. Pieces of a nested argument are joined again with a comma and a blank:
    // "g(h(1,2),3)" becomes "g(h(1, 2), 3)". An unclosed bracket takes the rest. "()" has no
    // argument, "( )" has one empty one. A single index means first and last alike, and an
    // unreadable range is ignored without refusing the statement.
    const SCase aCases[] = {
        {"x, y = Project.Boolean(a, b)[2,3]",
         "",
         "Project",
         "Boolean",
         {"a", "b"},
         {"x", "y"},
         2,
         true,
         2,
         3},
        {"Save()", "Project", "Project", "Save", {}, {}, 0, false, 0, 0},
        {"a.b.c(1)", "", "a.b", "c", {"1"}, {}, 1, false, 0, 0},
        {"Project.Do([1, 2, 3], f(4, 5), 6)",
         "",
         "Project",
         "Do",
         {"[1, 2, 3]", "f(4, 5)", "6"},
         {},
         6,
         false,
         0,
         0},
        // Quoted text is one argument, quotes and all, as written.
        {"Project.Do(\"a, b\")", "", "Project", "Do", {"\"a, b\""}, {}, 1, false, 0, 0},
        {"Project.Do()", "", "Project", "Do", {}, {}, 0, false, 0, 0},
        {"Project.Do( )", "", "Project", "Do", {""}, {}, 1, false, 0, 0},
        {"Project.Do(1)[5]", "", "Project", "Do", {"1"}, {}, 1, true, 5, 5},
        {"Project.Do(1)[x]", "", "Project", "Do", {"1"}, {}, 1, false, 0, 0},
        {"Project.Do(1)[]", "", "Project", "Do", {"1"}, {}, 1, false, 0, 0},
        {"Project.Do([1],[2, 3)", "", "Project", "Do", {"[1]", "[2, 3"}, {}, 3, false, 0, 0},
        {"Project.Do(g(h(1,2),3), 4)", "", "Project", "Do", {"g(h(1, 2), 3)", "4"}, {}, 4, false, 0, 0},
        {" , = Project.Do(a,,b)", "", "Project", "Do", {"a", "", "b"}, {"", ""}, 3, false, 0, 0},
        {"Do(x)", "Slider", "Slider", "Do", {"x"}, {}, 1, false, 0, 0},
        {".Do(x)", "App", "App", ".Do", {"x"}, {}, 1, false, 0, 0},
    };
    for (const SCase& o : aCases)
    {
        auto po = YCommand::poParse(o.szStatement, o.szDefaultReceiver);
        ASSERT_TRUE(po) << o.szStatement;
        EXPECT_EQ(po->strReceiver(), o.szReceiver) << o.szStatement;
        EXPECT_EQ(po->strCommand(), o.szCommand) << o.szStatement;
        EXPECT_EQ(po->astrArguments(), o.astrArguments) << o.szStatement;
        EXPECT_EQ(po->astrResultNames(), o.astrResults) << o.szStatement;
        EXPECT_EQ(po->astrRawArguments().size(), o.nRaw) << o.szStatement;
        EXPECT_EQ(po->bHasRange(), o.bRange) << o.szStatement;
        if (o.bRange)
        {
            EXPECT_EQ(po->iRangeFirst(), o.i);
            EXPECT_EQ(po->iRangeLast(), o.j);
        }
    }
    // Without a default receiver, a statement that names none is refused, and so is a call whose
    // parentheses are missing or not closed.
    for (const char* sz : {"Save()", "Project.Do", "Project.Do(", "NoDot(x)", ".Do(x)", ""})
        EXPECT_FALSE(YCommand::poParse(sz, "")) << sz;
}

// Quoted text keeps its commas, parentheses, brackets, blanks and escaped quotes, wherever it
// stands in an argument; a quote left open takes the rest of the argument text.
TEST(Command, QuotedTextStaysWhole)
{
    struct SCase
    {
        const char* szStatement;
        QStringList astrArguments;
        int nRaw;
    };
    // The literals use the delimiter x because the statements themselves contain a parenthesis
    // followed by a quote, which would end a plain raw string. A quote directly after a backslash
    // counts as escaped, even when that backslash follows another one. In the "\\" case the text
    // therefore stays open and swallows ", x", giving one argument instead of two.
    const SCase aCases[] = {
        {R"x(T("a,b", "c , d" ,e))x", {R"x("a,b")x", R"x("c , d")x", "e"}, 3},
        {R"x(T("f(x", y))x", {R"x("f(x")x", "y"}, 2},
        {R"x(T(")", 1))x", {R"x(")")x", "1"}, 2},
        {R"x(T("[1, 2", 3))x", {R"x("[1, 2")x", "3"}, 2},
        {R"x(T("say \"hi, you\"", 2))x", {R"x("say \"hi, you\"")x", "2"}, 2},
        {R"x(T("\\", x))x", {R"x("\\", x)x"}, 1},
        {R"x(T("// c", x))x", {R"x("// c")x", "x"}, 2},
        {R"x(T(f("a,b", g(")")), 4))x", {R"x(f("a,b", g(")")))x", "4"}, 3},
        {R"x(T(["x, y", z], 5))x", {R"x(["x, y", z])x", "5"}, 3},
        {R"x(T(pre"mid, dle"post, 6))x", {R"x(pre"mid, dle"post)x", "6"}, 2},
        {R"x(T("open, 7))x", {R"x("open, 7)x"}, 1},
        {R"x(T(a, "open, (8))x", {"a", R"x("open, (8)x"}, 2},
    };
    for (const SCase& o : aCases)
    {
        auto po = YCommand::poParse(QString::fromUtf8(o.szStatement), "S");
        ASSERT_TRUE(po) << o.szStatement;
        EXPECT_EQ(po->astrArguments(), o.astrArguments) << o.szStatement;
        // Commas inside quotes don't cut, but those inside plain parentheses still do: f("a,b",
        // g(")")), 4 gives 3 raw pieces.
        EXPECT_EQ(po->astrRawArguments().size(), o.nRaw) << o.szStatement;
        // The text form gives back the arguments as written, and parses to the same ones.
        EXPECT_EQ(po->strToString(), "S." + QString::fromUtf8(o.szStatement) + "[]") << o.szStatement;
        EXPECT_EQ(YCommand::poParse(po->strToString(), "")->astrArguments(), o.astrArguments)
            << o.szStatement;
    }

    // A script file finds the end of a call past an escaped quote, so a missing ";" after it is
    // still found.
    CErrorRecorder oErrors;
    EXPECT_TRUE(YCommand::oParseScript(R"x(A.b("\"") C.d())x", "", true).empty());
    // The first call is 9 characters long and a blank follows, so C.d starts at column 11. Had the
    // escaped quote ended the text, the end of the call would have been misplaced.
    EXPECT_EQ(oErrors.astrErrors,
              QStringList{R"x(Script syntax error: A.b("\"") C.d() (line 1, column 1): text )x"
                          R"x(follows the call at line 1, column 11; is a ";" missing before it?)x"});
}

// Generated argument lists: each argument is one quoted text of characters the grammar gives a
// meaning to outside quotes, with random blanks around it. Parsing gives back exactly the
// texts that were put in, and each argument's raw pieces start where it was written.
TEST(Command, QuotedTextsOfAnyCharacters)
{
    const QString strAlphabet = QStringLiteral(",()[]; /=.$x \\\"");
    // A fixed start value and a generator written out here give the same 400 cases on every run
    // and platform, so a failure can be repeated.
    uint32_t nState = 12345u;
    const auto nNext = [&nState](uint32_t n)
    {
        nState = nState * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after a few steps, so they are dropped before
        // the remainder is taken. The result lies between 0 and n - 1, so n must not be 0.
        return (nState >> 8) % n;
    };
    for (int iCase = 0; iCase < 400; ++iCase)
    {
        QStringList astrTexts;
        QString strArguments;
        const int nArguments = 1 + int(nNext(4));
        for (int k = 0; k < nArguments; ++k)
        {
            QString strInside;
            // Between 0 and 8 characters are drawn. Counting down makes n == 1 the last one, which
            // is where a backslash is replaced. Elsewhere it may even stand before an escaped
            // quote: the quote still follows a backslash and ends nothing.
            for (int n = int(nNext(9)); n > 0; --n)
            {
                const QChar c = strAlphabet[int(nNext(uint32_t(strAlphabet.size())))];
                // A quote inside is written escaped, and a backslash never ends the text (it
                // would escape the closing quote).
                if (c == QLatin1Char('"'))
                    strInside += QStringLiteral("\\\"");
                else
                    strInside += c == QLatin1Char('\\') && n == 1 ? QLatin1Char('x') : c;
            }
            const QString strQuoted = QLatin1Char('"') + strInside + QLatin1Char('"');
            astrTexts << strQuoted;
            if (k > 0)
                strArguments += QLatin1Char(',');
            strArguments += QString(int(nNext(3)), QLatin1Char(' ')) + strQuoted +
                            QString(int(nNext(3)), QLatin1Char(' '));
        }
        const QString strStatement = QStringLiteral("r = A.b(") + strArguments + QLatin1Char(')');
        auto po = YCommand::poParse(strStatement, "");
        ASSERT_TRUE(po) << strStatement.toStdString();
        EXPECT_EQ(po->astrArguments(), astrTexts) << strStatement.toStdString();
        // Joining the raw pieces must restore the argument text with its blanks. A cut at a quoted
        // comma would not show here, as the join would put the comma back; the loop below catches
        // it.
        EXPECT_EQ(po->astrRawArguments().join(QLatin1Char(',')), strArguments) << strStatement.toStdString();
        // Each argument is a single raw piece here, so argument k begins at raw piece k.
        for (int k = 0; k < nArguments; ++k)
            EXPECT_EQ(po->astrRawArgumentsFrom(k).first().trimmed(), astrTexts[k])
                << strStatement.toStdString();
    }
}

TEST(Command, TextRoundTrip)
{
    // The text form normalises what surrounds the arguments but keeps the arguments as written,
    // blanks included. A missing range is written as "[]", a single index as a pair, and text
    // after the call is dropped. Parsing that form again must not change it any further.
    const std::pair<const char*, const char*> aCases[] = {
        {"x, y = Project.Boolean(a, b)[2,3]", "x, y = Project.Boolean(a, b)[2,3]"},
        {"x,y=Project.Boolean( a ,b )", "x, y = Project.Boolean( a ,b )[]"},
        {"Project.Do()", "Project.Do()[]"},
        {"Project.Do(1)[5]", "Project.Do(1)[5,5]"},
        {"  Project.Do([1, 2], f(3, 4))  trailing", "Project.Do([1, 2], f(3, 4))[]"},
    };
    for (const auto& [szIn, szOut] : aCases)
    {
        auto po = YCommand::poParse(szIn, "");
        ASSERT_TRUE(po);
        EXPECT_EQ(po->strToString(), szOut);
        EXPECT_EQ(YCommand::poParse(po->strToString(), "")->strToString(), szOut);
    }
    YCommand oBuilt("App", "Run", {"1", "two"}, {"r"});
    EXPECT_EQ(oBuilt.strToString(), "r = App.Run(1, two)[]");
    YCommand oCopy(oBuilt);
    // The range is set on the copy only; the original was printed with "[]" just above.
    oCopy.SetRange(1, 2);
    EXPECT_EQ(oCopy.strToString(), "r = App.Run(1, two)[1,2]");
}

TEST(Command, ScriptsAndComments)
{
    // The last statement needs no semicolon.
    auto vec = YCommand::oParseScript("A.b(); // note\nC.d(1)", "");
    ASSERT_EQ(vec.size(), 2u);
    EXPECT_EQ(vec[1]->strCommand(), "d");
    EXPECT_TRUE(YCommand::oParseScript("// only a comment\n   // another", "").empty());

    const std::pair<const char*, const char*> aStrip[] = {
        {"a://b", "a://b"},
        {"x(1) // c", "x(1) "},
        {"x(1);// c", "x(1);"},
        {"f(\"// not\") // yes", "f(\"// not\") "},
        {"f(\"\\\" // still quoted\")", "f(\"\\\" // still quoted\")"},
        {"// all\nB.c()", "\nB.c()"},
        {"a,//b\nc)//d", "a,\nc)"},
        {"", ""},
    };
    for (const auto& [szIn, szOut] : aStrip)
        EXPECT_EQ(strYStripScriptComments(szIn), szOut) << szIn;

    CErrorRecorder oErrors;
    // Without the flag a script is cut at every semicolon, even in quotes. C.d("x;y") falls into
    // two halves, each reported as an error of its own, and the parser goes on to E.f().
    vec = YCommand::oParseScript("A.b(1); garbage; C.d(\"x;y\"); E.f()", "");
    ASSERT_EQ(vec.size(), 2u);
    EXPECT_EQ(vec[0]->strReceiver(), "A");
    EXPECT_EQ(vec[1]->strReceiver(), "E");
    EXPECT_EQ(oErrors.astrErrors, (QStringList{"Script syntax error: garbage", "Script syntax error: C.d(\"x",
                                               "Script syntax error: y\")"}));
    EXPECT_EQ(strYLastError(true), "Script syntax error: y\")");
}

TEST(Command, Resolve)
{
    YEnvironment oLocal;
    oLocal.AddVariable(std::make_shared<YVariable>("size", QStringLiteral("12")));
    YEnvironment::oGlobal().AddVariable(
        std::make_shared<YVariable>("GlobalOnly", QStringLiteral("[g1, g2]")));
    YEnvironment::oGlobal().AddVariable(std::make_shared<YVariable>("size", QStringLiteral("99")));
    // Names are matched regardless of case, and the local environment goes before the global one,
    // so both spellings of size give 12 and not 99. A list gives its first element, g1, and an
    // unknown name gives empty text. The range is not carried over to the resolved command.
    auto po = YCommand::poParse("r = Project.Do($Size, $globalonly, $none, x, $size)[1,2]", "");
    ASSERT_TRUE(po);
    auto poResolved = po->poResolve(&oLocal);
    EXPECT_EQ(poResolved->astrArguments(), (QStringList{"12", "g1", "", "x", "12"}));
    // Raw pieces keep their blanks, so " $globalonly" is no reference.
    EXPECT_EQ(poResolved->astrRawArguments(), (QStringList{"12", " $globalonly", " $none", " x", " $size"}));
    EXPECT_FALSE(poResolved->bHasRange());
    EXPECT_EQ(poResolved->astrResultNames(), QStringList{"r"});
    // With no local environment, the global value is found.
    EXPECT_EQ(po->poResolve(nullptr)->astrArguments()[0], "99");
}

TEST(Command, ArgumentTypesAndMemory)
{
    EXPECT_EQ(YCommand("A", "b", {"1", "1e3", "x"}).strArgumentTypes(), "int,float,string");
    // An argument is an int if it reads as a whole number, blanks around it allowed, then a float,
    // otherwise a string. Empty text is a string.
    EXPECT_EQ(YCommand("A", "b", {"3", "2.5", "abc", "-7", "", " 4 "}).strArgumentTypes(),
              "int,float,string,int,string,int");
    EXPECT_EQ(YCommand("A", "b").strArgumentTypes(), "");

    YCommand oEmpty{QString(), QString()};
    EXPECT_EQ(oEmpty.lnApproxRAMUsage(), 104);
    auto po = YCommand::poParse("Project.Do(1, 2)", "");
    EXPECT_GT(po->lnApproxRAMUsage(), 104 + 8 * 4);
}

TEST(Command, IntPair)
{
    struct SCase
    {
        const char* sz;
        bool bOk;
        int i, j;
    };
    // One number fills both values, and a "Vector(...)" wrapper is accepted in any case. A third
    // number, or a comma with nothing after it, is refused.
    const SCase aCases[] = {
        {"5", true, 5, 5},           {" 2 , 3 ", true, 2, 3}, {"Vector(1,2)", true, 1, 2},
        {"vector( 7 )", true, 7, 7}, {"1,2,3", false, 0, 0},  {"x", false, 0, 0},
        {"1,", false, 0, 0},         {"", false, 0, 0},       {"-4,+5", true, -4, 5},
    };
    for (const SCase& o : aCases)
    {
        // Starting from -100, a value no case expects, shows that a successful call really sets
        // both. After a refused call they aren't compared.
        int i = -100, j = -100;
        EXPECT_EQ(bY2IntVectorFromString(o.sz, i, j), o.bOk) << o.sz;
        if (o.bOk)
        {
            EXPECT_EQ(i, o.i) << o.sz;
            EXPECT_EQ(j, o.j) << o.sz;
        }
    }
}

// A script file: each command knows where its statement starts, syntax errors name the
// statement's line and column, and text after a call (a missing ";") is refused with the
// place where the ";" is missing. Without the flag the same script parses as before.
TEST(Command, ScriptFilePositionsAndMissingSemicolons)
{
    // The bracket quoted in C.d("(") must not be counted, or the end of that call would be missed.
    // No semicolon follows E.f(2), so its statement runs on to the one after I.j(4), and all three
    // calls are lost with it.
    const QString strScript = "// a comment line\n"
                              "A.b(1);\n"
                              "  x = C.d(\"(\") // a call spanning\n"
                              "  ;  E.f(2)\n"
                              "G.h(3)\n"
                              "I.j(4);\n"
                              "broken;\n"
                              "K.l(5)[1,2];";
    CErrorRecorder oErrors;
    const auto vec = YCommand::oParseScript(strScript, "", true);
    ASSERT_EQ(vec.size(), 3u);
    // Lines and columns count from 1 and mark the start of the statement, not of the call: "x =
    // C.d" is at column 3, where x stands.
    const std::tuple<const char*, int, int> aExpected[] = {{"b", 2, 1}, {"d", 3, 3}, {"l", 8, 1}};
    for (size_t n = 0; n < vec.size(); ++n)
    {
        const auto& [szCommand, iLine, iColumn] = aExpected[n];
        EXPECT_EQ(vec[n]->strCommand(), szCommand);
        EXPECT_EQ(vec[n]->iLine(), iLine) << szCommand;
        EXPECT_EQ(vec[n]->iColumn(), iColumn) << szCommand;
        // Copies and resolved commands keep the position; the range still parses.
        EXPECT_EQ(YCommand(*vec[n]).iLine(), iLine);
        EXPECT_EQ(vec[n]->poResolve(nullptr)->iLine(), iLine);
    }
    EXPECT_TRUE(vec[2]->bHasRange());
    EXPECT_EQ(
        oErrors.astrErrors,
        (QStringList{"Script syntax error: E.f(2) G.h(3) I.j(4) (line 4, column 6): text follows the call at "
                     "line 5, column 1; is a \";\" missing before it?",
                     "Script syntax error: broken (line 7, column 1)"}));

    // Without the flag: no positions, and the statement with text after its call is one
    // command, as the grammar cuts it.
    CErrorRecorder oPlain;
    const auto vecPlain = YCommand::oParseScript(strScript, "", false);
    // The extra command is E.f(2): the calls after it on the next lines are dropped without an
    // error. A line of 0 means that no position is known.
    ASSERT_EQ(vecPlain.size(), 4u);
    EXPECT_EQ(vecPlain[0]->iLine(), 0);
    EXPECT_EQ(vecPlain[2]->strCommand(), "f");
    EXPECT_EQ(oPlain.astrErrors, QStringList{"Script syntax error: broken"});
}
