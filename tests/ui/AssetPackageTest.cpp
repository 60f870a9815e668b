/*
 * Exercises the process-wide asset manager with signed packages and signed single files that the
 * tests build themselves. Zip bytes go through a temporary archive, are wrapped with a secret key,
 * written to a test folder and opened through the manager, which holds just the matching keys.
 * Entries are then loaded, searched and extracted, and altered copies must be refused with a
 * fitting error. Signed single files are placed below the resource folder and loaded by name.
 * Because the manager and the resource folder outlive a test, the fixture resets the keys and
 * files there are removed by their owner's destructor.
 */
#include "AssetManager.h"
#include "AssetSigning.h"
#include "Archive/ZipWriter.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"

#include "support/FileBytes.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <map>

namespace
{

// A zip archive of the entries, in memory.
QByteArray abZipOf(const std::map<QString, QByteArray>& mapEntries)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath(QStringLiteral("p.zip"));
    YZipWriter oZip;
    // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE(oZip.bOpen(strPath));
    for (const auto& [strName, ab] : mapEntries)
        EXPECT_TRUE(oZip.bAddFile(strName, ab.constData(), std::uint64_t(ab.size())));
    // A zip's directory is written at its end, so the archive must be closed before its bytes are
    // read back.
    EXPECT_TRUE(oZip.bClose());
    return TestSupport::abReadFile(strPath);
}

// A file below the program's resource folder for the length of a test.
class CResourceFile
{
public:
    CResourceFile(const QString& strRelative, const QByteArray& ab)
        : m_strPath(YAppEnvironment::oGlobal().strResourcesFolder() + QLatin1Char('/') + strRelative)
    {
        // The parent folder, such as "signed" or "bin", may not exist yet. The destructor removes
        // the file but leaves this folder.
        QDir().mkpath(QFileInfo(m_strPath).path());
        EXPECT_TRUE(TestSupport::bWriteFile(m_strPath, ab));
    }
    ~CResourceFile() { QFile::remove(m_strPath); }
    const QString& strPath() const { return m_strPath; }

private:
    QString m_strPath;
};

// The process id keeps test processes that run at once from overwriting each other's files in the
// shared resource folder: process 4711 gets "4711-Res.dll".
QString strUnique(const char* szName)
{
    return QString::number(::getpid()) + QLatin1Char('-') + QLatin1String(szName);
}

// A fresh key pair for packages and one for signed files, set on the manager; the keys
// are cleared afterwards.
class AssetPackage : public testing::Test
{
protected:
    void SetUp() override
    {
        AssetSigning::MakeKeyPair(m_abPackageKey, m_abPackageSecret);
        AssetSigning::MakeKeyPair(m_abFileKey, m_abFileSecret);
        // The manager gets the keys that check signatures; the secrets stay in the fixture, where
        // the tests sign with them.
        YAssetManager::oGetInstance().SetKeys(m_abPackageKey, m_abFileKey);
    }
    void TearDown() override
    {
        YAssetManager& o = YAssetManager::oGetInstance();
        o.SetKeys({}, {});
        o.SetAssetFolder(QString());
    }
    QString strWrite(const char* szName, const QByteArray& ab)
    {
        const QString strPath = m_oDir.filePath(QLatin1String(szName));
        EXPECT_TRUE(TestSupport::bWriteFile(strPath, ab));
        return strPath;
    }

    QTemporaryDir m_oDir;
    QByteArray m_abPackageKey, m_abPackageSecret, m_abFileKey, m_abFileSecret;
};

} // namespace

