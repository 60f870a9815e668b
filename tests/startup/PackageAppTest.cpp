/*
 * Builds and signs an app package, has CSharpExecutor load it through a recording loader instead
 * of the .NET runtime, and checks the unpacked files, the folder's permissions and the package's
 * assets. It then clears the key and expects the same package to be refused. The asset manager is
 * a singleton and the loader is set statically, so both are reset along the way.
 */
#include "AssetManager.h"
#include "AssetSigning.h"
#include "Archive/ZipWriter.h"
#include "Executors/CSharpExecutor.h"

#include "support/FileBytes.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string s_strPackageAssembly;
QByteArray s_abPackageAssembly;

// Records the assembly the runtime is asked to load and what it holds at that moment.
int iLoadPackageAssembly(const char* szPath, const char*, const char*, const char*, void*, void** ppDelegate)
{
    s_strPackageAssembly = szPath;
    s_abPackageAssembly = TestSupport::abReadFile(QString::fromUtf8(szPath));
    // The delegate needs an address that stays valid after the return. It belongs to an int, not
    // to code, so the test clears the entry point after loading and nothing may call it.
    static int s_iEntry = 0;
    *ppDelegate = &s_iEntry;
    return 0;
}

} // namespace

// An app package signed with the configured key: its assembly and the files beside it are
// written to a private temporary folder and the runtime loads it from there.
TEST(PackageApp, AssemblyRunsFromAPrivateFolder)
{
    // The secret half signs the package and the other half goes to the manager, which must have it
    // before the package is opened.
    QByteArray abKey, abSecret;
    AssetSigning::MakeKeyPair(abKey, abSecret);
    YAssetManager& oManager = YAssetManager::oGetInstance();
    oManager.SetKeys(abKey, {});
    QTemporaryDir oDir;
    const QString strZip = oDir.filePath(QStringLiteral("app.zip"));
    {
        // The sizes are the texts' lengths without the closing zero byte: "main assembly" is 13.
        // The archive is closed before its bytes are read back for signing.
        YZipWriter oZip;
        ASSERT_TRUE(oZip.bOpen(strZip));
        ASSERT_TRUE(oZip.bAddFile(QStringLiteral("UI.xml"), "<UI/>", 5));
        ASSERT_TRUE(oZip.bAddFile(QStringLiteral("bin/Main.dll"), "main assembly", 13));
        ASSERT_TRUE(oZip.bAddFile(QStringLiteral("bin/Dep.dll"), "dependency", 10));
        ASSERT_TRUE(oZip.bClose());
    }
    const QString strPackage = oDir.filePath(QStringLiteral("app.kvapp"));
    ASSERT_TRUE(TestSupport::bWriteFile(strPackage,
                                        AssetSigning::abWritePackage(TestSupport::abReadFile(strZip), abSecret)));

    CSharpExecutor::SetAssemblyLoader(&iLoadPackageAssembly);
    EXPECT_TRUE(CSharpExecutor::bLoadCSharpAssembly(strPackage, true));
    CSharpExecutor::SetAssemblyLoader(nullptr);
    CSharpExecutor::SetEntryPoint(nullptr);
    EXPECT_EQ(s_abPackageAssembly, QByteArray("main assembly"));
    const QFileInfo oAssembly(QString::fromStdString(s_strPackageAssembly));
    EXPECT_EQ(oAssembly.fileName(), QStringLiteral("Main.dll"));
    EXPECT_TRUE(oAssembly.absolutePath().startsWith(QDir::tempPath() + QStringLiteral("/PlexaCore-")));
    EXPECT_EQ(TestSupport::abReadFile(oAssembly.absolutePath() + QStringLiteral("/Dep.dll")), QByteArray("dependency"));
    // The mask keeps the group and other read bits, and both must be clear; the owner's bits do
    // not matter here.
    EXPECT_EQ(QFileInfo(oAssembly.absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(oManager.oLoadAsset(QStringLiteral("UI.xml"), nullptr, false), QByteArray("<UI/>"));

    // Without a key no package opens, and the log says why.
    oManager.SetKeys({}, {});
    TestSupport::CLogCapture oLog;
    CSharpExecutor::SetAssemblyLoader(&iLoadPackageAssembly);
    EXPECT_FALSE(CSharpExecutor::bLoadCSharpAssembly(strPackage, true));
    CSharpExecutor::SetAssemblyLoader(nullptr);
    EXPECT_EQ(oLog.aTexts("PlexaCore"),
              std::vector<std::string>{"Error opening application: " + strPackage.toStdString() +
                                       ": no package key is configured (Resources/config/AssetKeys.json)"});
    // The manager outlives this test while oDir's files are deleted with it, so its asset folder
    // is reset.
    oManager.SetAssetFolder(QString());
}
