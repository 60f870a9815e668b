/*
 * Checks the log file from its first line to its removal: YLogFile writes timed lines with a
 * category of fixed width, can hand them to a callback instead, and can be moved or renamed while
 * threads write to it. It holds a lock on its open file, which the deletion of old logs respects,
 * in this process or another. Times added per shaper come out as a text table or a CSV file. Most
 * tests work in a temporary folder of their own; the last two use the global log and the shared
 * settings, and so must put back what they change.
 */
#include "Runtime/LogFile.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/SettingsFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/FileBytes.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The text after the last line feed counts as an element too, so a file that ends with a feed
// yields one more entry than it has lines, the last of them empty.
QStringList astrLines(const QString& strPath)
{
    QString str = QString::fromUtf8(TestSupport::abReadFile(strPath));
    // A byte order mark left by the decoding would stand before the first line's time and break
    // the prefix match.
    if (str.startsWith(QChar(0xFEFF)))
        str.remove(0, 1);
    return str.split(QLatin1Char('\n'));
}

void Touch(const QString& strPath, int iAgeSeconds)
{
    QFile o(strPath);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("x");
    // The byte must reach the file before the time is set, or the later write would make the file
    // new again and spoil the order by age.
    o.flush();
    o.setFileTime(QDateTime::currentDateTime().addSecs(-iAgeSeconds), QFileDevice::FileModificationTime);
}

// Eight characters of time and a blank: the mid(9) calls in the tests cut off exactly this prefix.
const QRegularExpression oTimePrefix(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));

// The callback is a plain function pointer and cannot capture, so its lines go into globals,
// locked because several threads log at once. Nothing empties the list, so the count of 201 below
// holds for one recording test, run once per process.
std::mutex s_oCallbackMutex;
std::vector<std::string> s_vecCallbackLines;
void RecordLine(const char* sz)
{
    std::lock_guard o(s_oCallbackMutex);
    s_vecCallbackLines.emplace_back(sz);
}

} // namespace

TEST(LogFile, LineFormat)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("PlexaCore_test.log");
    {
        YLogFile oLog(strPath);
        oLog.Log("RecipeStep", "done");
        // The category is cut or padded to 12 characters: Performance1234 becomes Performance1,
        // and RecipeStep gets two blanks.
        oLog.Log("Performance1234", "%d items", 3);
        oLog.Log(nullptr, "no category");
        // The text's own line feed is not doubled; otherwise an empty line would follow and the
        // count of 9 would fail.
        oLog.Log("", "ends with feed\n");
        // LogText takes the text as it is, while Log formats it; percent signs in text from
        // elsewhere must go through LogText or a "%s" argument.
        oLog.LogText("Info", QStringLiteral("100% %s %n prepared"));
        oLog.Log("Info", "%s", "outside %s text");
    }
    const QByteArray ab = TestSupport::abReadFile(strPath);
    ASSERT_TRUE(ab.startsWith("\xEF\xBB\xBF"));
    const QStringList astr = astrLines(strPath);
    // One opening line, six logged lines, the closing line written when oLog left its scope, and
    // the empty string after the last feed make 9.
    ASSERT_EQ(astr.size(), 9);
    const QStringList astrExpected = {
        "[LogFile     ] Opening log file", "[RecipeStep  ] done",
        "[Performance1] 3 items",          "[            ] no category",
        "[            ] ends with feed",   "[Info        ] 100% %s %n prepared",
        "[Info        ] outside %s text",
    };
    for (int n = 0; n < astrExpected.size(); ++n)
    {
        EXPECT_TRUE(oTimePrefix.match(astr[n]).hasMatch()) << astr[n].toStdString();
        EXPECT_EQ(astr[n].mid(9), astrExpected[n]);
    }
    // The closing line carries neither time nor category, so it is compared whole.
    EXPECT_EQ(astr[7], "Closing log file.");
    EXPECT_EQ(astr[8], "");
}

