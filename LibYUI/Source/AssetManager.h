#pragma once

// Everything the app and the engine read as a resource goes through here: UI XML, images,
// fonts, shaders, Configuration.xml, the app's assembly, files named in recipes. A path is
// answered from, in order: the asset providers (an open project file, say), the app itself
// (a folder on disk, or a signed and enciphered app package held in memory), then the
// program's resource folder and the script folder, where signed asset files are unwrapped.
//
// Thread-safe: one mutex guards the package reader and every map; it is never held while a
// provider runs or while an error is reported.

#include "Archive/ZipReader.h"
#include "Runtime/AssetProvider.h"

#include <QByteArray>
#include <QRegExp>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class YAssetManager
{
public:
    YAssetManager() = default;
    YAssetManager(const YAssetManager&) = delete;
    YAssetManager& operator=(const YAssetManager&) = delete;

    static YAssetManager& oGetInstance();

    // The bytes of the asset at strPath, empty when not found or invalid. *pstrResolved
    // receives where they came from. Without bFullSearch only the providers, the package
    // and the asset folder are asked, and a miss reports nothing; with it the resource
    // folder, the script folder and finally the path itself as a file follow, and a miss
    // reports "oLoadAsset: Asset <path> not found". bAskProviders false leaves the providers
    // out: what decides how the program itself runs (UI XML with its scripts, shaders, the
    // app configuration) never comes from an opened project file. bReportMissing false
    // probes: a miss of the full search reports nothing (an optional file that is absent is
    // no error).
    QByteArray oLoadAsset(const QString& strPath, QString* pstrResolved = nullptr, bool bFullSearch = true,
                          bool bAskProviders = true, bool bReportMissing = true);

    // Makes the path the asset root (closing an open package). True for a readable folder
    // (with bRequireUI, one that holds a UI.xml; without one the folder stays the root and
    // the answer is false); any other path clears the root and answers false.
    bool bSetAssetFolder(const QString& strPath, bool bRequireUI);
    // Sets the asset root without checks (closing an open package).
    void SetAssetFolder(const QString& strFolder);
    // The asset root: the folder, or the path of the open package; empty when none.
    QString strAssetFolder() const;

    // Opens a signed app package: verifies it with the package key, deciphers it into
    // memory and opens the zip inside. False (no package open afterwards, strArchiveError
    // telling why) when the file cannot be read, is too short, no key is configured, the
    // signature does not hold or the result is no zip.
    bool bOpenAssetArchive(const QString& strPath);
    bool bArchiveOpen() const;
    // Why the last bOpenAssetArchive failed.
    QString strArchiveError() const;

    // Writes the package entry to the target file (beside it, then renamed over it). False
    // without a package, for a missing entry, or when the write fails (the target then
    // stays as it was).
    bool bExtractAsset(const QString& strName, const QString& strTarget);

    // Full paths of every file read from the asset folder, in path order.
    void GetAssetNames(QStringList& astrNames) const;

    // Wildcard search, case-sensitive ("bin/*.dll"): the package's entries, then the
    // matches in the asset folder, then those of the resource folder; one folder is listed
    // per call, so a folder without matches ends the search. An empty text ends it.
    QString strFindFirst(const QString& strPattern);
    QString strFindNext();
    // Every match strFindFirst and strFindNext would yield, in that order (a search of its
    // own: one in progress ends).
    QStringList astrFindAll(const QString& strPattern);

    // Appends a provider (an empty pointer is ignored). RemoveAssetProviders drops them
    // all: a saved project file replaces the file the project had open.
    void AddAssetProvider(std::shared_ptr<IYAssetProvider> poProvider);
    void RemoveAssetProviders();

    // Reference counts of assets by name, saved with the project. Each of these adds a name
    // not yet counted with 0; a decrease stops at 0, an increase at the largest int.
    void SetRefCount(const QString& strName, int nCount);
    int nGetRefCount(const QString& strName);
    int nIncreaseRefCount(const QString& strName);
    int nDecreaseRefCount(const QString& strName);
    std::map<QString, int> oGetRefCounts() const;

    // The public keys of packages and signed asset files (32 bytes each; anything else
    // means none). Read from the config folder's AssetKeys.json at first use
    // ({"packageKey": "<64 hex digits>", "signedFileKey": "<64 hex digits>"}) unless set
    // here first; tests set their own.
    void SetKeys(const QByteArray& abPackageKey, const QByteArray& abSignedFileKey);
    // Reads the keys from a file of the form above; false (keys cleared) when it cannot.
    bool bLoadKeys(const QString& strPath);

    // Path utilities: whether a drive prefix ("C:/", "c:\") occurs anywhere; the path with
    // '\' as '/', and "." and ".." parts resolved when it has any.
    static bool bHasDriveLetter(const QString& strText);
    static QString strNormalizePath(const QString& strPath);

private:
    void EnsureKeys();
    void ClosePackage();
    // The next match of the running search; m_oMutex held.
    QString strNextMatch();
    // Provider answer to the name: first non-empty one; providers run without the lock.
    QByteArray abAskProviders(const QString& strName) const;
    bool bLoadFromApp(const QString& strRelative, QByteArray& ab, QString& strFound);
    // Unwraps a file found through the candidates; reports failures.
    QByteArray abUnwrap(const QByteArray& abFile, const QString& strPath);

    mutable std::mutex m_oMutex;
    QString m_strAssetRoot;
    QByteArray m_abPackage;
    YZipReader m_oPackageReader;
    bool m_bPackageOpen = false;
    QString m_strArchiveError;
    QRegExp m_oSearchPattern;
    QStringList m_astrSearchListing;
    bool m_bSearchInResources = false;
    std::map<QString, bool> m_mapLoadedFiles;
    std::vector<std::shared_ptr<IYAssetProvider>> m_apoProviders;
    std::map<QString, int> m_mapRefCounts;
    bool m_bKeysLoaded = false;
    QByteArray m_abPackageKey;
    QByteArray m_abSignedFileKey;
};
