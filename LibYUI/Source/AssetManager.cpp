/*
 * Turns an asset path into bytes and keeps the state for that: the root or open package, the keys,
 * the providers, the wildcard search and the reference counts. During static initialisation it
 * hands lambdas to lower layers, which reach the one instance through them. oLoadAsset drives the
 * lookup through abAskProviders, bLoadFromApp and finally bReadFile with abUnwrap. m_oMutex is not
 * recursive, so a method holding it must not call one that locks; ClosePackage and strNextMatch
 * count on their caller holding it.
 */
#include "AssetManager.h"

#include "AssetSigning.h"
#include "Platform/WholeFileRead.h"
#include "Runtime/AppConfiguration.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"
#include "Runtime/Translation.h"
#include "Viewport/ShaderFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace
{

// The runtime reads the app's Configuration.xml through the asset manager; it decides how
// the app runs, so opened project files are not asked for it.
const bool s_bConfigurationLoader = []
{
    // The lambda captures nothing and asks for the instance at each call, so registering it does
    // not depend on the manager having been built.
    YAppConfiguration::SetAssetLoader([](const QString& strPath)
                                      { return YAssetManager::oGetInstance().oLoadAsset(strPath, nullptr, true, false); });
    return true;
}();

// Layers below the UI library add their asset providers (the project's open file) here and
// read assets through the manager.
const bool s_bProviderRegistrar = []
{
    YSetAssetProviderRegistrar([](std::shared_ptr<IYAssetProvider> poProvider)
                               { YAssetManager::oGetInstance().AddAssetProvider(std::move(poProvider)); });
    YSetAssetLoader([](const QString& strPath, QString* pstrFoundPath)
                    { return YAssetManager::oGetInstance().oLoadAsset(strPath, pstrFoundPath, true); });
    // The program's own shaders never come from an opened project file.
    YSetShaderLoader([](const QString& strPath)
                     { return YAssetManager::oGetInstance().oLoadAsset(strPath, nullptr, true, false); });
    YSetAssetLister([](const QString& strPattern) { return YAssetManager::oGetInstance().astrFindAll(strPattern); });
    YSetAssetProviderRemover([] { YAssetManager::oGetInstance().RemoveAssetProviders(); });
    YSetAssetRefCountAccess([] { return YAssetManager::oGetInstance().oGetRefCounts(); },
                            [](const QString& strName, int nCount)
                            { YAssetManager::oGetInstance().SetRefCount(strName, nCount); });
    YSetAssetFolderSearch([](const QString& strPath, bool bRequireUI)
                          { return YAssetManager::oGetInstance().bSetAssetFolder(strPath, bRequireUI); },
                          [](const QString& strPattern) { return YAssetManager::oGetInstance().strFindFirst(strPattern); });
    YSetAssetArchiveAccess([](const QString& strPath) { return YAssetManager::oGetInstance().bOpenAssetArchive(strPath); },
                           [] { return YAssetManager::oGetInstance().strArchiveError(); },
                           [](const QString& strName, const QString& strTarget)
                           { return YAssetManager::oGetInstance().bExtractAsset(strName, strTarget); });
    return true;
}();

// The folder of the script path (the app being run), where relative assets are also
// looked for; empty when none is set.
QString strScriptFolder()
{
    const QString strApp = YAppEnvironment::oGlobal().strAppPath();
    if (strApp.isEmpty())
        return {};
    const QFileInfo oApp(strApp);
    return oApp.isDir() ? oApp.absoluteFilePath() : oApp.absolutePath();
}

// True means the file was opened, even if it holds no bytes; a caller that cannot use an empty
// file has to check. False leaves abOut as it was.
bool bReadFile(const QString& strPath, QByteArray& abOut)
{
    if (strPath.isEmpty() || !QFileInfo(strPath).isFile())
        return false;
    QFile oFile(strPath);
    if (!oFile.open(QIODevice::ReadOnly))
        return false;
    abOut = Kv::Platform::abReadWholeFile(oFile);
    return true;
}

// fromHex skips characters that are not hex digits, so the resulting length is the test: 64 digits
// give 32 bytes and are kept, 62 give 31 and count as no key. A missing value ends the same way.
QByteArray abKeyFromHex(const QJsonObject& oKeys, const char* szName)
{
    const QByteArray ab = QByteArray::fromHex(oKeys.value(QLatin1String(szName)).toString().toLatin1());
    return ab.size() == AssetSigning::nKeyBytes ? ab : QByteArray();
}

} // namespace

