/*
 * Tests how an application's configuration is read and used: comparing version numbers, checking
 * the required minimum version, parsing the XML and finding the file through the asset manager.
 * Several checks go through state shared by the whole process, namely the global log, the asset
 * folder, the configuration instance and the thread's last error. They therefore compare the log
 * before and after a call, clear the error first, or reset the asset folder at the end.
 */
#include "Runtime/AppConfiguration.h"
#include "AssetManager.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/RuntimeStart.h"
#include "Runtime/Version.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Asks the log for its path on every call, because YApplyAppNameToLog changes the file name while
// the process runs. A log that can't be opened reads as empty text.
QString strLogText()
{
    QFile o(YLogFile::poGlobal()->strPath());
    return o.open(QIODevice::ReadOnly) ? QString::fromUtf8(o.readAll()) : QString();
}

int iCount(const QString& strText, const QString& strPart)
{
    return strText.count(strPart);
}

} // namespace

TEST(AppConfiguration, VersionComparison)
{
    struct SCase
    {
        const char* a;
        const char* b;
        int iExpected;
        bool bOk;
    };
    // Parts compare as numbers, so 5.9 is below 5.10 and 05 equals 5. When one version runs out of
    // parts it is the smaller one, even if the other only adds a zero. A malformed part matters
    // only if the comparison gets that far: "5.24." is decided by 23 < 24 and stays valid, while
    // "5.23." is not.
    const SCase aCases[] = {
        {"5.23.3", "5.23", 1, true},    {"5.23", "5.23.0", -1, true},
        {"5.9", "5.10", -1, true},      {"5.23.3", "5.23.3", 0, true},
        {"5.23.3", "5.23.4", -1, true}, {"6", "5.99.99", 1, true},
        {"5.23.3", "5.x", 0, false},    {"5.23.3", "5.23.", 1, false},
        {"5.23.3", "5.24.", -1, true},  {"", "", 0, false},
        {"1.2", "1.-2", 0, false},      {"05.1", "5.1", 0, true},
    };
    for (const SCase& o : aCases)
    {
        // Starts as the opposite of the expected flag, so a call that leaves it unset fails the
        // check.
        bool bOk = !o.bOk;
        EXPECT_EQ(iYCompareVersions(o.a, o.b, bOk), o.iExpected) << o.a << " vs " << o.b;
        EXPECT_EQ(bOk, o.bOk) << o.a << " vs " << o.b;
    }
    EXPECT_TRUE(bYIsDigits(""));
    EXPECT_TRUE(bYIsDigits("0123"));
    EXPECT_FALSE(bYIsDigits("1a"));
    EXPECT_FALSE(bYIsDigits("\xD9\xA3")); // an Arabic-Indic digit is no decimal digit here
}

TEST(AppConfiguration, MinimumVersionCheck)
{
    const QString strMalformed = "Couldn't check the MinCoreVersion because the version number is malformed.";
    const QString strMissing = "MinCoreVersion is either absent or not configured properly.";
    struct SCase
    {
        const char* szRequired;
        bool bExpected;
        int nMalformed;
        int nMissing;
    };
    // Only a well-formed higher requirement refuses to run. A malformed or empty one lets the
    // application go on and leaves one line in the log.
    const SCase aCases[] = {
        {"5.23.3", true, 0, 0}, {"5.23.4", false, 0, 0}, {"5.30", false, 0, 0},
        {"5.x", true, 1, 0},    {"5.23.", true, 1, 0},   {"", true, 0, 1},
    };
    for (const SCase& o : aCases)
    {
        // The log keeps growing across cases and tests, so only the difference in counts belongs
        // to this call.
        const QString strBefore = strLogText();
        EXPECT_EQ(bYCheckMinCoreVersion(o.szRequired, "5.23.3"), o.bExpected) << o.szRequired;
        const QString strAfter = strLogText();
        EXPECT_EQ(iCount(strAfter, strMalformed) - iCount(strBefore, strMalformed), o.nMalformed)
            << o.szRequired;
        EXPECT_EQ(iCount(strAfter, strMissing) - iCount(strBefore, strMissing), o.nMissing) << o.szRequired;
    }
}

