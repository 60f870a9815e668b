/*
 * Tests how YAppEnvironment derives its folders from the executable's path and the user's
 * locations, creates them, and takes over a folder with an earlier name. Most cases build their
 * own environment below a temporary folder, so they leave the user's real folders alone. The last
 * two work as a pair: a parent test starts this same program again to run a child test, then
 * judges the child's exit, output and log. That is needed because the settings are saved only as
 * the process ends.
 */
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"
#include "Runtime/FatalGPUError.h"
#include "Runtime/LogFile.h"
#include "Runtime/RuntimeStart.h"
#include "Runtime/SafeName.h"
#include "Runtime/SettingsFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

// The fields are filled by position: application data, documents, local data. Below them the
// environment places its settings, documents and logs folders, in that order.
YAppEnvironment::SUserLocations oUnder(const QTemporaryDir& oDir)
{
    return {oDir.filePath("data"), oDir.filePath("docs"), oDir.filePath("local")};
}

} // namespace

TEST(AppEnvironment, FoldersDerivedFromExecutableAndUserLocations)
{
    QTemporaryDir oDir;
    // The path is handled as text and needn't exist. Backslashes become slashes on this platform
    // as well, so the expected folders below have one form.
    YAppEnvironment o("C:\\Tools\\Engine\\app.exe", oUnder(oDir));
    EXPECT_EQ(o.strProgramFolder(), "C:/Tools/Engine");
    EXPECT_EQ(o.strResourcesFolder(), "C:/Tools/Engine/Resources");
    EXPECT_EQ(o.strConfigFolder(), "C:/Tools/Engine/Resources/config");
    EXPECT_EQ(o.strShadersFolder(), "C:/Tools/Engine/Resources/Shaders");
    EXPECT_EQ(o.strFilesFolder(), "C:/Tools/Engine/Resources/Files");
    EXPECT_EQ(o.strTranslationsFolder(), "C:/Tools/Engine/translations");
    EXPECT_EQ(YAppEnvironment::strProgramFolderOf("/opt/plexa/bin/PlexaCore"), "/opt/plexa/bin");
    EXPECT_EQ(o.strCoreSettingsFolder(), oDir.filePath("data/PlexaCore"));
    EXPECT_EQ(o.strCoreDocumentsFolder(), oDir.filePath("docs/PlexaCore"));
    EXPECT_EQ(o.strLogsFolder(), oDir.filePath("local/PlexaCore"));
    // Constructing the environment has already created these three folders; the application's own
    // folders stay empty until they are set.
    for (const QString& str : {o.strCoreSettingsFolder(), o.strCoreDocumentsFolder(), o.strLogsFolder()})
        EXPECT_TRUE(QFileInfo(str).isDir()) << str.toStdString();
    EXPECT_EQ(o.strBuildNumber(), "5.23.3");
    EXPECT_FALSE(o.bInteractive());
    EXPECT_EQ(o.iThreadCount(), 0);
    EXPECT_TRUE(o.strAppSettingsFolder().isEmpty());
    EXPECT_TRUE(o.strAppPath().isEmpty());
}

TEST(AppEnvironment, EarlierFolderNameIsMigrated)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(QDir().mkpath(oDir.filePath("data/Vellum")));
    // The file inside shows that the folder is renamed with its content rather than replaced by a
    // new one. The constructor does the move, so everything must be in place before it runs.
    QFile oKept(oDir.filePath("data/Vellum/Settings.json"));
    ASSERT_TRUE(oKept.open(QIODevice::WriteOnly));
    oKept.close();
    // Both names present: neither changes.
    ASSERT_TRUE(QDir().mkpath(oDir.filePath("docs/Vellum")));
    ASSERT_TRUE(QDir().mkpath(oDir.filePath("docs/PlexaCore")));
    YAppEnvironment o("/x/app", oUnder(oDir));
    EXPECT_TRUE(QFileInfo::exists(oDir.filePath("data/PlexaCore/Settings.json")));
    EXPECT_FALSE(QFileInfo::exists(oDir.filePath("data/Vellum")));
    EXPECT_TRUE(QFileInfo::exists(oDir.filePath("docs/Vellum")));
}

