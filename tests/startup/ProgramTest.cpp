// The PlexaCore program run as a process without a display, as a user starts it.

#include "Executors/CSharpExecutor.h"
#include "Executors/WebServiceBaseUrl.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>

namespace
{

// A child that ends with the test process: a run is waited for as long as it takes, so when the
// test runner's timeout ends a hanging test, its program must not stay behind.
class CChildProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

struct SRun
{
    int iExit = -1;
    QString strOutput; // standard output
    QString strErrors; // standard error
    QString strLog;    // the log file, wherever it ended
    QString strLogPath;
};

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program ends at once without the .NET host.
        if (CSharpExecutor::strFindHostLibrary().isEmpty())
            GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
        ASSERT_TRUE(m_oDir.isValid());
    }

    QString strPath(const QString& strName) const { return m_oDir.filePath(strName); }

    void Write(const QString& strName, const QByteArray& oBytes) const
    {
        QFile oFile(strPath(strName));
        ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
        ASSERT_EQ(oFile.write(oBytes), oBytes.size());
    }

    // Runs the program in the temporary folder; the user folders lie inside it too (in
    // "user", or the folder given).
    SRun oRun(const QStringList& astrArguments, const QString& strUserRoot = QString()) const
    {
        CChildProcess oProcess;
        QProcessEnvironment oEnvironment = QProcessEnvironment::systemEnvironment();
        oEnvironment.remove("DISPLAY");
        oEnvironment.remove("WAYLAND_DISPLAY");
        oEnvironment.insert("PLEXA_USER_ROOT", strUserRoot.isEmpty() ? strPath("user") : strUserRoot);
        // Under the leak checker: the hosted .NET runtime lives until the process ends.
        oEnvironment.insert("LSAN_OPTIONS", oEnvironment.value("LSAN_OPTIONS") +
                                                ":print_suppressions=0:suppressions=" PLEXA_TEST_DATA_DIR
                                                "/lsan-dotnet.supp");
        oProcess.setProcessEnvironment(oEnvironment);
        oProcess.setWorkingDirectory(m_oDir.path());
        oProcess.start(PLEXA_PROGRAM, astrArguments);
        SRun o;
        // Until the program ends, however long the machine's load or the sanitizer build makes
        // it take (a 64 MB script, say): a hang is the test runner's timeout to report.
        if (!oProcess.waitForFinished(-1))
            return o;
        o.iExit = oProcess.exitStatus() == QProcess::NormalExit ? oProcess.exitCode() : -2;
        o.strOutput = QString::fromUtf8(oProcess.readAllStandardOutput());
        o.strErrors = QString::fromUtf8(oProcess.readAllStandardError());
        // The newest log anywhere below the folder.
        QDateTime oNewest;
        QDirIterator it(m_oDir.path(), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString strFile = it.next();
            if (o.strLogPath.isEmpty() || it.fileInfo().lastModified() > oNewest)
            {
                oNewest = it.fileInfo().lastModified();
                o.strLogPath = strFile;
            }
        }
        if (o.strLogPath.isEmpty())
            return o;
        QFile oLog(o.strLogPath);
        if (oLog.open(QIODevice::ReadOnly))
            o.strLog = QString::fromUtf8(oLog.readAll());
        QFile::remove(o.strLogPath);
        return o;
    }

    QTemporaryDir m_oDir;
};

// The texts of the log lines in order, without time stamps.
QStringList astrLogTexts(const QString& strLog)
{
    QStringList astr;
    for (const QString& strLine : strLog.split('\n', Qt::SkipEmptyParts))
        astr << strLine.mid(strLine.indexOf(' ') + 1);
    return astr;
}

// Whether the lines hold the texts in this order (others may come between).
bool bInOrder(const QStringList& astrLines, const QStringList& astrTexts)
{
    int iNext = 0;
    for (const QString& strLine : astrLines)
        if (iNext < astrTexts.size() && strLine.contains(astrTexts[iNext]))
            ++iNext;
    return iNext == astrTexts.size();
}

} // namespace