TEST(AppConfiguration, ParseXml)
{
    YAppConfiguration o;
    o.ParseXml(R"(<?xml version="1.0"?>
<configuration>
  <AppName>First</AppName>
  <MinCoreVersion>5.20.0</MinCoreVersion>
  <AppName>Second</AppName>
  <Extra>  spaced  </Extra>
  <Group>before<Child>x</Child></Group>
  <After>lost</After>
</configuration>)");
    // The first of two equal names wins, names are case-sensitive and blanks in a value are kept.
    // A nested element ends the reading: Group keeps the text before its child, and After is not
    // found.
    EXPECT_EQ(o.strValue("AppName"), "First");
    EXPECT_EQ(o.strValue("MinCoreVersion"), "5.20.0");
    EXPECT_EQ(o.strValue("Extra"), "  spaced  ");
    EXPECT_EQ(o.strValue("appname"), "");
    EXPECT_EQ(o.strValue("Group"), "before");
    EXPECT_EQ(o.strValue("After"), "");
    EXPECT_EQ(o.strValue("Configuration"), "");
}

TEST(AppConfiguration, LoadedThroughTheAssetManagerOnce)
{
    QTemporaryDir oDir;
    {
        QFile oFile(oDir.filePath("Configuration.xml"));
        ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
        oFile.write("<Configuration><AppName>My/App</AppName><MinRuntimeVersion>5.30</MinRuntimeVersion>"
                    "</Configuration>");
    }
    // Must come before the first use of the shared configuration, which keeps what it reads then.
    YAssetManager::oGetInstance().SetAssetFolder(oDir.path());
    EXPECT_EQ(YAppConfiguration::oGetInstance().strValue("AppName"), "My/App");
    EXPECT_EQ(strYMinCoreVersion(), "5.30");
    EXPECT_FALSE(bYCheckMinCoreVersion());
    // Read once: later changes of the file are not seen.
    QFile::remove(oDir.filePath("Configuration.xml"));
    EXPECT_EQ(YAppConfiguration::oGetInstance().strValue("AppName"), "My/App");

    // The log gets the app's name as one safe component, keeping its lines.
    YLogFile* poLog = YLogFile::poGlobal();
    poLog->Log("Info", "before the rename");
    const QString strOldName = QFileInfo(poLog->strPath()).fileName();
    YApplyAppNameToLog();
    const QString strNewName = QFileInfo(poLog->strPath()).fileName();
    EXPECT_EQ(strNewName, QString(strOldName).replace("PlexaCore", "My_App"));
    EXPECT_TRUE(strLogText().contains("before the rename"));
    // The asset manager is shared too, so the temporary folder must not stay set once it is
    // deleted.
    YAssetManager::oGetInstance().SetAssetFolder(QString());
}

TEST(AppConfiguration, MissingFileReportsAndGivesEmptyValues)
{
    QTemporaryDir oDir;
    YAssetManager::oGetInstance().SetAssetFolder(oDir.path());
    YAppConfiguration o;
    // The file is looked up on the first strValue call, not on construction, so clearing the error
    // here doesn't lose the report checked below.
    YClearThreadError();
    EXPECT_EQ(o.strValue("AppName"), "");
    EXPECT_EQ(strYLastError(true), "oLoadAsset: Asset Configuration.xml not found");
    YAssetManager::oGetInstance().SetAssetFolder(QString());

    QString strFound;
    EXPECT_TRUE(YAssetManager::oGetInstance().oLoadAsset(oDir.filePath("none"), &strFound, false).isEmpty());
    // Without the full search the path comes back as it was asked.
    EXPECT_EQ(strFound, oDir.filePath("none"));
}
