#pragma once

// A source of assets beside the app's own files (an open project file, say). The asset
// manager asks its providers, in the order they were added, before it looks on disk.
//
// The asset manager lives in the UI library, above the layers that make providers; it
// installs a registrar here, and bYAddAssetProvider hands providers to it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class IYAssetProvider
{
public:
    virtual ~IYAssetProvider() = default;
    // The bytes stored under the name, compared exactly; empty when the provider does not
    // have it. Called on whatever thread loads an asset.
    virtual QByteArray oLoad(const QString& strName) = 0;
};

// The name a project file stores an asset under, and under which the asset manager asks its
// providers for an asset it did not find on disk: a path starting with "/" without that
// character; else a path holding a drive prefix (a letter, ":" and "/" or "\\", anywhere)
// without its first three characters; else the path unchanged.
QString strYAssetEntryName(const QString& strPath);

// The bytes of the path, and the path they were found under (when pstrFoundPath is given).
using TYAssetLoader = std::function<QByteArray(const QString& strPath, QString* pstrFoundPath)>;
using TYAssetProviderRegistrar = std::function<void(std::shared_ptr<IYAssetProvider>)>;

// Installs the function bYAddAssetProvider hands providers to (the asset manager's).
void YSetAssetProviderRegistrar(TYAssetProviderRegistrar fnRegistrar);
// Adds the provider to the asset manager for the rest of the process. False when no asset
// manager has installed its registrar or the provider is empty.
bool bYAddAssetProvider(std::shared_ptr<IYAssetProvider> poProvider);

// Installs the function oYLoadAsset reads through (the asset manager's oLoadAsset).
void YSetAssetLoader(TYAssetLoader fnLoader);
// The bytes of the file or asset at the path, as the asset manager finds them (plain
// files, the asset folder, open archives, providers); empty when not found, the asset
// manager then reporting why. Before an asset manager installed its loader, the plain file.
// The path the bytes were found under goes to pstrFoundPath when given.
QByteArray oYLoadAsset(const QString& strPath, QString* pstrFoundPath = nullptr);

// The asset manager's folder root and wildcard search (its bSetAssetFolder and
// strFindFirst), for the layers below it; the C# host finds an app's assembly with them.
using TYAssetFolderSetter = std::function<bool(const QString& strPath, bool bRequireUI)>;
using TYAssetFinder = std::function<QString(const QString& strPattern)>;
void YSetAssetFolderSearch(TYAssetFolderSetter fnSetFolder, TYAssetFinder fnFindFirst);
// Through the asset manager; false and empty before one installed them.
bool bYSetAssetFolder(const QString& strPath, bool bRequireUI);
QString strYFindFirstAsset(const QString& strPattern);

// Every match of a wildcard search ("Printers/*.xml"), in the order the asset manager's
// strFindFirst and strFindNext yield them; installed by the asset manager.
using TYAssetLister = std::function<QStringList(const QString& strPattern)>;
void YSetAssetLister(TYAssetLister fnList);
// Through the asset manager; empty before one installed its lister.
QStringList astrYFindAssets(const QString& strPattern);

// The asset manager's provider removal and reference counts, for the project file: a save
// replaces the providers by the saved file, and the counts are stored in it. Installed by
// the asset manager; without it nothing is removed and there are no counts.
using TYAssetRefCounts = std::map<QString, int>;
void YSetAssetProviderRemover(std::function<void()> fnRemove);
void YSetAssetRefCountAccess(std::function<TYAssetRefCounts()> fnGet,
                             std::function<void(const QString& strName, int nCount)> fnSet);
void YRemoveAssetProviders();
TYAssetRefCounts oYGetAssetRefCounts();
void YSetAssetRefCount(const QString& strName, int nCount);

// The asset manager's signed app packages, for the start-up below it: opening one (false
// with the reason in *pstrError) and writing one of its entries to a file.
using TYAssetArchiveOpener = std::function<bool(const QString& strPath)>;
using TYAssetExtractor = std::function<bool(const QString& strName, const QString& strTarget)>;
void YSetAssetArchiveAccess(TYAssetArchiveOpener fnOpen, std::function<QString()> fnError, TYAssetExtractor fnExtract);
bool bYOpenAssetArchive(const QString& strPath, QString* pstrError = nullptr);
bool bYExtractAsset(const QString& strName, const QString& strTarget);