TEST_F(ProgramTest, ScriptRunsCommandsThenRecipe)
{
    Write("part.kvscript", "// a comment\nSetProperty(Name, part);\nSetVoxelsPerUnit(12.5);\n");
    const SRun o = oRun({"-withoutui", "part.kvscript"});
    EXPECT_EQ(o.iExit, 0);
    // The launcher's two lines, exactly.
    EXPECT_TRUE(QRegularExpression(
                    "^Starting Plexa Core!\n\\[Build\\] exe=" + QRegularExpression::escape(PLEXA_PROGRAM) +
                    " \\| compiled=\\w{3} [ \\d]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d \\| version=5\\.23\\.3\n$")
                    .match(o.strOutput)
                    .hasMatch())
        << o.strOutput.toStdString();
    // The log moved beside the script.
    EXPECT_EQ(QFileInfo(o.strLogPath).absolutePath(), QFileInfo(m_oDir.path()).absoluteFilePath());
    const QStringList astrLines = astrLogTexts(o.strLog);
    EXPECT_TRUE(bInOrder(astrLines, {"[Build       ] exe=", "Build:        5.23.3", "Mode:         Desktop",
                                     "Platform:     ", "OS:           ", "CPU:          ", "CPU features: ",
                                     "SIMD width:   ", "CPU threads:  ", "RAM size:     ",
                                     "Non-interactive mode", "Executing script: part.kvscript",
                                     "Processing recipe with a voxel size of 12.50 voxels per unit.",
                                     "[Recipe      ] Recipe thread finished after "}))
        << o.strLog.toStdString();
    EXPECT_FALSE(o.strLog.contains("[Error"));
}

TEST_F(ProgramTest, ScriptFailures)
{
    Write("unknown.kvscript", "SetVoxelsPerUnit(10);\nExplode(3);\n");
    Write("syntax.kvscript", "SetVoxelsPerUnit(10;\n");
    Write("bad.kvscript", "SetVoxelsPerUnit(-3);\n");
    Write("v.kzd", "not a voxel file");
    struct SCase
    {
        QStringList astrArguments;
        int iExit;
        QString strLogged;
    };
    const SCase aCases[] = {
        {{"-withoutui", "missing.kvscript"}, 1, "[Error       ] missing.kvscript: Error opening file."},
        {{"unknown.kvscript"}, 1, "[Error       ] Unknown command: Explode"},
        {{"syntax.kvscript"}, 1, "[Error       ] Script syntax error: SetVoxelsPerUnit(10"},
        {{"bad.kvscript"},
         1,
         "[Error       ] SetVoxelsPerUnit: expected a positive number of voxels per unit."},
        // The viewer app is not shipped: a voxel file ends as a run without a script.
        {{"-withoutui", "v.kzd"}, 1, "[Error       ] : Error opening file."},
        {{"-makeshaperapi"}, 3, "[Error       ] makeshaperapi requires at least an output file name."},
    };
    for (const SCase& oCase : aCases)
    {
        SCOPED_TRACE(oCase.astrArguments.join(' ').toStdString());
        const SRun o = oRun(oCase.astrArguments);
        EXPECT_EQ(o.iExit, oCase.iExit);
        EXPECT_TRUE(o.strLog.contains(oCase.strLogged)) << o.strLog.toStdString();
    }
}

// What a person at the terminal sees of a script run: every error and warning line, as the
// log has it, on standard error; a syntax error names the statement's line and column (a
// missing ";" where it is missing), a shaper's error the line of its statement.
TEST_F(ProgramTest, TerminalShowsErrorsWithTheirLines)
{
    Write("lines.kvscript", "SetVoxelsPerUnit(2);\n"
                            "part = OpenModelFile(\"nothere.stl\");\n"
                            "Shell(part, \"inside\", 1)\n"
                            "SetProperty(a, b);\n"
                            "field = Voxelize(part);\n"
                            "ExportVoxelsToSTLFile(field, \"out/part.stl\");\n");
    const SRun o = oRun({"-withoutui", "lines.kvscript"});
    EXPECT_EQ(o.iExit, 1);
    const QStringList astrShown = o.strErrors.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(astrShown.isEmpty()) << o.strLog.toStdString();
    const QStringList astrLog = o.strLog.split('\n');
    for (const QString& str : astrShown)
        EXPECT_TRUE(astrLog.contains(str)) << str.toStdString();
    const QStringList astrTexts = astrLogTexts(astrShown.join('\n'));
    EXPECT_TRUE(
        astrTexts.contains("[Error       ] Script syntax error: Shell(part, \"inside\", 1) SetProperty(a, b) "
                           "(line 3, column 1): text follows the call at line 4, column 1; is a \";\" "
                           "missing before it?"))
        << o.strErrors.toStdString();
    EXPECT_TRUE(
        astrTexts.contains("[Error       ] OpenModelFile: Error reading mesh file nothere.stl (line 2)"))
        << o.strErrors.toStdString();
    // Only errors and warnings: the run's other lines stay in the log.
    for (const QString& str : astrTexts)
        EXPECT_TRUE(str.startsWith("[Error") || str.startsWith("[Warning")) << str.toStdString();
}

