#include "AssetManager.h"
#include "Archive/ProjectFileReader.h"
#include "Archive/ZipWriter.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"

#include "support/FileBytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <unistd.h>
#include <map>

namespace
{

// Answers every name; asks the asset manager for its folder on the way, which waits
// forever if the manager still holds its lock while providers run.
class CCatchAllProvider : public IYAssetProvider
{
public:
    QByteArray oLoad(const QString& strName) override
    {
        (void)YAssetManager::oGetInstance().strAssetFolder();
        return "catch-all " + strName.toUtf8();
    }
};

// The process-wide manager as a program starts with it, and so again after each case: no
// providers (a catch-all one would answer every later case's fonts and images), no asset folder.
class AssetManager : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        YAssetManager::oGetInstance().RemoveAssetProviders();
        YAssetManager::oGetInstance().SetAssetFolder(QString());
    }
};

} // namespace

// A project's reader, added through the hook the lower layers use, answers before the
// asset folder; providers answer in the order they were added.
TEST_F(AssetManager, ProvidersAnswerFirstInOrder)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(QDir(oDir.path()).mkpath(QStringLiteral("assets/ui")));
    ASSERT_TRUE(
        TestSupport::bWriteFile(oDir.filePath(QStringLiteral("assets/ui/Panel.xml")), "from the folder"));
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath(QStringLiteral("assets/ui/Other.xml")),
                                        "other from the folder"));
    {
        YZipWriter oZip;
        ASSERT_TRUE(oZip.bOpen(oDir.filePath(QStringLiteral("project.zip"))));
        ASSERT_TRUE(oZip.bAddFile(QStringLiteral("manifest.xml"), "<Project/>", 10));
        ASSERT_TRUE(oZip.bAddFile(QStringLiteral("ui/Panel.xml"), "from the project", 16));
        ASSERT_TRUE(oZip.bClose());
    }
    YAssetManager& oManager = YAssetManager::oGetInstance();
    oManager.SetAssetFolder(oDir.filePath(QStringLiteral("assets")));
    auto poReader = std::make_shared<Kv::CProjectFileReader>();
    ASSERT_TRUE(poReader->bOpen(oDir.filePath(QStringLiteral("project.zip"))));
    ASSERT_TRUE(bYAddAssetProvider(poReader));
    EXPECT_FALSE(bYAddAssetProvider(nullptr));

    QString strFound;
    EXPECT_EQ(QByteArray("from the project"), oManager.oLoadAsset(QStringLiteral("ui/Panel.xml"), &strFound));
    EXPECT_EQ(QStringLiteral("ui/Panel.xml"), strFound);
    EXPECT_EQ(QByteArray("other from the folder"),
              oManager.oLoadAsset(QStringLiteral("ui/Other.xml"), &strFound));
    EXPECT_EQ(oDir.filePath(QStringLiteral("assets/ui/Other.xml")), strFound);
    // An absolute path is the file itself.
    EXPECT_EQ(QByteArray("from the folder"),
              oManager.oLoadAsset(oDir.filePath(QStringLiteral("assets/ui/Panel.xml"))));

    oManager.AddAssetProvider(std::make_shared<CCatchAllProvider>());
    EXPECT_EQ(QByteArray("from the project"), oManager.oLoadAsset(QStringLiteral("ui/Panel.xml")));
    EXPECT_EQ(QByteArray("catch-all ui/Other.xml"), oManager.oLoadAsset(QStringLiteral("ui/Other.xml")));
}

// The folder check and the wildcard search an app's assembly is found with.
TEST_F(AssetManager, AssetFolderAndWildcardSearch)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(QDir(oDir.path()).mkpath("app/bin") && QDir(oDir.path()).mkpath("ui"));
    for (const char* sz :
         {"app/bin/B.dll", "app/bin/A.dll", "app/bin/C.DLL", "app/bin/notes.txt", "ui/UI.xml"})
        ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath(sz), ""));
    YAssetManager oManager;
    EXPECT_FALSE(oManager.bSetAssetFolder(oDir.filePath("app/bin/A.dll"), false));
    EXPECT_EQ(oManager.strFindFirst("bin/*.dll"), ""); // no root: the resources folder has none
    EXPECT_TRUE(oManager.bSetAssetFolder(oDir.filePath("ui"), true));
    // Without UI.xml the folder stays the root, but the answer is false.
    EXPECT_FALSE(oManager.bSetAssetFolder(oDir.filePath("app"), true));
    EXPECT_EQ(oManager.strAssetFolder(), oDir.filePath("app"));
    EXPECT_TRUE(oManager.bSetAssetFolder(oDir.filePath("app"), false));
    // Case-sensitive, by name; the resources folder has no "bin" to add.
    EXPECT_EQ(oManager.strFindFirst("bin/*.dll"), "bin/A.dll");
    EXPECT_EQ(oManager.strFindNext(), "bin/B.dll");
    EXPECT_EQ(oManager.strFindNext(), "");
    EXPECT_EQ(oManager.strFindNext(), "");
    EXPECT_EQ(oManager.strFindFirst("bin/*.so"), "");
}

