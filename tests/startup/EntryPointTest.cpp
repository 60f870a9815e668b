/*
 * Runs the engine's start-up inside the test process and checks exit codes, log lines, error
 * reports and generated files. The tests go through iRun, which fills a start-up record with a
 * processor, a build mode and a command line and hands it to EntryPoint::iExecute. A log capture
 * or error recorder must exist before the run whose output it is to hold, so it is made first and
 * kept to the scope it serves.
 */
#include "Startup/EntryPoint.h"

#include "Simd/CPUInfo.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fstream>

using namespace Kv;

namespace
{

// Start-up without the .NET host, on the given processor record and build mode.
int iRun(const QString& strCommandLine, const YCPUInfo& oCPU = YCPUInfo::oGlobal(),
         const char* szMode = "Desktop")
{
    // The record points at iRun's own parameters, which outlive the call to iExecute. argc is 1:
    // the options travel in pstrCommandLine, and argv carries just the program path, which the
    // banner test expects back after "exe=".
    EntryPoint::SStartup oStartup;
    oStartup.poCPU = &oCPU;
    oStartup.szBuildMode = szMode;
    oStartup.pstrCommandLine = &strCommandLine;
    char szProgram[] = "/opt/plexa/PlexaCore";
    char* argv[] = {szProgram, nullptr};
    return EntryPoint::iExecute(1, argv, oStartup);
}

} // namespace

TEST(EntryPoint, ProcessorWithoutSSE3EndsAfterTheBanner)
{
    TestSupport::CLogCapture oLog;
    const YCPUInfo oBlank; // no feature at all
    EXPECT_EQ(iRun("prog", oBlank), 103);
    const std::vector<std::string> aLines = oLog.aLines();
    // One build line, nine banner lines and the fatal error make eleven. The test stops here on
    // any other count, because the checks below index up to 10.
    ASSERT_EQ(aLines.size(), 11u);
    // The engine library's own compile date and time.
    EXPECT_TRUE(QRegularExpression(
                    "^\\[Build       \\] exe=/opt/plexa/PlexaCore \\| compiled=\\w{3} [ \\d]\\d \\d{4} "
                    "\\d\\d:\\d\\d:\\d\\d$")
                    .match(QString::fromStdString(aLines[0]))
                    .hasMatch())
        << aLines[0];
    const char* aszHeads[] = {
        "Build:        5.23.3", "Mode:         Desktop", "Platform:     ", "OS:           ", "CPU:          ",
        "CPU features: ",       "SIMD width:   0",       "CPU threads:  ", "RAM size:     "};
    // rfind from position 0 can match at the start alone, so this is a prefix test; what follows
    // most headings depends on the machine. i = 0 checks aLines[1] and i = 8 checks aLines[9].
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(aLines[std::size_t(i) + 1].rfind(std::string("[PlexaCore   ] ") + aszHeads[i], 0), 0u) << i;
    EXPECT_EQ(aLines[10], "[Fatal Error ] SSE3 CPU instruction set extension required but not detected.");
}

TEST(EntryPoint, WebBuildStopsBeforeTheRun)
{
    TestSupport::CLogCapture oLog;
    EXPECT_EQ(iRun("prog -withoutui missing.kvscript", YCPUInfo::oGlobal(), "Web"), 0);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_TRUE(oLog.aTexts("Fatal Error").empty());
    EXPECT_EQ(oLog.aLines().size(), 10u); // the banner only: no run, no script
    // "desktop" counts only in its three spellings.
    EXPECT_EQ(iRun("prog", YCPUInfo::oGlobal(), "Desktop "), 0);
}

TEST(EntryPoint, GeneratorFlags)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    const QString strDoc = oDir.filePath("doc.md"), strAPI = oDir.filePath("api.cs");
    {
        // makedoc is served first and alone; its four templates are looked up under the
        // output name.
        TestSupport::CErrorRecorder oErrors;
        EXPECT_EQ(iRun("prog -makeshaperapi " + strAPI + " -makedoc " + strDoc), 0);
        EXPECT_TRUE(QFile::exists(strDoc));
        EXPECT_FALSE(QFile::exists(strAPI));
        const QStringList astrExpected = {strDoc + "/Filter.md not found, using default.",
                                          strDoc + "/Output.md not found, using default.",
                                          strDoc + "/Pattern.md not found, using default.",
                                          strDoc + "/Shapers.md not found, using default."};
        EXPECT_EQ(oErrors.astrErrors, astrExpected);
    }
    // An empty strError means that the run must report nothing.
    struct SCase
    {
        QString strArguments;
        int iExit;
        QString strError;
    };
    // In the second case the word after -makedoc is another option, so it is not taken as the file
    // name and the run ends with 3. The last case writes strAPI, so it has to come after the check
    // above that this file does not exist.
    const SCase aCases[] = {
        {"-makeshaperapi", 3, "makeshaperapi requires at least an output file name."},
        {"-makedoc -makeshaperapi " + strAPI, 3, "makedoc requires at least an output file name."},
        {"-makeshaperdatabase /nonexistent/folder/db.json", 1,
         "Error writing shaper DB to/nonexistent/folder/db.json"},
        {"-makeshaperapi /nonexistent/folder/api.cs", 1,
         "Error writing shaper API to /nonexistent/folder/api.cs"},
        {"-makeshaperapi " + strAPI, 0, ""},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.strArguments.toStdString());
        TestSupport::CErrorRecorder oErrors;
        EXPECT_EQ(iRun("prog " + o.strArguments), o.iExit);
        EXPECT_EQ(oErrors.astrErrors, o.strError.isEmpty() ? QStringList() : QStringList{o.strError});
    }
    EXPECT_TRUE(QFile::exists(strAPI));

    // The database is JSON that an independent reader takes, with the build as version.
    const QString strDB = oDir.filePath("db.json");
    EXPECT_EQ(iRun("prog -makeshaperdatabase " + strDB), 0);
    std::ifstream oFile(strDB.toStdString());
    // parse throws on malformed JSON and at throws on a missing key; GoogleTest reports either as
    // a failure.
    const nlohmann::json oJson = nlohmann::json::parse(oFile);
    EXPECT_EQ(oJson.at("Version"), "5.23.3");
}