// A shaper that turns a solid into nothing keeps its result and warns, naming the statement's
// line: here an inward offset deeper than the part is thick.
TEST_F(ProgramTest, EmptyResultsAreWarned)
{
    // A tetrahedron of 10 mm, counter-clockwise seen from outside.
    Write("tetra.stl",
          "solid t\n"
          "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 10 0\nvertex 10 0 0\nendloop\nendfacet\n"
          "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 0 10\nendloop\nendfacet\n"
          "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 10\nvertex 0 10 0\nendloop\nendfacet\n"
          "facet normal 1 1 1\nouter loop\nvertex 10 0 0\nvertex 0 10 0\nvertex 0 0 10\nendloop\nendfacet\n"
          "endsolid t\n");
    Write("empty.kvscript", "SetVoxelsPerUnit(2);\n"
                            "part = OpenModelFile(\"tetra.stl\");\n"
                            "solid = Voxelize(part);\n"
                            "gone = Offset(solid, -20);\n"
                            "ExportVoxelsToKZDFile(gone, \"out/gone.kzd\");\n");
    const SRun o = oRun({"-withoutui", "empty.kvscript"});
    EXPECT_TRUE(o.strErrors.contains(
        "[Warning     ] Offset: the result is empty, although the input is not (line 4)\n"))
        << o.strErrors.toStdString() << o.strLog.toStdString();
}

// Started with nothing to run, the program says so and how it is started; an app folder
// without an assembly says where the assembly was looked for.
TEST_F(ProgramTest, UsageAndWhereTheAssemblyWasLookedFor)
{
    for (const QStringList& astrArguments : {QStringList{}, QStringList{"-withoutui", "no-such-app"}})
    {
        SCOPED_TRACE(astrArguments.join(' ').toStdString());
        const SRun o = oRun(astrArguments);
        EXPECT_EQ(o.iExit, 1);
        EXPECT_TRUE(o.strErrors.contains("Usage: PlexaCore <script.kvscript> [-logpath <folder>]\n"))
            << o.strErrors.toStdString();
        EXPECT_TRUE(o.strErrors.contains("scripts/run.sh -withoutui my.kvscript -logpath logs\n"));
        EXPECT_TRUE(
            o.strErrors.contains("[Error       ] No input given: name a command script (.kvscript), an "
                                 "app folder or an app package (.kvapp)."))
            << o.strErrors.toStdString();
        EXPECT_EQ(o.strErrors.contains("Not an input: no-such-app"), !astrArguments.isEmpty());
    }
    ASSERT_TRUE(QDir().mkpath(strPath("bare")));
    const SRun o = oRun({"-withoutui", "bare"});
    EXPECT_EQ(o.iExit, 100);
    EXPECT_TRUE(o.strErrors.contains("[Error       ] No C# assembly found: looked for bin/*.dll in " +
                                     QFileInfo(strPath("bare")).absoluteFilePath() + "\n"))
        << o.strErrors.toStdString();
}