YAssetManager& YAssetManager::oGetInstance()
{
    static YAssetManager s_oInstance;
    return s_oInstance;
}

// ---- Keys ----

void YAssetManager::SetKeys(const QByteArray& abPackageKey, const QByteArray& abSignedFileKey)
{
    std::lock_guard oLock(m_oMutex);
    m_abPackageKey = abPackageKey.size() == AssetSigning::nKeyBytes ? abPackageKey : QByteArray();
    m_abSignedFileKey = abSignedFileKey.size() == AssetSigning::nKeyBytes ? abSignedFileKey : QByteArray();
    // Set even when both keys came out empty, so that EnsureKeys does not read the file again at
    // every use.
    m_bKeysLoaded = true;
}

bool YAssetManager::bLoadKeys(const QString& strPath)
{
    QByteArray abText;
    QJsonObject oKeys;
    if (bReadFile(strPath, abText))
        oKeys = QJsonDocument::fromJson(abText).object();
    // Runs also when the file was missing or held no JSON object; oKeys is then empty and both
    // keys are cleared. The lock is taken only afterwards, because SetKeys takes the same mutex.
    SetKeys(abKeyFromHex(oKeys, "packageKey"), abKeyFromHex(oKeys, "signedFileKey"));
    std::lock_guard oLock(m_oMutex);
    return !m_abPackageKey.isEmpty() || !m_abSignedFileKey.isEmpty();
}

// Call without m_oMutex held. The inner block gives the lock back before bLoadKeys, which locks
// again.
void YAssetManager::EnsureKeys()
{
    {
        std::lock_guard oLock(m_oMutex);
        if (m_bKeysLoaded)
            return;
    }
    bLoadKeys(YAppEnvironment::oGlobal().strConfigFolder() + QStringLiteral("/AssetKeys.json"));
}

// ---- The app: folder or package ----

void YAssetManager::ClosePackage()
{
    // The reader is closed before the bytes it was opened on are cleared. The root is left alone;
    // each caller sets it next.
    if (m_bPackageOpen)
        m_oPackageReader.bClose();
    m_bPackageOpen = false;
    m_abPackage.clear();
}

bool YAssetManager::bSetAssetFolder(const QString& strPath, bool bRequireUI)
{
    const QFileInfo oFolder(strPath);
    const bool bFolder = !strPath.isEmpty() && oFolder.isDir() && oFolder.isReadable();
    // The disk was asked before locking. Package, file list and root then change under one lock,
    // so no other thread sees the new root with the old package.
    std::lock_guard oLock(m_oMutex);
    ClosePackage();
    m_mapLoadedFiles.clear();
    m_strAssetRoot = bFolder ? strPath : QString();
    return bFolder && (!bRequireUI || QFileInfo::exists(strPath + QStringLiteral("/UI.xml")));
}

void YAssetManager::SetAssetFolder(const QString& strFolder)
{
    std::lock_guard oLock(m_oMutex);
    ClosePackage();
    m_mapLoadedFiles.clear();
    m_strAssetRoot = strFolder;
}

QString YAssetManager::strAssetFolder() const
{
    std::lock_guard oLock(m_oMutex);
    return m_strAssetRoot;
}