TEST(AppEnvironment, AppFoldersUseOneSafeComponent)
{
    QTemporaryDir oDir;
    YAppEnvironment o("/x/app", oUnder(oDir));
    o.SetAppSettingsFolder("MyApp");
    EXPECT_EQ(o.strAppSettingsFolder(), o.strCoreSettingsFolder() + QDir::separator() + "MyApp");
    EXPECT_TRUE(QFileInfo(o.strAppSettingsFolder()).isDir());
    o.SetAppDocumentsFolder("../../evil");
    // The parent folder is compared instead of the exact name: whatever the text is turned into,
    // it must stay one component directly below the documents folder.
    EXPECT_EQ(QFileInfo(o.strAppDocumentsFolder()).absolutePath(), o.strCoreDocumentsFolder());
    EXPECT_TRUE(QFileInfo(o.strAppDocumentsFolder()).isDir());
    // An empty name falls back to "Development", so the result is never the core settings folder
    // itself.
    o.SetAppSettingsFolder("");
    EXPECT_EQ(o.strAppSettingsFolder(), o.strCoreSettingsFolder() + "/Development");
}

TEST(AppEnvironment, SafePathComponent)
{
    // Separators and control characters each become one underscore, while a leading run of dots
    // becomes a single one. So "../x" gives "__x", one underscore for the dots and one for the
    // slash. Blanks and umlauts stay, an empty name takes the fallback, and the length is cut to
    // 100.
    const std::pair<QString, QString> aCases[] = {
        {"MyApp", "MyApp"},
        {"a/b\\c", "a_b_c"},
        {"..", "_"},
        {"../x", "__x"},
        {".hidden", "_hidden"},
        {"tab\there\n", "tab_here_"},
        {"", "Development"},
        {"Äpfel und Birnen", "Äpfel und Birnen"},
        {QString(300, 'x'), QString(100, 'x')},
    };
    for (const auto& [strIn, strOut] : aCases)
        EXPECT_EQ(strYSafePathComponent(strIn, "Development"), strOut) << strIn.toStdString();
    // A cut never leaves half a surrogate pair.
    const QString strEmoji = QString(99, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(strYSafePathComponent(strEmoji, "D"), QString(99, 'x'));
}

TEST(AppEnvironment, FolderThatCannotBeMadeIsReportedOnceTheLogExists)
{
    QTemporaryDir oDir;
    QFile oBlocker(oDir.filePath("data"));
    ASSERT_TRUE(oBlocker.open(QIODevice::WriteOnly)); // a file where the folder should go
    oBlocker.close();
    YAppEnvironment o("/x/app", oUnder(oDir));
    // The path is still returned although the folder couldn't be created, so callers can't take it
    // as proof that the folder exists.
    EXPECT_EQ(o.strCoreSettingsFolder(), oDir.filePath("data/PlexaCore"));
    const QString strLog = YLogFile::poGlobal()->strPath();
    // The constructor only remembers its warnings; this call is what writes them to the log.
    YLogEnvironmentWarnings(o);
    QFile oLog(strLog);
    ASSERT_TRUE(oLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(oLog.readAll())
                    .contains("[Warning     ] Couldn't create the settings folder: " +
                              oDir.filePath("data/PlexaCore")));
}

TEST(AppEnvironment, UserRootStandsInForTheHome)
{
    const QByteArray abOld = qgetenv("PLEXA_USER_ROOT");
    // The doubled and trailing slashes check that the root is tidied before the folder names are
    // added.
    qputenv("PLEXA_USER_ROOT", "/tmp/some//root/");
    const YAppEnvironment::SUserLocations o = YAppEnvironment::oSystemUserLocations();
    qputenv("PLEXA_USER_ROOT", abOld);
    EXPECT_EQ(o.strAppData, "/tmp/some/root/AppData");
    EXPECT_EQ(o.strDocuments, "/tmp/some/root/Documents");
    EXPECT_EQ(o.strAppLocalData, "/tmp/some/root/AppLocalData");
}

TEST(AppEnvironment, FatalGPUErrorExitsWithCodeOne)
{
    // The call ends the process, so GoogleTest runs it in a child process and matches the text
    // against that child's error output.
    EXPECT_EXIT(
        YFatalGPUError(), testing::ExitedWithCode(1),
        "Fatal Error: Your GPU driver doesn't support some functions required to run this application. "
        "Please update or upgrade.");
}

// The body of the child process below: it reports an error, changes a setting and replaces
// its settings folder with a file, then returns from main, which saves the settings at exit.
TEST(AppEnvironmentExitChild, ReportsChangesAndLosesTheSettingsFolder)
{
    // This guard matters: the body deletes the global settings folder. The parent sets this
    // variable together with PLEXA_USER_ROOT, which points that folder into a temporary one. In an
    // ordinary run the test is skipped.
    if (qEnvironmentVariableIsEmpty("PLEXA_TEST_EXIT_SAVE_CHILD"))
        GTEST_SKIP() << "the child of AppEnvironment.FailedSaveAtExitEndsTheProcessCleanly";
    YSetError(QStringLiteral("an earlier error"));
    // Leaves an unsaved change, so there is something to save at exit.
    YAppEnvironment::oSettings().SetValue(QStringLiteral("Child"), 1);
    const QString strFolder = YAppEnvironment::oGlobal().strCoreSettingsFolder();
    ASSERT_TRUE(QDir(strFolder).removeRecursively());
    // With a file of the same name in its place, the folder can't be created again and the save
    // must fail.
    QFile oBlocker(strFolder);
    ASSERT_TRUE(oBlocker.open(QIODevice::WriteOnly));
}

TEST(AppEnvironment, FailedSaveAtExitEndsTheProcessCleanly)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    QProcess oChild;
    QProcessEnvironment oEnvironment = QProcessEnvironment::systemEnvironment();
    oEnvironment.insert("PLEXA_USER_ROOT", oDir.filePath("user"));
    oEnvironment.insert("PLEXA_TEST_EXIT_SAVE_CHILD", "1");
    oEnvironment.insert("GTEST_BRIEF", "0");
    // The child runs its one case whatever share of the cases this run was given.
    for (const char* sz : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_FILTER"})
        oEnvironment.remove(QLatin1String(sz));
    oChild.setProcessEnvironment(oEnvironment);
    oChild.setProcessChannelMode(QProcess::MergedChannels);
    // On Linux this link names the running program, so the child is the same test binary wherever
    // it was built.
    oChild.start(QStringLiteral("/proc/self/exe"),
                 {"--gtest_filter=AppEnvironmentExitChild.ReportsChangesAndLosesTheSettingsFolder"});
    ASSERT_TRUE(oChild.waitForFinished(120000));
    const QString strOutput = QString::fromUtf8(oChild.readAll());
    // A crash during exit shows up here, a deliberate error code in the next check. Both are
    // needed, since the save runs after the test body has already passed.
    EXPECT_EQ(oChild.exitStatus(), QProcess::NormalExit) << strOutput.toStdString();
    EXPECT_EQ(oChild.exitCode(), 0) << strOutput.toStdString();
    // A skipped child, or a filter that matches no test, also exits with 0 but reports 0 tests
    // passed. This line proves that the body ran.
    EXPECT_TRUE(strOutput.contains("[  PASSED  ] 1 test")) << strOutput.toStdString();
    // The failed save is a line of the child's log; the file that stands in the folder's
    // place is left as it was.
    QString strLog;
    for (QDirIterator it(oDir.filePath("user"), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
    {
        QFile oLog(it.next());
        if (oLog.open(QIODevice::ReadOnly))
            strLog += QString::fromUtf8(oLog.readAll());
    }
    EXPECT_TRUE(strLog.contains("[Warning     ] Cannot save the settings file \"" +
                                oDir.filePath("user/AppData/PlexaCore/Settings.json")))
        << strLog.toStdString();
    // The child created the file empty, so settings written into it would show as a larger size.
    EXPECT_EQ(QFileInfo(oDir.filePath("user/AppData/PlexaCore")).size(), 0);
}