TEST_F(ProgramTest, LogGoesToTheLogFolder)
{
    Write("s.kvscript", "SetVoxelsPerUnit(10);\n");
    const SRun o = oRun({"-withoutui", "s.kvscript", "-logpath", "logs"});
    EXPECT_EQ(o.iExit, 0);
    EXPECT_EQ(QFileInfo(o.strLogPath).absolutePath(), QFileInfo(strPath("logs")).absoluteFilePath());
    // A script that does not open leaves the log in the user's logs folder.
    const SRun oMissing = oRun({"-withoutui", "missing.kvscript"});
    EXPECT_EQ(oMissing.iExit, 1);
    EXPECT_TRUE(oMissing.strLogPath.startsWith(strPath("user"))) << oMissing.strLogPath.toStdString();
    // An app run without a window moves it there before the app loads (this app has no
    // assembly: exit 100).
    ASSERT_TRUE(QDir().mkpath(strPath("app")));
    const SRun oApp = oRun({"-withoutui", "app", "-logpath", "applogs"});
    EXPECT_EQ(oApp.iExit, 100);
    EXPECT_EQ(QFileInfo(oApp.strLogPath).absolutePath(), QFileInfo(strPath("applogs")).absoluteFilePath());
    const qsizetype iMoved = oApp.strLog.indexOf("[Info        ] Log file moved to: ");
    EXPECT_GE(iMoved, 0) << oApp.strLog.toStdString();
    EXPECT_GT(oApp.strLog.indexOf("No C# assembly found."), iMoved) << oApp.strLog.toStdString();
}

TEST_F(ProgramTest, UserFoldersThatCannotBeMadeAreWarnedOfAndTheRunEnds)
{
    // A regular file where a per-user folder, or the user root itself, should go: the run
    // ends as usual and its log (moved beside the script) names the folder it could not make.
    // Without a logs folder no log is written at all, yet the run ends all the same.
    Write("s.kvscript", "SetVoxelsPerUnit(10);\n");
    Write("file", "not a folder");
    const struct
    {
        const char* szRoot;
        const char* szBlocker; // made a regular file before the run
        const char* szWarning;
    } aCases[] = {
        {"home1", "home1/AppData", "Couldn't create the settings folder: "},
        {"home2", "home2/Documents", "Couldn't create the documents folder: "},
        {"home3", "home3/AppLocalData", nullptr},
        {"file/home", nullptr, nullptr},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szRoot);
        if (c.szBlocker)
        {
            ASSERT_TRUE(QDir().mkpath(strPath(c.szRoot)));
            Write(c.szBlocker, "not a folder");
        }
        const SRun o = oRun({"-withoutui", "s.kvscript"}, strPath(c.szRoot));
        EXPECT_EQ(o.iExit, 0) << o.strOutput.toStdString();
        if (c.szWarning)
            EXPECT_TRUE(o.strLog.contains(QStringLiteral("[Warning     ] ") + c.szWarning +
                                          strPath(c.szBlocker) + "/PlexaCore"))
                << o.strLog.toStdString();
        else
            EXPECT_TRUE(o.strLogPath.isEmpty()) << o.strLogPath.toStdString();
    }
}

TEST_F(ProgramTest, OldLogsAreSweptAtStart)
{
    // Eleven old logs: with the new one the twelve newest would be kept but for the default
    // limit of ten, so the two oldest go when the run's log is made.
    const QString strLogs = strPath("user/AppLocalData/PlexaCore");
    ASSERT_TRUE(QDir().mkpath(strLogs));
    for (int i = 0; i < 11; ++i)
    {
        const QString strOld = QStringLiteral("%1/old%2.log").arg(strLogs).arg(i);
        Write(QDir(m_oDir.path()).relativeFilePath(strOld), "old");
        QFile oFile(strOld);
        ASSERT_TRUE(oFile.open(QIODevice::ReadWrite));
        ASSERT_TRUE(oFile.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * (i + 1)),
                                      QFileDevice::FileModificationTime));
    }
    Write("s.kvscript", "SetVoxelsPerUnit(10);\n");
    const SRun o = oRun({"-withoutui", "s.kvscript"});
    EXPECT_EQ(o.iExit, 0);
    QStringList astrKept = QDir(strLogs).entryList({"old*.log"}, QDir::Files, QDir::Name);
    astrKept.sort();
    QStringList astrExpected;
    for (int i = 0; i < 9; ++i)
        astrExpected << QStringLiteral("old%1.log").arg(i);
    EXPECT_EQ(astrKept, astrExpected);
}