bool YAssetManager::bOpenAssetArchive(const QString& strPath)
{
    // Keys and file are read before locking: EnsureKeys takes the mutex itself, and reading a
    // large package under it would hold up other threads' loads.
    EnsureKeys();
    QByteArray abFile;
    bReadFile(strPath, abFile);
    std::lock_guard oLock(m_oMutex);
    ClosePackage();
    m_mapLoadedFiles.clear();
    // The path becomes the root even when a check below fails, and the previous package is closed
    // by then in either case.
    m_strAssetRoot = strPath;
    const auto Fail = [this](const QString& strWhy)
    {
        m_strArchiveError = strWhy;
        return false;
    };
    if (abFile.isEmpty())
        return Fail(QStringLiteral("the package cannot be read or is empty"));
    // abOpenPackage refuses short files and missing keys as well; testing them here gives each its
    // own reason instead of the one about the signature.
    if (abFile.size() < AssetSigning::nPackageHeaderBytes)
        return Fail(QStringLiteral("the package is too short"));
    if (m_abPackageKey.isEmpty())
        return Fail(QStringLiteral("no package key is configured (Resources/config/AssetKeys.json)"));
    m_abPackage = AssetSigning::abOpenPackage(abFile, m_abPackageKey);
    // isNull rather than isEmpty: a refused package comes back as a null array, while a valid
    // signature over no body gives an empty one, which goes on to the zip check.
    if (m_abPackage.isNull())
        return Fail(QStringLiteral("the package's signature is not valid"));
    if (!m_oPackageReader.bOpenFromMemory(m_abPackage))
    {
        m_abPackage.clear();
        return Fail(QStringLiteral("the deciphered package is not a zip archive"));
    }
    m_bPackageOpen = true;
    m_strArchiveError.clear();
    return true;
}

bool YAssetManager::bArchiveOpen() const
{
    std::lock_guard oLock(m_oMutex);
    return m_bPackageOpen;
}

QString YAssetManager::strArchiveError() const
{
    std::lock_guard oLock(m_oMutex);
    return m_strArchiveError;
}

bool YAssetManager::bExtractAsset(const QString& strName, const QString& strTarget)
{
    QByteArray abEntry;
    {
        // The entry is taken out under the lock and written after its release, so a slow disk does
        // not hold up loads.
        std::lock_guard oLock(m_oMutex);
        if (!m_bPackageOpen || !m_oPackageReader.bHasEntry(strName) || !m_oPackageReader.bReadFile(strName, abEntry))
            return false;
    }
    YSafeSaveFile oFile(strTarget);
    return oFile.bOpen() && oFile.bWrite(abEntry) && oFile.bCommit();
}

void YAssetManager::GetAssetNames(QStringList& astrNames) const
{
    astrNames.clear();
    std::lock_guard oLock(m_oMutex);
    // Only files read from an asset folder are entered in this map; entries read from a package
    // are not.
    for (const auto& oEntry : m_mapLoadedFiles)
        astrNames << oEntry.first;
}

// ---- Wildcard search ----

QString YAssetManager::strFindFirst(const QString& strPattern)
{
    std::lock_guard oLock(m_oMutex);
    m_oSearchPattern = QRegExp(strPattern, Qt::CaseSensitive, QRegExp::Wildcard);
    if (m_bPackageOpen)
    {
        // strNextMatch starts at the reader's current entry, so it is put on the first. With a
        // package the root is a file and cannot be listed, so the search goes from the entries
        // straight to the resource folder.
        m_oPackageReader.FirstEntry();
        m_bSearchInResources = true;
    }
    else
        m_bSearchInResources = m_strAssetRoot.isEmpty();
    m_astrSearchListing.clear();
    return strNextMatch();
}

QString YAssetManager::strFindNext()
{
    std::lock_guard oLock(m_oMutex);
    // Steps past the entry returned last; strNextMatch tests the current entry first and would
    // return it again.
    if (m_bPackageOpen)
        m_oPackageReader.NextEntry();
    return strNextMatch();
}

