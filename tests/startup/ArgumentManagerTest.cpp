/*
 * Checks how a command line is split into arguments, flags and one input that decides what gets
 * opened. A manager splits the line when it is built; ProcessInputArguments then picks the input,
 * so the table test calls it before asking for type, app or file. The flag test shows that flags
 * are ready without that step. The rest covers the process's own command line, which must survive
 * being joined and split again, and the zero padding of numbered file names.
 */
#include "Startup/ArgumentManager.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Kv;

namespace
{

// One row of the table: a command line and what a manager built from it has to report.
struct SCase
{
    const char* szName;
    QString strCommandLine; // "<dir>" stands for an existing folder
    // The expected split, program name included; flags stay in this list together with their dash.
    QStringList astrArguments;
    // Input type as a number. In the rows below it is 3 when a script is the input, 2 for a voxel
    // file, 1 for a package or no input, and 0 for a folder.
    int eInput;
    QString strApp;
    QString strFile;
};

} // namespace

// Two rows deserve a look: an empty pair of quotes flips what counts as quoted, so the rest
// becomes the one argument " a b"; and a -logpath value is passed over as input even when it ends
// like a script.
TEST(ArgumentManager, SplitsFlagsAndInputs)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    const QString strDir = oDir.path();
    // No Marrow or Quillon app ships in the test build's resources: those inputs give an
    // empty app.
    const SCase aCases[] = {
        {"quoted program and argument",
         "\"/opt/plexa core/PlexaCore\" \"my part.kvscript\" word",
         {"/opt/plexa core/PlexaCore", "my part.kvscript", "word"},
         3,
         "",
         "my part.kvscript"},
        {"empty quotes switch sides", "prog \"\" a b", {"prog", " a b"}, 1, "", ""},
        {"first input counts",
         "prog a.kvscript b.kvapp",
         {"prog", "a.kvscript", "b.kvapp"},
         3,
         "",
         "a.kvscript"},
        {"package ending in capitals", "prog PART.KVAPP", {"prog", "PART.KVAPP"}, 1, "PART.KVAPP", ""},
        {"voxel file without its viewer app", "prog v.kzd", {"prog", "v.kzd"}, 2, "", "v.kzd"},
        {"no input", "prog", {"prog"}, 1, "", ""},
        {"flag value is also an input",
         "prog -withoutui <dir>",
         {"prog", "-withoutui", "<dir>"},
         0,
         "<dir>",
         ""},
        {"log folder is never the input", "prog -logpath <dir>", {"prog", "-logpath", "<dir>"}, 1, "", ""},
        {"log folder named like a script",
         "prog -logpath logs.kvscript s.kvscript",
         {"prog", "-logpath", "logs.kvscript", "s.kvscript"},
         3,
         "",
         "s.kvscript"},
    };
    for (const SCase& o : aCases)
    {
        // Names the row in the message of any failure inside the loop.
        SCOPED_TRACE(o.szName);
        // A copy, because QString::replace changes the string in place and the table is const.
        QString strLine = o.strCommandLine;
        CArgumentManager oArguments(strLine.replace("<dir>", strDir));
        oArguments.ProcessInputArguments();
        QStringList astrExpected = o.astrArguments;
        // The placeholder is replaced on the expected side too, since the temporary folder has a
        // new name on each run.
        astrExpected.replaceInStrings("<dir>", strDir);
        EXPECT_EQ(oArguments.arguments(), astrExpected);
        EXPECT_EQ(oArguments.eInputType(), o.eInput);
        EXPECT_EQ(oArguments.strApp(), QString(o.strApp).replace("<dir>", strDir));
        EXPECT_EQ(oArguments.strFile(), o.strFile);
    }
}

TEST(ArgumentManager, FlagsByLowerCaseNameWithValues)
{
    // Holds four flags. "--logpath" is followed by another flag, so it gets no value, while
    // "-logpath" takes "/tmp/logs".
    CArgumentManager oArguments("prog -WithoutUI s.kvscript --logpath -logpath /tmp/logs -makedoc");
    EXPECT_TRUE(oArguments.bFlagExists("withoutui"));
    // The case of the lookup name does not matter either, and the value keeps its own spelling.
    EXPECT_EQ(oArguments.strGetFlag("WITHOUTUI"), "s.kvscript");
    // Two dashes leave one in the name.
    EXPECT_TRUE(oArguments.bFlagExists("-logpath"));
    EXPECT_FALSE(oArguments.bFlagHasValue("-logpath"));
    EXPECT_EQ(oArguments.strGetFlag("logpath"), "/tmp/logs");
    // A flag at the end has no value.
    EXPECT_TRUE(oArguments.bFlagExists("makedoc"));
    EXPECT_FALSE(oArguments.bFlagHasValue("makedoc"));
    EXPECT_TRUE(oArguments.bIsInternalMode());
    // Lookups create nothing.
    EXPECT_FALSE(oArguments.bFlagExists("makeshaperapi"));
    // Still withoutui, -logpath, logpath and makedoc: asking for makeshaperapi above added no
    // fifth entry.
    EXPECT_EQ(oArguments.flags().size(), 4);
    // Nothing in the test assigns this pointer; the manager registers itself as the global one.
    EXPECT_EQ(CArgumentManager::m_poGlobal, &oArguments);
}

TEST(ArgumentManager, ProcessCommandLineQuotesArgumentsWithBlanks)
{
    // The test program's own command line comes back as its arguments.
    const QString strLine = CArgumentManager::strProcessCommandLine();
    // Splitting must undo the quoting, or a program path with blanks would break into several
    // arguments.
    CArgumentManager oArguments(strLine);
    ASSERT_FALSE(oArguments.arguments().isEmpty());
    // Only the end is compared, because the folder in front depends on where the test was built
    // and how it was started.
    EXPECT_TRUE(oArguments.arguments().first().endsWith("test_startup"));
}

TEST(ArgumentManager, NumberedFileName)
{
    // The 4 is a minimum width: 7 is padded to "0007", while the six digits of 123456 are kept
    // whole.
    EXPECT_EQ(strYNumberedFileName(7, 4, "slice_", ".png"), "slice_0007.png");
    EXPECT_EQ(strYNumberedFileName(123456, 4, "slice_", ".png"), "slice_123456.png");
}