TEST_F(ProgramTest, KeysAndValuesAProjectFileCannotCarryAreRefusedAndSavesGoOn)
{
    // A good project file first; then a script that sets keys and a value no file can carry
    // among good ones and saves over it: each refusal names its key, the save holds the rest,
    // and nothing but the new file is left.
    Write("first.kvscript", "SetProperty(name, first);\nSaveProjectFile(p.kvproject);\n");
    const SRun oFirst = oRun({"-withoutui", "first.kvscript"});
    ASSERT_EQ(oFirst.iExit, 0) << oFirst.strLog.toStdString();
    Write("second.kvscript", "SetProperty(my key, 1);\nSetProperty(note, x\x01y\x0Bz);\n"
                             "OverrideMaterialProperty(my key, 2);\nSetProperty(name, second);\n"
                             "SaveProjectFile(p.kvproject);\n");
    const SRun o = oRun({"-withoutui", "second.kvscript"});
    EXPECT_EQ(o.iExit, 1);
    for (const char* sz :
         {"[Error       ] SetProperty: \"my key\" cannot be a key",
          "[Error       ] SetProperty: the value of \"note\" holds the character U+0001, which a "
          "project file cannot store",
          "[Error       ] OverrideMaterialProperty: \"my key\" cannot be a key"})
        EXPECT_TRUE(o.strLog.contains(QString::fromUtf8(sz))) << sz << "\n" << o.strLog.toStdString();
    EXPECT_FALSE(o.strLog.contains("Error writing")) << o.strLog.toStdString();
    EXPECT_EQ(QDir(m_oDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"first.kvscript", "p.kvproject", "second.kvscript"}));
    QProcess oUnzip;
    oUnzip.start("unzip", {"-p", strPath("p.kvproject"), "manifest.xml"});
    ASSERT_TRUE(oUnzip.waitForFinished(30000));
    const QString strManifest = QString::fromUtf8(oUnzip.readAllStandardOutput());
    EXPECT_TRUE(strManifest.contains("name=\"second\"")) << strManifest.toStdString();
    EXPECT_FALSE(strManifest.contains("my key")) << strManifest.toStdString();
}

TEST_F(ProgramTest, DeepMaterialProfilesAreCutAtTheDepthLimit)
{
    // A printer profile 100,000 material groups deep and one 50 deep: both load, the first
    // down to the limit with one line about the rest.
    for (const auto& [szName, nDepth] : {std::pair{"deep.xml", 100000}, std::pair{"shallow.xml", 50}})
    {
        Write(szName, "<PrinterFamily family=\"" + QByteArray(szName) + "\"><Printer model=\"P\">\n" +
                          QByteArray("<MaterialGroup name=\"G\">\n").repeated(nDepth) +
                          "<Material name=\"Bottom\"/>\n" +
                          QByteArray("</MaterialGroup>\n").repeated(nDepth) + "</Printer></PrinterFamily>\n");
    }
    Write("profiles.kvscript", "LoadPrinterProfile(deep.xml);\nLoadPrinterProfile(shallow.xml);\n");
    const SRun o = oRun({"-withoutui", "profiles.kvscript"});
    EXPECT_EQ(o.iExit, 0) << o.strLog.toStdString();
    EXPECT_EQ(
        o.strLog.count("[XML Profiles] Error: Material profile elements nested deeper than 256 levels at "
                       "line 258 are skipped"),
        1)
        << o.strLog.toStdString();
    EXPECT_FALSE(o.strLog.contains("[Error")) << o.strLog.toStdString();
}

TEST_F(ProgramTest, LatinScriptFallsBack)
{
    // "é" as the single byte E9: not UTF-8.
    Write("latin.kvscript", "SetVoxelsPerUnit(10);\nSetProperty(caf\xe9, 1);\nd\xe9j\xe0();\n");
    const SRun o = oRun({"latin.kvscript"});
    EXPECT_EQ(o.iExit, 1); // the unknown command
    EXPECT_TRUE(
        o.strLog.contains("[Warning     ] Recipe file isn't encoded in UTF-8, and it contains non-ASCII "
                          "characters. Falling back to local codepage."));
    EXPECT_TRUE(o.strLog.contains(QString::fromUtf8("Unknown command: d\u00e9j\u00e0")))
        << o.strLog.toStdString();
}