// A package signed with the key opens; its entries load, are found by wildcard before the
// resource folder's, and are extracted; damaged or foreign packages do not open and leave
// no package open.
TEST_F(AssetPackage, OpensOnlyWhenSignedAndWhole)
{
    const std::map<QString, QByteArray> mapEntries = {{QStringLiteral("UI.xml"), "<UI/>"},
                                                      {QStringLiteral("bin/App.dll"), "app assembly"},
                                                      {QStringLiteral("bin/Lib.dll"), "library"},
                                                      {QStringLiteral("images/a.png"), "picture"}};
    const QByteArray abPackage = AssetSigning::abWritePackage(abZipOf(mapEntries), m_abPackageSecret);
    ASSERT_GT(abPackage.size(), AssetSigning::nPackageHeaderBytes);
    // Lives to the end of the test, so the wildcard search below has one match outside the
    // package.
    const CResourceFile oResourceDll(QStringLiteral("bin/") + strUnique("Res.dll"), "resource dll");

    YAssetManager& o = YAssetManager::oGetInstance();
    ASSERT_TRUE(o.bOpenAssetArchive(strWrite("app.kvapp", abPackage))) << o.strArchiveError().toStdString();
    EXPECT_TRUE(o.bArchiveOpen());
    QString strResolved;
    EXPECT_EQ(o.oLoadAsset(QStringLiteral("UI.xml"), &strResolved, false), QByteArray("<UI/>"));
    EXPECT_EQ(strResolved, QStringLiteral("UI.xml"));
    // The path is normalized before the lookup: "./images/../bin/App.dll" becomes the entry name
    // "bin/App.dll".
    EXPECT_EQ(o.oLoadAsset(QStringLiteral("./images/../bin/App.dll")), QByteArray("app assembly"));
    EXPECT_EQ(o.strFindFirst(QStringLiteral("bin/*.dll")), QStringLiteral("bin/App.dll"));
    EXPECT_EQ(o.strFindNext(), QStringLiteral("bin/Lib.dll"));
    // A name starting with digits sorts before "App.dll", so its place at the end shows that
    // package entries come first and the two sources are not merged by name.
    EXPECT_EQ(o.strFindNext(), QStringLiteral("bin/") + strUnique("Res.dll"));
    EXPECT_EQ(o.strFindNext(), QString());
    // Package entries are not listed as files read from a folder.
    QStringList astrNames{QStringLiteral("stale")};
    // The list starts with an entry, so finding it empty proves that the call replaces the
    // contents instead of appending.
    o.GetAssetNames(astrNames);
    EXPECT_TRUE(astrNames.isEmpty());

    const QString strTarget = m_oDir.filePath(QStringLiteral("App.dll"));
    EXPECT_TRUE(o.bExtractAsset(QStringLiteral("bin/App.dll"), strTarget));
    EXPECT_EQ(TestSupport::abReadFile(strTarget), QByteArray("app assembly"));
    // A missing entry must fail without touching the target, which still holds the earlier
    // extraction.
    EXPECT_FALSE(o.bExtractAsset(QStringLiteral("bin/None.dll"), strTarget));
    EXPECT_EQ(TestSupport::abReadFile(strTarget), QByteArray("app assembly"));

    // The first call runs while the good package is open, so it also shows that a failed open
    // drops the package before it. UI.xml is loaded without the full search and must be gone.
    const auto ExpectRefused = [&](const QByteArray& ab, const char* szWhy, const char* szWhat)
    {
        EXPECT_FALSE(o.bOpenAssetArchive(strWrite("bad.kvapp", ab))) << szWhat;
        EXPECT_FALSE(o.bArchiveOpen()) << szWhat;
        EXPECT_TRUE(o.strArchiveError().contains(QLatin1String(szWhy))) << szWhat << ": "
                                                                         << o.strArchiveError().toStdString();
        EXPECT_TRUE(o.oLoadAsset(QStringLiteral("UI.xml"), nullptr, false).isEmpty()) << szWhat;
    };
    QByteArray abBody = abPackage;
    abBody[abBody.size() - 5] = char(abBody[abBody.size() - 5] ^ 1);
    ExpectRefused(abBody, "signature", "one byte of the enciphered part changed");
    QByteArray abNonce = abPackage;
    abNonce[3] = char(abNonce[3] ^ 0x40);
    // The signature still matches, but deciphering with a changed nonce yields bytes that are no
    // zip archive, so the refusal comes one step later.
    ExpectRefused(abNonce, "zip", "the nonce changed (it is not signed)");
    ExpectRefused(abPackage.left(87), "too short", "87 bytes");
    // 88 bytes pass the length check that 87 fail, but the signature was made for a package with
    // contents.
    ExpectRefused(abPackage.left(88), "signature", "the header alone");
    ExpectRefused(AssetSigning::abWritePackage(QByteArray(), m_abPackageSecret), "zip", "signed, nothing inside");
    QByteArray abOtherKey, abOtherSecret;
    AssetSigning::MakeKeyPair(abOtherKey, abOtherSecret);
    ExpectRefused(AssetSigning::abWritePackage(abZipOf(mapEntries), abOtherSecret), "signature", "another key");
    ExpectRefused(QByteArray(), "empty", "an empty file");

    o.SetKeys({}, m_abFileKey);
    ExpectRefused(abPackage, "no package key", "no key configured");
    // The keys come from a settings file.
    const QString strKeys = strWrite("AssetKeys.json", "{\"packageKey\": \"" + m_abPackageKey.toHex() +
                                                           "\", \"signedFileKey\": \"" + m_abFileKey.toHex() + "\"}");
    EXPECT_TRUE(o.bLoadKeys(strKeys));
    EXPECT_TRUE(o.bOpenAssetArchive(strWrite("app.kvapp", abPackage)));
    EXPECT_FALSE(o.bLoadKeys(m_oDir.filePath(QStringLiteral("none.json"))));
    // The failed load also cleared the keys read before it; otherwise this intact package would
    // open.
    ExpectRefused(abPackage, "no package key", "keys file missing");
}