QStringList YAssetManager::astrFindAll(const QString& strPattern)
{
    QStringList astr;
    for (QString str = strFindFirst(strPattern); !str.isEmpty(); str = strFindNext())
        astr << str;
    return astr;
}

QString YAssetManager::strNextMatch()
{
    if (m_bPackageOpen)
        for (; !m_oPackageReader.strEntryName().isEmpty(); m_oPackageReader.NextEntry())
            if (!m_oSearchPattern.pattern().isEmpty() && m_oSearchPattern.exactMatch(m_oPackageReader.strEntryName()))
                return m_oPackageReader.strEntryName();
    // One folder is listed per call: a folder without matches ends the search.
    const QString strPattern = m_oSearchPattern.pattern();
    if (m_astrSearchListing.isEmpty() && !strPattern.isEmpty())
    {
        const int iSlash = strPattern.lastIndexOf(QLatin1Char('/'));
        const QString strFolderPart = iSlash < 0 ? QString() : strPattern.left(iSlash);
        const QString strFilePart = strPattern.mid(iSlash + 1);
        const QString strBase =
            m_bSearchInResources ? YAppEnvironment::oGlobal().strResourcesFolder() : m_strAssetRoot;
        const QStringList astrEntries =
            QDir(strBase + QLatin1Char('/') + strFolderPart)
                .entryList({strFilePart}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Name);
        // Without a slash in the pattern the folder part is empty, so "*.png" yields "/a.png",
        // which oLoadAsset takes as a name relative to the resources and the app.
        for (const QString& strEntry : astrEntries)
            m_astrSearchListing << strFolderPart + QLatin1Char('/') + strEntry;
        // The empty pattern marks the resource folder as done: its matches are still handed out,
        // then the next call lists nothing and returns an empty text. After the asset folder the
        // flag moves the search on to the resources.
        if (m_bSearchInResources)
            m_oSearchPattern.setPattern(QString());
        else
            m_bSearchInResources = true;
    }
    return m_astrSearchListing.isEmpty() ? QString() : m_astrSearchListing.takeFirst();
}

// ---- Providers and reference counts ----

void YAssetManager::AddAssetProvider(std::shared_ptr<IYAssetProvider> poProvider)
{
    if (!poProvider)
        return;
    std::lock_guard oLock(m_oMutex);
    m_apoProviders.push_back(std::move(poProvider));
}

void YAssetManager::RemoveAssetProviders()
{
    std::vector<std::shared_ptr<IYAssetProvider>> apoRemoved;
    {
        std::lock_guard oLock(m_oMutex);
        apoRemoved.swap(m_apoProviders);
    }
    // Released without the lock: a provider's destructor may close its file.
}

QByteArray YAssetManager::abAskProviders(const QString& strName) const
{
    // A copy, so that providers run without the lock and may load assets themselves.
    std::vector<std::shared_ptr<IYAssetProvider>> apoProviders;
    {
        std::lock_guard oLock(m_oMutex);
        apoProviders = m_apoProviders;
    }
    // Providers answer in the order they were added and the first with bytes wins, so an empty
    // answer counts as not having the asset. The copied pointers keep a provider alive if
    // RemoveAssetProviders runs meanwhile.
    for (const auto& poProvider : apoProviders)
    {
        QByteArray ab = poProvider->oLoad(strName);
        if (!ab.isEmpty())
            return ab;
    }
    return {};
}

void YAssetManager::SetRefCount(const QString& strName, int nCount)
{
    std::lock_guard oLock(m_oMutex);
    m_mapRefCounts[strName] = nCount;
}

int YAssetManager::nGetRefCount(const QString& strName)
{
    std::lock_guard oLock(m_oMutex);
    return m_mapRefCounts[strName];
}

int YAssetManager::nIncreaseRefCount(const QString& strName)
{
    std::lock_guard oLock(m_oMutex);
    int& n = m_mapRefCounts[strName];
    if (n < std::numeric_limits<int>::max())
        ++n;
    return n;
}