TEST_F(ProgramTest, ScriptSizeLimit)
{
    // One statement, then a comment that runs to the limit (the file grows with zero bytes).
    for (const auto& [szName, nBytes] :
         {std::pair{"limit.kvscript", 64ll << 20}, {"over.kvscript", (64ll << 20) + 1}})
    {
        Write(szName, "SetVoxelsPerUnit(10);\n// ");
        ASSERT_TRUE(QFile::resize(strPath(szName), nBytes));
    }
    const SRun oLimit = oRun({"limit.kvscript"});
    EXPECT_EQ(oLimit.iExit, 0) << oLimit.strLog.toStdString();
    const SRun o = oRun({"over.kvscript"});
    EXPECT_EQ(o.iExit, 2);
    EXPECT_TRUE(o.strLog.contains("over.kvscript: Recipe file too large (>64 MB)."));
}

namespace
{

// App runs of the recording test app; each call the app receives is a line of the record.
class AppProgramTest : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (IsSkipped())
            return;
        if (!QFileInfo::exists(PLEXA_TEST_APP "/bin/Main.dll"))
            GTEST_SKIP() << "the C# test app was not built (no .NET SDK, or its build failed: see the build "
                            "output)";
        qputenv("PLEXA_TEST_APP_RECORD", strPath("record.txt").toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("PLEXA_TEST_APP_RECORD");
        qunsetenv("PLEXA_TEST_APP_PROGRAM_RESULT");
    }

    QString strRecord() const
    {
        QFile oFile(strPath("record.txt"));
        return oFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(oFile.readAll()) : QString();
    }
};

} // namespace

TEST_F(AppProgramTest, ProgramRunsOnceOnTheMainThread)
{
    const SRun o = oRun({"-withoutui", PLEXA_TEST_APP});
    EXPECT_EQ(o.iExit, 0) << o.strLog.toStdString();
    EXPECT_EQ(strRecord(), "NonInteractiveApp.Program() main\n");
    EXPECT_TRUE(bInOrder(astrLogTexts(o.strLog), {"Non-interactive mode", "Executing non-interactive app: ",
                                                  "[Recipe      ] Recipe thread finished after "}))
        << o.strLog.toStdString();
    EXPECT_FALSE(o.strLog.contains("[Error"));
    // The app's own folders, named after its Configuration.xml.
    int nFolders = 0;
    QDirIterator it(strPath("user"), {"RecordingApp"}, QDir::Dirs, QDirIterator::Subdirectories);
    while (it.hasNext())
        nFolders += !it.next().isEmpty();
    EXPECT_GE(nFolders, 2);
}

TEST_F(AppProgramTest, AppCallsReachTheLoadedEngine)
{
    // The app's program asks the engine for the web service address through its exports and
    // logs it through them, naming the files the engine library is mapped from: one file,
    // the program's own library, so the runtime bound the copy already loaded. The line's
    // "%%" and its character beyond ASCII come through as the export's conventions say.
    const SRun o = oRun({"-withoutui", PLEXA_TEST_APP});
    EXPECT_EQ(o.iExit, 0) << o.strLog.toStdString();
    const QString strLibrary = QFileInfo(PLEXA_ENGINE_LIBRARY).canonicalFilePath();
    ASSERT_FALSE(strLibrary.isEmpty());
    EXPECT_TRUE(o.strLog.contains("[TestApp     ] Web service " + Kv::strWebServiceBaseUrl() +
                                  "; engine library " + strLibrary +
                                  QString::fromUtf8("; 100% bound \u2713\n")))
        << o.strLog.toStdString();
    EXPECT_FALSE(o.strLog.contains("[C#Executor")) << o.strLog.toStdString();
}