TEST(LogFile, CallbackTakesEveryLineInstead)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("cb.log");
    YLogFile oLog(strPath);
    oLog.SetCallback(&RecordLine);
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < 4; ++t)
        vecThreads.emplace_back(
            [&]
            {
                for (int n = 0; n < 50; ++n)
                    oLog.Log("Thread", "line %d", n);
            });
    for (auto& o : vecThreads)
        o.join();
    // Text in UTF-8 reaches the callback byte for byte.
    oLog.Log("Info", "\xC3\xA9t\xC3\xA9");
    oLog.SetCallback(nullptr);
    oLog.Log("Info", "back to the file");
    {
        std::lock_guard o(s_oCallbackMutex);
        // 4 threads with 50 lines each and the one line after the join make 201.
        ASSERT_EQ(s_vecCallbackLines.size(), 201u);
        // The callback gets the line without the time, beginning at the category; the first 16
        // characters are the same whichever thread came first.
        EXPECT_EQ(s_vecCallbackLines[0].substr(0, 16), "[Thread      ] l");
        EXPECT_EQ(s_vecCallbackLines.back(), "[Info        ] \xC3\xA9t\xC3\xA9");
    }
    const QStringList astr = astrLines(strPath);
    // The log is still open, so there is no closing line: the opening line, the one logged after
    // the callback was removed, and the empty end. The 201 lines given to the callback are not in
    // the file.
    ASSERT_EQ(astr.size(), 3);
    EXPECT_EQ(astr[1].mid(9), "[Info        ] back to the file");
}

TEST(LogFile, ConcurrentLinesNeverInterleave)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("mt.log");
    {
        YLogFile oLog(strPath);
        std::vector<std::thread> vecThreads;
        for (int t = 0; t < 4; ++t)
            vecThreads.emplace_back(
                [&, t]
                {
                    for (int n = 0; n < 200; ++n)
                        oLog.Log("T", "thread %d line %d end", t, n);
                });
        for (auto& o : vecThreads)
            o.join();
    }
    const QStringList astr = astrLines(strPath);
    // The opening line, 4 times 200 lines, then the closing line and the empty end.
    ASSERT_EQ(astr.size(), 1 + 800 + 2);
    const QRegularExpression oLine(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[T {11}\\] thread \\d line \\d+ end$"));
    // The order of the threads is open, so each line is matched by its shape alone; a torn or
    // mixed line would not fit from start to end.
    for (int n = 1; n <= 800; ++n)
        EXPECT_TRUE(oLine.match(astr[n]).hasMatch()) << astr[n].toStdString();
}