// An extraction whose write fails leaves the file it would have replaced as it was.
TEST_F(AssetPackage, FailedExtractionKeepsTheTarget)
{
    const QByteArray abBig(64 * 1024, 'x');
    YAssetManager& o = YAssetManager::oGetInstance();
    ASSERT_TRUE(o.bOpenAssetArchive(strWrite(
        "app.kvapp", AssetSigning::abWritePackage(abZipOf({{QStringLiteral("bin/Big.dll"), abBig}}), m_abPackageSecret))));
    const QString strTarget = strWrite("Big.dll", "earlier");
    rlimit oSaved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oSaved), 0);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error instead.
    const auto fnSavedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oLimit = oSaved;
    // 4096 bytes is far below the 65536 of the entry, so the write fails partway. Just the soft
    // limit is lowered, so it can be raised again without privileges.
    oLimit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &oLimit), 0);
    // The result is kept and checked after the limit and the signal handler are restored, so the
    // checks do not run under the limit.
    const bool bExtracted = o.bExtractAsset(QStringLiteral("bin/Big.dll"), strTarget);
    ::setrlimit(RLIMIT_FSIZE, &oSaved);
    std::signal(SIGXFSZ, fnSavedSignal);
    EXPECT_FALSE(bExtracted);
    EXPECT_EQ(TestSupport::abReadFile(strTarget), QByteArray("earlier"));
    // The two files are app.kvapp and Big.dll.
    EXPECT_EQ(QDir(m_oDir.path()).entryList(QDir::Files).size(), 2); // nothing left beside
}

// Signed asset files found through the resource folder are verified and unwrapped; plain
// files come back as they are.
TEST_F(AssetPackage, SignedAssetFiles)
{
    struct SCase
    {
        const char* szName;
        QByteArray abFile;
        QByteArray abExpected;
        // The start of the expected error, to which the asset name is added; empty when the load
        // must succeed.
        QString strError;
    };
    QByteArray abPng;
    {
        QImage oImage(4, 4, QImage::Format_ARGB32);
        oImage.fill(Qt::green);
        QBuffer oBuffer(&abPng);
        ASSERT_TRUE(oBuffer.open(QIODevice::WriteOnly) && oImage.save(&oBuffer, "PNG"));
    }
    QByteArray abTampered = AssetSigning::abWriteSignedAsset("payload", m_abFileSecret);
    // One payload byte gives 93 bytes, so the header takes 92 and index 95 is the fourth byte of
    // "payload".
    abTampered[95] = char(abTampered[95] ^ 1);
    QByteArray abOtherKey, abOtherSecret;
    AssetSigning::MakeKeyPair(abOtherKey, abOtherSecret);
    const QByteArray abOneByte = AssetSigning::abWriteSignedAsset("z", m_abFileSecret);
    ASSERT_EQ(abOneByte.size(), 93);
    const std::vector<SCase> aCases = {
        {"one.bin", abOneByte, "z", QString()},
        {"plain.png", abPng, abPng, QString()},
        {"header.bin", abOneByte.left(92), QByteArray(), QStringLiteral("Invalid signed asset file: ")},
        {"tampered.bin", abTampered, QByteArray(), QStringLiteral("Signed asset file: ")},
        {"foreign.bin", AssetSigning::abWriteSignedAsset("payload", abOtherSecret), QByteArray(),
         QStringLiteral("Signed asset file: ")},
        {"double.bin", AssetSigning::abWriteSignedAsset(AssetSigning::abWriteSignedAsset("x", m_abFileSecret), m_abFileSecret),
         QByteArray(), QStringLiteral("Double-signed asset file: ")},
    };
    YAssetManager& o = YAssetManager::oGetInstance();
    for (const SCase& oCase : aCases)
    {
        const QString strName = QStringLiteral("signed/") + strUnique(oCase.szName);
        const CResourceFile oFile(strName, oCase.abFile);
        // Clears what an earlier case left, so the error read below belongs to this load.
        YClearThreadError();
        EXPECT_EQ(o.oLoadAsset(strName), oCase.abExpected) << oCase.szName;
        QString strExpected = oCase.strError.isEmpty() ? QString() : oCase.strError + strName;
        // Applies to the tampered and foreign cases; "Double-signed" and "Invalid" do not start
        // with "Signed" and end with the name.
        if (oCase.strError.startsWith(QLatin1String("Signed")))
            strExpected += QStringLiteral("appears to be corrupted.");
        EXPECT_EQ(strYLastError(true), strExpected) << oCase.szName;
    }
}
