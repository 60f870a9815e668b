#include "AssetManager.h"
#include "Archive/ProjectFileReader.h"
#include "Archive/ZipWriter.h"
#include "Runtime/AssetProvider.h"

#include "support/FileBytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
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

} // namespace

// A project's reader, added through the hook the lower layers use, answers before the
// asset folder; providers answer in the order they were added.
TEST(AssetManager, ProvidersAnswerFirstInOrder)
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
TEST(AssetManager, AssetFolderAndWildcardSearch)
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
TEST(AssetManager, ReferenceCounts)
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
TEST(AssetManager, EntryNamesOfStoredAssets)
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