TEST(LogFile, RetentionSweep)
{
    QTemporaryDir oDir;
    // Newest first: a.log, b.csv, c.log, d.csv, e.log, f.txt, g.csv, then h.LOG (case counts).
    const char* aszNames[] = {"a.log", "b.csv", "c.log", "d.csv", "e.log", "f.txt", "g.csv", "h.LOG"};
    int iAge = 10;
    for (const char* sz : aszNames)
        Touch(oDir.filePath(sz), iAge += 100);
    // The limit of 2 applies to .log and .csv separately: a.log and c.log stay and e.log goes,
    // b.csv and d.csv stay and g.csv goes. f.txt and h.LOG match neither ending and are left
    // alone.
    YLogFile::DeleteOldLogsIn(oDir.path(), 2, QString());
    QStringList astrLeft = QDir(oDir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(astrLeft, (QStringList{"a.log", "b.csv", "c.log", "d.csv", "f.txt", "h.LOG"}));
}

// The sweep counts the folder's plain files, hidden ones too, newest first, and files of one
// millisecond in the order of their names; a folder or a symbolic link named like a log is
// neither counted nor deleted.
TEST(LogFile, RetentionSweepCountsPlainFilesOnlyAndTiesByName)
{
    QTemporaryDir oDir;
    // One base time for the whole loop makes the ages of a.log and b.log equal to the millisecond,
    // which the tie needs.
    const QDateTime oNow = QDateTime::currentDateTime();
    for (const auto& [szName, iAge] :
         {std::pair{".hidden.log", 100}, {"b.log", 200}, {"a.log", 200}, {"z.log", 300}})
    {
        QFile o(oDir.filePath(szName));
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        ASSERT_TRUE(o.setFileTime(oNow.addSecs(-iAge), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir(oDir.path()).mkdir("dir.log"));
    ASSERT_TRUE(QFile::link(oDir.filePath("z.log"), oDir.filePath("link.log")));
    // Newest first, .hidden.log takes the first place and a.log wins the second from b.log by
    // name, so b.log and z.log are deleted.
    YLogFile::DeleteOldLogsIn(oDir.path(), 2, QString());
    // Deleting z.log leaves link.log without a target, and QDir lists such a link only with the
    // System flag.
    EXPECT_EQ(
        QDir(oDir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{".hidden.log", "a.log", "dir.log", "link.log"}));
}

TEST(LogFile, NewLogsStartedTogetherGetTheirOwnFiles)
{
    QTemporaryDir oDir;
    // Claimed back to back, most fall into one millisecond: each still gets a file of its own.
    std::vector<QString> astrPaths;
    for (int n = 0; n < 5; ++n)
        astrPaths.push_back(YLogFile::strClaimNewLogPath(oDir.path()));
    for (size_t n = 0; n < astrPaths.size(); ++n)
    {
        // The claim itself creates the file, and this is what keeps the next claim from choosing
        // the same name.
        EXPECT_TRUE(QFileInfo(astrPaths[n]).isFile()) << astrPaths[n].toStdString();
        EXPECT_TRUE(QFileInfo(astrPaths[n]).fileName().endsWith(".log"));
        for (size_t m = 0; m < n; ++m)
            EXPECT_NE(astrPaths[n], astrPaths[m]);
    }
}

TEST(LogFile, SweepKeepsTheRunningLogAndLogsHeldOpen)
{
    QTemporaryDir oDir;
    Touch(oDir.filePath("old1.log"), 300);
    Touch(oDir.filePath("held.log"), 200);
    Touch(oDir.filePath("old2.csv"), 100);
    // Another engine has held.log open (and locked, as every running log is).
    const int fd = ::open(QFile::encodeName(oDir.filePath("held.log")).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file and not to the process, so this lock conflicts with one tried
    // through another open in the same process, just as another engine's would. LOCK_NB makes the
    // call fail instead of wait.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    {
        // The running log is the oldest here (its time was set back), and the limit is 0.
        YLogFile oLog(oDir.filePath("running.log"));
        QFile(oDir.filePath("running.log"))
            .setFileTime(QDateTime::currentDateTime().addSecs(-1000), QFileDevice::FileModificationTime);
        // A negative limit acts like 0: old1.log and old2.csv go, and the locked log and the one
        // named as running stay.
        for (int iLimit : {0, -3})
            YLogFile::DeleteOldLogsIn(oDir.path(), iLimit, oLog.strPath());
        EXPECT_EQ(QDir(oDir.path()).entryList(QDir::Files, QDir::Name),
                  (QStringList{"held.log", "running.log"}));
        // Another engine's sweep finds the running log locked too.
        YLogFile::DeleteOldLogsIn(oDir.path(), 0, QString());
        // That sweep was given no running path, so the lock alone kept the file.
        EXPECT_TRUE(QFileInfo::exists(oDir.filePath("running.log")));
    }
    ::close(fd);
    // With the log closed and the descriptor released nothing is locked any more, and the same
    // limit of 0 empties the folder.
    YLogFile::DeleteOldLogsIn(oDir.path(), 0, QString());
    EXPECT_TRUE(QDir(oDir.path()).entryList(QDir::Files).isEmpty());
}

TEST(LogFile, MoveThenRenameKeepsEveryLine)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(QDir(oDir.path()).mkdir("moved"));
    const QString strFirst = oDir.filePath("PlexaCore_2024-03-05_14-07-09-042.log");
    YLogFile oLog(strFirst);
    oLog.Log("Info", "before the move");
    const QString strMoved = oDir.filePath("moved/PlexaCore_2024-03-05_14-07-09-042.log");
    oLog.MoveTo(strMoved);
    oLog.Log("Info", "between");
    // The replacement concerns the file name: the folder, the date and the time in the path stay
    // as they were.
    oLog.RenameReplacing("PlexaCore", "My App");
    const QString strRenamed = oDir.filePath("moved/My App_2024-03-05_14-07-09-042.log");
    EXPECT_EQ(oLog.strPath(), strRenamed);
    oLog.Log("Info", "after the rename");
    // A rename onto an existing file keeps the name and the lines.
    Touch(oDir.filePath("moved/taken.log"), 0);
    // The target exists, so the log stays at its present path and goes on there; taken.log is not
    // overwritten.
    oLog.MoveTo(oDir.filePath("moved/taken.log"));
    EXPECT_EQ(oLog.strPath(), strRenamed);
    // Close writes the closing line, which the comparison below expects at the end.
    oLog.Close();
    EXPECT_FALSE(QFileInfo::exists(strFirst));
    EXPECT_FALSE(QFileInfo::exists(strMoved));
    const QByteArray ab = TestSupport::abReadFile(strRenamed);
    // The moved file is continued and not begun anew, so the byte order mark stands once, at its
    // start.
    EXPECT_EQ(ab.count("\xEF\xBB\xBF"), 1);
    QStringList astr = astrLines(strRenamed);
    for (QString& str : astr)
        if (oTimePrefix.match(str).hasMatch())
            str = str.mid(9);
    // MoveTo writes a line with its target, even for the move that left the file in place, while
    // RenameReplacing writes none.
    EXPECT_EQ(astr, (QStringList{"[LogFile     ] Opening log file", "[Info        ] before the move",
                                 "[Info        ] Log file moved to: " + strMoved, "[Info        ] between",
                                 "[Info        ] after the rename",
                                 "[Info        ] Log file moved to: " + oDir.filePath("moved/taken.log"),
                                 "Closing log file.", ""}));
}

TEST(LogFile, LinesWrittenDuringMovesAreKept)
{
    QTemporaryDir oDir;
    YLogFile oLog(oDir.filePath("PlexaCore_x.log"));
    std::atomic<bool> bDone{false};
    std::thread oWriter(
        [&]
        {
            for (int n = 0; n < 300; ++n)
                oLog.Log("T", "line %d", n);
            // Set after the last line, so the moves go on for as long as lines are written. If the
            // writer ends first, the loop may not run at all, and the checks below still hold.
            bDone = true;
        });
    int n = 0;
    while (!bDone)
    {
        // The counter gives each round a new name, moved0.log and then again0.log, so no move
        // meets an existing file.
        oLog.MoveTo(oDir.filePath(QString("moved%1.log").arg(n++)));
        oLog.RenameReplacing("moved", "again");
    }
    oWriter.join();
    oLog.Close();
    const QStringList astr = astrLines(oLog.strPath());
    // The filter picks out the writer's lines, since the moves add lines of their own between
    // them.
    EXPECT_EQ(astr.filter(QRegularExpression("\\[T {11}\\] line \\d+$")).size(), 300);
    // A single file shows that no move left a copy or an empty file behind.
    EXPECT_EQ(QDir(oDir.path()).entryList(QDir::Files).size(), 1);
}

TEST(LogFile, PerformanceTable)
{
    QTemporaryDir oDir;
    YLogFile oLog(oDir.filePath("perf.log"));
    oLog.AddShaperTime("Boolean", 1000);
    oLog.AddShaperTime("Boolean", 234);
    // Times for the same name add up, 1000 + 234 = 1234. The name column is one wider than the
    // longest name, 8 for Boolean, and the time column is 12 wide.
    EXPECT_EQ(oLog.strPerformanceTable(),
              QStringLiteral("\n\n  Shaper    Total time \n  -------- ------------\n"
                             "  Boolean          1234\n  "));
    oLog.AddShaperTime("Offset", 20);
    oLog.AddShaperTime("Smoothing filter", 20);
    oLog.AddShaperTime("A", 5000);
    const QStringList astr = oLog.strPerformanceTable().split('\n');
    // Two empty strings from the leading feeds, the heading, the dashes, four rows and the closing
    // two blanks make 9.
    ASSERT_EQ(astr.size(), 9);
    // Builds a row of 30 characters after the indent: 17 for the names, as Smoothing filter has 16
    // letters, one blank, and 12 for the right-aligned time.
    auto Row = [](const char* szName, const char* szMs)
    { return "  " + QString(szName) + QString(30 - int(strlen(szName)) - int(strlen(szMs)), ' ') + szMs; };
    EXPECT_EQ(astr[2], "  Shaper" + QString(12, ' ') + " Total time ");
    EXPECT_EQ(astr[3], "  " + QString(17, '-') + " " + QString(12, '-'));
    EXPECT_EQ(astr[4], Row("A", "5000"));
    EXPECT_EQ(astr[5], Row("Boolean", "1234"));
    // Rows are ordered by time, largest first. At an equal 20, Smoothing filter precedes Offset
    // although it was added later.
    EXPECT_EQ(astr[6], Row("Smoothing filter", "20"));
    EXPECT_EQ(astr[7], Row("Offset", "20"));
    EXPECT_EQ(astr[8], "  ");
    for (int n = 4; n < 8; ++n)
        EXPECT_EQ(astr[n].size(), astr[2].size());
}

TEST(LogFile, PerformanceCsv)
{
    QTemporaryDir oDir;
    const QString strLog = oDir.filePath("run.log");
    YLogFile oLog(strLog);
    oLog.AddShaperTime("Zeta", 3);
    oLog.AddShaperTime("Alpha", 12);
    const QString strCsv = oDir.filePath("perf.csv");
    // The target already holds a byte, so the comparison also shows that the export replaces an
    // existing file.
    Touch(strCsv, 0);
    oLog.ExportPerformanceCSV(strCsv);
    EXPECT_EQ(TestSupport::abReadFile(strCsv), "Shaper,Total time\nAlpha,12\nZeta,3\n");

    // Exporting onto the log's own path would destroy the log, so the table goes to
    // run_Performance.csv beside it and the log notes the change.
    oLog.ExportPerformanceCSV(strLog);
    const QString strSibling = oDir.filePath("run_Performance.csv");
    EXPECT_EQ(TestSupport::abReadFile(strSibling), "Shaper,Total time\nAlpha,12\nZeta,3\n");
    EXPECT_TRUE(astrLines(strLog).join('\n').contains(
        "[Performance ] The CSV and log file cannot have the same file name. Exporting CSV to " +
        strSibling));
    // Removed first, so that finding the file again proves the next call wrote it.
    QFile::remove(strSibling);
    oLog.ExportPerformanceCSVNextToLog();
    EXPECT_TRUE(QFileInfo::exists(strSibling));
    // A folder that does not exist gives no file and no report.
    oLog.ExportPerformanceCSV(oDir.filePath("none/perf.csv"));
    EXPECT_FALSE(QFileInfo::exists(oDir.filePath("none/perf.csv")));
}

TEST(LogFile, OpensInAFolderAndSweepsItToTheKeepCount)
{
    // No environment and no settings: the folder and the count are all the log knows.
    QTemporaryDir oDir;
    // The ages are one, two and three hours, which makes old0.log the newest of the old ones.
    for (int i = 0; i < 3; ++i)
        Touch(oDir.filePath(QStringLiteral("old%1.log").arg(i)), (i + 1) * 3600);
    YLogFile oLog(oDir.path(), 2);
    EXPECT_EQ(QFileInfo(oLog.strPath()).absolutePath(), QFileInfo(oDir.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(oLog.strPath()).fileName().startsWith("PlexaCore_"));
    // The new log takes one of the two places, so only old0.log remains beside it.
    EXPECT_EQ(QDir(oDir.path()).entryList({"*.log"}, QDir::Files, QDir::Name),
              QStringList({QFileInfo(oLog.strPath()).fileName(), "old0.log"}));
    EXPECT_TRUE(astrLines(oLog.strPath()).join('\n').contains("[LogFile     ] Opening log file"));
    oLog.Close();
}

TEST(LogFile, UnopenableLogDropsLines)
{
    QTemporaryDir oDir;
    // The log does not create missing folders. Its later calls must then do nothing, without
    // failing and without making the path.
    YLogFile oLog(oDir.filePath("missing/folder/x.log"));
    oLog.Log("Info", "dropped");
    oLog.Close();
    EXPECT_FALSE(QFileInfo::exists(oDir.filePath("missing/folder/x.log")));
}

TEST(LogFile, GlobalLogLivesInTheLogsFolderAndKeepsTheLimitInSettings)
{
    YLogFile* po = YLogFile::poGlobal();
    ASSERT_TRUE(po);
    // Later calls return the same log, so callers may keep the pointer as the next test does.
    EXPECT_EQ(po, YLogFile::poGlobal());
    const QFileInfo oInfo(po->strPath());
    EXPECT_EQ(oInfo.absolutePath(), QFileInfo(YAppEnvironment::oGlobal().strLogsFolder()).absoluteFilePath());
    // The name ends in date, time and milliseconds, as in _2024-03-05_14-07-09-042.log; what
    // stands before it is left open.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^.+_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3}\\.log$"))
            .match(oInfo.fileName())
            .hasMatch());
    EXPECT_TRUE(oInfo.exists());
    // Never the user's real home while testing.
    EXPECT_TRUE(po->strPath().startsWith(QDir::cleanPath(qEnvironmentVariable("PLEXA_USER_ROOT"))));
    const QJsonObject oEnvironment = YAppEnvironment::oSettings().oValue("Environment").toObject();
    EXPECT_TRUE(oEnvironment.value("MaxLogsToKeep").isDouble());
}

TEST(LogFile, GlobalLogSweepsOnceWhenMadeNotAtEveryCall)
{
    // The sweep ran when the log was made (the limit it wrote to the settings shows it); later
    // log calls leave the folder alone, even with a limit that old files exceed.
    YLogFile* po = YLogFile::poGlobal();
    const QString strFolder = YAppEnvironment::oGlobal().strLogsFolder();
    YSettingsFile& oSettings = YAppEnvironment::oSettings();
    EXPECT_TRUE(oSettings.oValue("Environment").toObject().value("MaxLogsToKeep").isDouble());
    // The whole Environment object is kept, since SetValue replaces it as one and the other
    // entries in it must come back too.
    const QJsonObject oOld = oSettings.oValue("Environment").toObject();
    QJsonObject oLimitOne = oOld;
    oLimitOne.insert("MaxLogsToKeep", 1);
    oSettings.SetValue("Environment", oLimitOne);
    // The process number keeps the names apart from those of another test process that uses the
    // same folder.
    const QString strTag = QString::number(QCoreApplication::applicationPid());
    const QStringList astrFakes = {"old-" + strTag + ".log", "old-" + strTag + ".csv"};
    // At 24 and 25 hours both are older than the running log, so a sweep with the limit 1 would
    // delete the old .log file.
    for (int i = 0; i < astrFakes.size(); ++i)
        Touch(QDir(strFolder).filePath(astrFakes[i]), (24 + i) * 3600);
    po->Log("Info", "no sweep");
    YLogFile::poGlobal();
    // The settings are restored before the checks, so a failed one cannot leave the limit of 1 to
    // later tests.
    oSettings.SetValue("Environment", oOld);
    // Removing each file tidies the folder and is the check itself: it fails if a sweep has
    // already deleted the file.
    for (const QString& strFake : astrFakes)
        EXPECT_TRUE(QFile::remove(QDir(strFolder).filePath(strFake))) << strFake.toStdString();
    EXPECT_TRUE(QFileInfo::exists(po->strPath()));
}