// Counts start at 0 for any name, stop at 0 going down, and are handed out as a copy in
// name order; the project reaches them through the lower layers' hooks.
TEST_F(AssetManager, ReferenceCounts)
{
    YAssetManager& oManager = YAssetManager::oGetInstance();
    EXPECT_EQ(0, oManager.nGetRefCount(QStringLiteral("count/b.png")));
    EXPECT_EQ(1, oManager.nIncreaseRefCount(QStringLiteral("count/a.png")));
    EXPECT_EQ(2, oManager.nIncreaseRefCount(QStringLiteral("count/a.png")));
    EXPECT_EQ(1, oManager.nDecreaseRefCount(QStringLiteral("count/a.png")));
    EXPECT_EQ(0, oManager.nDecreaseRefCount(QStringLiteral("count/c.png")));
    oManager.SetRefCount(QStringLiteral("count/c.png"), std::numeric_limits<int>::max());
    EXPECT_EQ(std::numeric_limits<int>::max(), oManager.nIncreaseRefCount(QStringLiteral("count/c.png")));
    YSetAssetRefCount(QStringLiteral("count/b.png"), 4);
    std::map<QString, int> mapCounts;
    for (const auto& [strName, nCount] : oYGetAssetRefCounts())
        if (strName.startsWith(QStringLiteral("count/")))
            mapCounts[strName] = nCount;
    EXPECT_EQ(mapCounts, (std::map<QString, int>{{QStringLiteral("count/a.png"), 1},
                                                 {QStringLiteral("count/b.png"), 4},
                                                 {QStringLiteral("count/c.png"), std::numeric_limits<int>::max()}}));
    for (const auto& [strName, nCount] : mapCounts)
        oManager.SetRefCount(strName, 0);
}

// The entry name a project file stores an asset under; a path no longer on disk is asked of
// the providers under it.
TEST_F(AssetManager, EntryNamesOfStoredAssets)
{
    for (const auto& [szPath, szEntry] :
         {std::pair{"C:/data/tex.png", "data/tex.png"}, std::pair{"/abs/tex.png", "abs/tex.png"},
          std::pair{"tex.png", "tex.png"}, std::pair{"x/d:\\y.png", ":\\y.png"}, std::pair{"e:x.png", "e:x.png"}})
        EXPECT_EQ(QString::fromLatin1(szEntry), strYAssetEntryName(QString::fromLatin1(szPath))) << szPath;

    QTemporaryDir oDir;
    {
        YZipWriter oZip;
        ASSERT_TRUE(oZip.bOpen(oDir.filePath(QStringLiteral("saved.zip"))));
        ASSERT_TRUE(oZip.bAddFile(QStringLiteral("manifest.xml"), "<Project/>", 10));
        ASSERT_TRUE(oZip.bAddFile(QStringLiteral("gone/tex.png"), "stored", 6));
        ASSERT_TRUE(oZip.bClose());
    }
    YAssetManager& oManager = YAssetManager::oGetInstance();
    oManager.RemoveAssetProviders();
    auto poReader = std::make_shared<Kv::CProjectFileReader>();
    ASSERT_TRUE(poReader->bOpen(oDir.filePath(QStringLiteral("saved.zip"))));
    oManager.AddAssetProvider(poReader);
    EXPECT_EQ(QByteArray("stored"), oManager.oLoadAsset(QStringLiteral("/gone/tex.png")));
    EXPECT_EQ(QByteArray("stored"), oManager.oLoadAsset(QStringLiteral("Z:\\gone/tex.png")));
    YRemoveAssetProviders();
    EXPECT_TRUE(oManager.oLoadAsset(QStringLiteral("/gone/tex.png"), nullptr, false).isEmpty());
}

namespace
{

// Records every name asked and answers one.
class CRecordingProvider : public IYAssetProvider
{
public:
    explicit CRecordingProvider(QString strAnswered) : m_strAnswered(std::move(strAnswered)) {}
    QByteArray oLoad(const QString& strName) override
    {
        m_astrAsked << strName;
        return strName == m_strAnswered ? QByteArray("from the provider") : QByteArray();
    }
    QString m_strAnswered;
    QStringList m_astrAsked;
};

} // namespace