int YAssetManager::nDecreaseRefCount(const QString& strName)
{
    std::lock_guard oLock(m_oMutex);
    int& n = m_mapRefCounts[strName];
    if (n > 0)
        --n;
    return n;
}

std::map<QString, int> YAssetManager::oGetRefCounts() const
{
    std::lock_guard oLock(m_oMutex);
    return m_mapRefCounts;
}

// ---- Paths ----

bool YAssetManager::bHasDriveLetter(const QString& strText)
{
    for (int i = 0; i + 2 < strText.size(); ++i)
    {
        const QChar ch = strText.at(i);
        const bool bLetter = (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
                             (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'));
        if (bLetter && strText.at(i + 1) == QLatin1Char(':') &&
            (strText.at(i + 2) == QLatin1Char('/') || strText.at(i + 2) == QLatin1Char('\\')))
            return true;
    }
    return false;
}

QString YAssetManager::strNormalizePath(const QString& strPath)
{
    QString str = strPath;
    str.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList astrParts = str.split(QLatin1Char('/'));
    QStringList astrKept;
    bool bDots = false;
    // For "a/./b/../c" the kept list grows to a, b, shrinks to a and ends as a, c, giving "a/c". A
    // ".." with nothing left to remove is dropped, so "../x" becomes "x" and a relative name stays
    // below the folder it is joined to.
    for (const QString& strPart : astrParts)
    {
        if (strPart == QLatin1String(".."))
        {
            bDots = true;
            if (!astrKept.isEmpty())
                astrKept.removeLast();
        }
        else if (strPart == QLatin1String("."))
            bDots = true;
        else
            astrKept << strPart;
    }
    return bDots ? astrKept.join(QLatin1Char('/')) : str;
}

// ---- Loading ----

QByteArray YAssetManager::abUnwrap(const QByteArray& abFile, const QString& strPath)
{
    if (!abFile.startsWith(AssetSigning::szSignedAssetMagic))
        return abFile;
    EnsureKeys();
    QByteArray abKey;
    {
        std::lock_guard oLock(m_oMutex);
        abKey = m_abSignedFileKey;
    }
    QByteArray abAsset;
    // Each refusal is reported and then leaves the switch for the empty result below, so no bytes
    // of a refused file reach the caller.
    switch (AssetSigning::eUnwrapSignedAsset(abFile, abKey, abAsset))
    {
    case AssetSigning::EUnwrap::ePlain:
    case AssetSigning::EUnwrap::eUnwrapped:
        return abAsset;
    case AssetSigning::EUnwrap::eTooShort:
        YSetError(YTr("Invalid signed asset file: ") + strPath);
        break;
    case AssetSigning::EUnwrap::eNoKey:
        YSetError(YTr("Signed asset file: ") + strPath +
                  YTr(": no signed-file key is configured (Resources/config/AssetKeys.json)"));
        break;
    case AssetSigning::EUnwrap::eBadSignature:
        YSetError(YTr("Signed asset file: ") + strPath + YTr("appears to be corrupted."));
        break;
    case AssetSigning::EUnwrap::eDoubleSigned:
        YSetError(YTr("Double-signed asset file: ") + strPath);
        break;
    }
    return {};
}

// The file of the app's package or folder, with the name it was found under.
bool YAssetManager::bLoadFromApp(const QString& strRelative, QByteArray& ab, QString& strFound)
{
    QString strFolderFile;
    {
        std::lock_guard oLock(m_oMutex);
        if (m_bPackageOpen)
        {
            if (m_oPackageReader.bHasEntry(strRelative) && m_oPackageReader.bReadFile(strRelative, ab))
            {
                strFound = strRelative;
                return true;
            }
            // An open package stands for the whole app, so a miss ends here; the root is then the
            // package file's path and no folder to look in.
            return false;
        }
        if (!m_strAssetRoot.isEmpty())
            strFolderFile = m_strAssetRoot + QLatin1Char('/') + strRelative;
    }
    if (strFolderFile.isEmpty() || !bReadFile(strFolderFile, ab))
        return false;
    {
        std::lock_guard oLock(m_oMutex);
        m_mapLoadedFiles[strFolderFile] = true;
    }
    strFound = strFolderFile;
    return true;
}

// With the defaults, "img/a.png" goes to the providers, then to the app, then is tried as a file
// in the resource folder and the script folder; after each file miss the providers are asked for
// that longer path. Only files of this last stage pass through abUnwrap; bytes from a provider or
// the app are returned as they came.
QByteArray YAssetManager::oLoadAsset(const QString& strPath, QString* pstrResolved, bool bFullSearch,
                                     bool bAskProviders, bool bReportMissing)
{
    const auto Resolve = [pstrResolved](const QString& str)
    {
        if (pstrResolved)
            *pstrResolved = str;
    };
    // 1. The name inside the app and the files to try on disk.
    const QString strResources = YAppEnvironment::oGlobal().strResourcesFolder();
    // strRelative stays empty for a path with a drive prefix or a leading "//": it names a file
    // and nothing inside the app, so step 3 skips it.
    QStringList astrCandidates;
    QString strRelative;
    if (strPath.startsWith(QLatin1String("//")))
        astrCandidates << strPath;
    else if (strPath.startsWith(QLatin1Char('/')))
    {
        // Resource-relative ("/Shaders/x.glsl"); an absolute file path is tried last below.
        astrCandidates << strResources + strPath;
        strRelative = strPath.mid(1);
    }
    else if (bHasDriveLetter(strPath))
        astrCandidates << strPath;
    else
    {
        astrCandidates << strResources + QLatin1Char('/') + strPath;
        const QString strScripts = strScriptFolder();
        if (!strScripts.isEmpty())
            astrCandidates << strScripts + QLatin1Char('/') + strPath;
        strRelative = strPath;
    }
    strRelative = strNormalizePath(strRelative);

    // 2. Providers.
    if (bAskProviders)
    {
        QByteArray ab = abAskProviders(strRelative);
        if (!ab.isEmpty())
        {
            Resolve(strRelative);
            return ab;
        }
    }

    // 3. The app: its package or its folder.
    {
        QByteArray ab;
        QString strFound;
        if (!strRelative.isEmpty() && bLoadFromApp(strRelative, ab, strFound))
        {
            Resolve(strFound);
            return ab;
        }
    }

    // 4. Without full search that is all.
    if (!bFullSearch)
    {
        // Here a miss hands back the path as passed, while a miss of the full search leaves
        // *pstrResolved untouched.
        Resolve(strPath);
        return {};
    }

    // 5. The resource and script folders, then the path itself as a file (a user's file
    // named by its absolute path).
    if (QDir::isAbsolutePath(strPath) && !strPath.startsWith(QLatin1String("//")))
        astrCandidates << strPath;
    for (const QString& strCandidate : astrCandidates)
    {
        const QString strNormal = strNormalizePath(strCandidate);
        QByteArray ab;
        if (bReadFile(strNormal, ab))
        {
            // Set before unwrapping, so the caller learns the file's path even when abUnwrap
            // refuses it and the result is empty.
            Resolve(strNormal);
            return abUnwrap(ab, strPath);
        }
        if (!bAskProviders)
            continue;
        // Providers get the full path without its root: "/opt/res/a.png" becomes "opt/res/a.png",
        // and "C:/res/a.png" becomes "res/a.png".
        QString strName = strCandidate;
        if (strName.startsWith(QLatin1Char('/')))
            strName = strName.mid(1);
        else if (bHasDriveLetter(strName))
            strName = strName.mid(3);
        ab = abAskProviders(strName);
        if (!ab.isEmpty())
        {
            Resolve(strNormal);
            return ab;
        }
    }
    if (bReportMissing)
        YSetError(YTr("oLoadAsset: Asset ") + strPath + YTr(" not found"));
    return {};
}