// What an app logs reaches the terminal too: its lines on standard output, as the log has them.
TEST_F(AppProgramTest, AppLinesGoToStandardOutput)
{
    const SRun o = oRun({"-withoutui", PLEXA_TEST_APP});
    EXPECT_EQ(o.iExit, 0) << o.strLog.toStdString();
    const QStringList astrLog = o.strLog.split('\n');
    QStringList astrAppLines;
    for (const QString& str : o.strOutput.split('\n', Qt::SkipEmptyParts))
        if (str.contains("[TestApp     ] "))
            astrAppLines << str;
    ASSERT_FALSE(astrAppLines.isEmpty()) << o.strOutput.toStdString();
    for (const QString& str : astrAppLines)
        EXPECT_TRUE(astrLog.contains(str)) << str.toStdString();
    EXPECT_TRUE(astrAppLines.first().contains("[TestApp     ] Web service ")) << o.strOutput.toStdString();
    // The engine's own lines stay in the log.
    EXPECT_FALSE(o.strOutput.contains("Executing non-interactive app")) << o.strOutput.toStdString();
}

TEST_F(AppProgramTest, ProgramAnsweringACodeIsLogged)
{
    qputenv("PLEXA_TEST_APP_PROGRAM_RESULT", "7");
    const SRun o = oRun({"-withoutui", PLEXA_TEST_APP});
    EXPECT_EQ(o.iExit, 0);
    EXPECT_TRUE(QRegularExpression(
                    "\\[C#Executor  \\] Method invocation NonInteractiveApp\\.Program\\(\\)\\S* failed "
                    "with code 7\n")
                    .match(o.strLog)
                    .hasMatch())
        << o.strLog.toStdString();
}

TEST_F(AppProgramTest, WithoutTheFlagAScriptRunsHeadlessAndAnAppIsRefused)
{
    // A command script needs no flag: it runs headless all the same.
    Write("s.kvscript", "SetVoxelsPerUnit(10);\n");
    const SRun oScript = oRun({"s.kvscript"});
    EXPECT_EQ(oScript.iExit, 0) << oScript.strLog.toStdString();
    EXPECT_TRUE(
        bInOrder(astrLogTexts(oScript.strLog), {"Non-interactive mode", "Executing script: s.kvscript",
                                                "[Recipe      ] Recipe thread finished after "}))
        << oScript.strLog.toStdString();
    EXPECT_FALSE(oScript.strLog.contains("[Error"));

    // An app folder asks for the window, which needs a display; without one its program
    // never runs.
    const SRun oApp = oRun({PLEXA_TEST_APP});
    EXPECT_EQ(oApp.iExit, 1);
    EXPECT_TRUE(oApp.strLog.contains(
        "[Error       ] Interactive mode needs a display, and there is none: run the app with -withoutui."))
        << oApp.strLog.toStdString();
    EXPECT_FALSE(oApp.strLog.contains("Non-interactive mode"));
    EXPECT_EQ(strRecord(), "");
}

TEST_F(AppProgramTest, AppsWithoutAnAssemblyThatBindsEndWith100)
{
    // No assembly; an assembly without the entry type (a framework one); a package.
    QDir().mkpath(strPath("empty/bin"));
    QDir().mkpath(strPath("other/bin"));
    const QString strFramework = QFileInfo(CSharpExecutor::strFindHostLibrary()).absolutePath() +
                                 "/../../../shared/Microsoft.NETCore.App";
    const QStringList astrVersions =
        QDir(strFramework).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_FALSE(astrVersions.isEmpty()) << strFramework.toStdString();
    ASSERT_TRUE(QFile::copy(strFramework + "/" + astrVersions.last() + "/System.Collections.dll",
                            strPath("other/bin/Main.dll")));
    Write("app.kvapp", "not a package");
    const struct
    {
        const char* szApp;
        const char* szLogText;
    } aCases[] = {
        {"empty", "No C# assembly found."},
        {"other", "Loading module "},
        {"app.kvapp", "Error opening application: "},
    };
    for (const auto& oCase : aCases)
    {
        const SRun o = oRun({"-withoutui", strPath(oCase.szApp)});
        EXPECT_EQ(o.iExit, 100) << oCase.szApp;
        EXPECT_TRUE(o.strLog.contains(oCase.szLogText)) << o.strLog.toStdString();
        EXPECT_EQ(strRecord(), "");
    }
}