// Where each kind of path is looked for, in order: providers, the app folder, the resource
// and script folders, the path itself.
TEST_F(AssetManager, LookupOrder)
{
    QTemporaryDir oDir;
    const QString strApp = oDir.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(strApp + QStringLiteral("/images")));
    ASSERT_TRUE(TestSupport::bWriteFile(strApp + QStringLiteral("/images/a.png"), "a from the app"));
    ASSERT_TRUE(TestSupport::bWriteFile(strApp + QStringLiteral("/b.png"), "b from the app"));
    ASSERT_TRUE(TestSupport::bWriteFile(strApp + QStringLiteral("/UI.xml"), "<UI/>"));
    const QString strUser = oDir.filePath(QStringLiteral("user/part.stl"));
    ASSERT_TRUE(QDir().mkpath(oDir.filePath(QStringLiteral("user"))));
    ASSERT_TRUE(TestSupport::bWriteFile(strUser, "user's part"));
    const QString strShaderName = QStringLiteral("Shaders/lookup-%1.glsl").arg(::getpid());
    const QString strShader = YAppEnvironment::oGlobal().strResourcesFolder() + QLatin1Char('/') + strShaderName;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(strShader).path()));
    ASSERT_TRUE(TestSupport::bWriteFile(strShader, "shader"));

    YAssetManager& o = YAssetManager::oGetInstance();
    o.RemoveAssetProviders();
    ASSERT_TRUE(o.bSetAssetFolder(strApp, true));
    auto poProvider = std::make_shared<CRecordingProvider>(QStringLiteral("UI.xml"));
    o.AddAssetProvider(poProvider);

    QString strResolved;
    EXPECT_EQ(o.oLoadAsset(QStringLiteral("images/a.png"), &strResolved), QByteArray("a from the app"));
    EXPECT_EQ(strResolved, strApp + QStringLiteral("/images/a.png"));
    QStringList astrNames;
    o.GetAssetNames(astrNames);
    EXPECT_EQ(astrNames, QStringList{strApp + QStringLiteral("/images/a.png")});

    EXPECT_EQ(o.oLoadAsset(QStringLiteral("a/../b.png")), QByteArray("b from the app"));
    EXPECT_EQ(o.oLoadAsset(QLatin1Char('/') + strShaderName, &strResolved), QByteArray("shader"));
    EXPECT_EQ(strResolved, strShader);
    // The user's file by its absolute path, once nothing else had it.
    EXPECT_EQ(o.oLoadAsset(strUser, &strResolved), QByteArray("user's part"));
    EXPECT_EQ(strResolved, strUser);
    EXPECT_EQ(poProvider->m_astrAsked,
              (QStringList{QStringLiteral("images/a.png"), QStringLiteral("b.png"), strShaderName, strUser.mid(1),
                           (YAppEnvironment::oGlobal().strResourcesFolder() + strUser).mid(1)}));

    // The program's own UI never comes from a provider.
    EXPECT_EQ(o.oLoadAsset(QStringLiteral("UI.xml")), QByteArray("from the provider"));
    EXPECT_EQ(o.oLoadAsset(QStringLiteral("UI.xml"), nullptr, true, false), QByteArray("<UI/>"));

    // A Windows path is read from disk only; a miss reports only with the full search.
    poProvider->m_astrAsked.clear();
    YSetError(QStringLiteral("earlier"));
    EXPECT_TRUE(o.oLoadAsset(QStringLiteral("C:\\data\\part.stl"), &strResolved, false).isEmpty());
    EXPECT_EQ(strResolved, QStringLiteral("C:\\data\\part.stl"));
    EXPECT_EQ(strYLastError(true), QStringLiteral("earlier"));
    EXPECT_TRUE(o.oLoadAsset(QStringLiteral("C:\\data\\part.stl")).isEmpty());
    EXPECT_EQ(strYLastError(true), QStringLiteral("oLoadAsset: Asset C:\\data\\part.stl not found"));
    EXPECT_EQ(poProvider->m_astrAsked, (QStringList{QString(), QString(), QStringLiteral("data\\part.stl")}));
    EXPECT_TRUE(o.oLoadAsset(QStringLiteral("images/none.png")).isEmpty());
    EXPECT_EQ(strYLastError(true), QStringLiteral("oLoadAsset: Asset images/none.png not found"));

    EXPECT_EQ(YAssetManager::strNormalizePath(QStringLiteral("a\\.\\b\\..\\c")), QStringLiteral("a/c"));
    EXPECT_EQ(YAssetManager::strNormalizePath(QStringLiteral("../x//y")), QStringLiteral("x//y"));
    EXPECT_EQ(YAssetManager::strNormalizePath(QStringLiteral("x\\y")), QStringLiteral("x/y"));
    EXPECT_TRUE(YAssetManager::bHasDriveLetter(QStringLiteral("see d:\\x")));
    EXPECT_FALSE(YAssetManager::bHasDriveLetter(QStringLiteral("d:x")));

    o.RemoveAssetProviders();
    o.SetAssetFolder(QString());
    QFile::remove(strShader);
}
