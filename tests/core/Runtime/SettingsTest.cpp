/*
 * Checks how YSettingsFile loads a JSON file, changes keys and writes them back, with each test
 * working in its own temporary folder. A store is usually opened in an inner block: SetValue
 * changes it in memory and the end of the block brings the change to disk, so the file is read
 * back after the closing brace. The tests cover untouched stores, content that is no JSON object,
 * a folder without write permission and the choice between text and binary.
 */
#include "Runtime/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "support/FileBytes.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

void WriteSettings(const QString& strPath, const QByteArray& ab)
{
    QFile o(strPath);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write(ab);
}

} // namespace

TEST(Settings, RoundTripKeepsForeignKeys)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("Settings.json");
    WriteSettings(strPath, R"({"Foreign": {"x": [1, 2]}, "MainWindow": {"State": "normal"}})");
    {
        YSettingsFile o(strPath);
        EXPECT_EQ(o.oValue("MainWindow").toObject().value("State").toString(), "normal");
        EXPECT_EQ(o.oValueOrInsert("Environment", "MaxLogsToKeep", 10).toInt(), 10);
        // The first call stored its default of 10, so the 99 given here is ignored.
        EXPECT_EQ(o.oValueOrInsert("Environment", "MaxLogsToKeep", 99).toInt(), 10);
        o.SetValue("MainWindow", QJsonObject{{"State", "maximized"}, {"Position", "1,2,3,4"}});
    }
    const QJsonObject o = QJsonDocument::fromJson(TestSupport::abReadFile(strPath)).object();
    EXPECT_EQ(o.value("Foreign").toObject().value("x").toArray().size(), 2);
    EXPECT_EQ(o.value("Environment").toObject().value("MaxLogsToKeep").toInt(), 10);
    EXPECT_EQ(o.value("MainWindow").toObject().value("Position").toString(), "1,2,3,4");
    EXPECT_TRUE(TestSupport::abReadFile(strPath).contains("\n    ")); // indented
    EXPECT_EQ(QDir(oDir.path()).entryList(QDir::Files), QStringList{"Settings.json"});
}

TEST(Settings, UnchangedStoreLeavesTheFileAlone)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("Settings.json");
    // The store writes indented text, so a rewrite would turn this into several lines and fail the
    // comparison below.
    const QByteArray abCompact = R"({"A":1})";
    WriteSettings(strPath, abCompact);
    {
        YSettingsFile o(strPath);
        EXPECT_EQ(o.oValue("A").toInt(), 1);
    }
    EXPECT_EQ(TestSupport::abReadFile(strPath), abCompact);
    {
        YSettingsFile oMissing(oDir.filePath("none.json"));
        EXPECT_TRUE(oMissing.oObject().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(oDir.filePath("none.json")));
}

TEST(Settings, UnreadableFileIsKeptAsideBeforeWriting)
{
    // The first and last are valid JSON but have no object at the top; the middle one does not
    // parse.
    const QByteArray aabBad[] = {"[1, 2, 3]", "{not json", "\"text\""};
    for (const QByteArray& abBad : aabBad)
    {
        QTemporaryDir oDir;
        const QString strPath = oDir.filePath("Settings.json");
        WriteSettings(strPath, abBad);
        {
            YSettingsFile o(strPath);
            EXPECT_TRUE(o.oObject().isEmpty());
        }
        // Nothing added: the file stays as it is.
        EXPECT_EQ(TestSupport::abReadFile(strPath), abBad);
        {
            YSettingsFile o(strPath);
            o.SetValue("A", 1);
        }
        const QStringList astrAside =
            QDir(oDir.path()).entryList({"Settings.json.unreadable-*"}, QDir::Files);
        ASSERT_EQ(astrAside.size(), 1) << abBad.constData();
        EXPECT_EQ(TestSupport::abReadFile(oDir.filePath(astrAside[0])), abBad);
        EXPECT_EQ(QJsonDocument::fromJson(TestSupport::abReadFile(strPath)).object().value("A").toInt(), 1);
    }
}

TEST(Settings, UnwritableFolderLeavesTheOldFile)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("Settings.json");
    WriteSettings(strPath, "{not json");
    YSettingsFile o(strPath);
    o.SetValue("A", 1);
    // Without write permission on the folder no file can be created or renamed in it, although
    // Settings.json itself stays writable.
    QFile::setPermissions(oDir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool bSaved = o.bSave();
    // Given back before the checks, so that the temporary folder can be removed at the end.
    QFile::setPermissions(oDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (::geteuid() != 0) // root writes anyway
    {
        EXPECT_FALSE(bSaved);
        EXPECT_EQ(TestSupport::abReadFile(strPath), "{not json");
    }
}

TEST(Settings, FormatFollowsThePathSuffix)
{
    QTemporaryDir oDir;
    for (const char* szName : {"upper.JSON", "binary.dat"})
    {
        const QString strPath = oDir.filePath(szName);
        {
            YSettingsFile o(strPath);
            o.SetValue("Key", "value");
        }
        const QByteArray ab = TestSupport::abReadFile(strPath);
        // The comparison is case-sensitive, so upper.JSON counts as text and binary.dat does not;
        // the latter must not parse as a JSON object.
        const bool bText = QString(szName).endsWith(".JSON");
        EXPECT_EQ(QJsonDocument::fromJson(ab).isObject(), bText) << szName;
        EXPECT_EQ(YSettingsFile(strPath).oValue("Key").toString(), "value") << szName;
    }
}
