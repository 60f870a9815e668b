#pragma once

// Finds the files an app ships with (its assets) by path, asking the asset providers (an
// open project file, say) first.

#include "Runtime/AssetProvider.h"

#include <QByteArray>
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

    static YAssetManager& oGetInstance();

    // The bytes of the asset at strPath. A relative path is first asked of the providers,
    // in the order they were added, the first non-empty answer winning (the found path is
    // then the relative path); else it is looked up below the app's asset folder. An
    // absolute path is read as it is. Empty when not found; then, when bWarn, the error
    // "oLoadAsset: Asset <path> not found" is reported. The found path goes to
    // pstrFoundPath when given.
    QByteArray oLoadAsset(const QString& strPath, QString* pstrFoundPath = nullptr, bool bWarn = true);

    // The folder relative asset paths are found in. Until one is set, the folder of the
    // app being run (the application environment's app path).
    void SetAssetFolder(const QString& strFolder);
    QString strAssetFolder() const;

    // Makes the path the asset root. True for a readable folder (with bRequireUI, one that
    // holds a UI.xml; without one the folder stays the root and the answer is false); any
    // other path clears the root and answers false.
    bool bSetAssetFolder(const QString& strPath, bool bRequireUI);

    // Wildcard search, case-sensitive ("bin/*.dll"): the matches in the asset root's folder,
    // then, once those ran out, in the resources folder's ("bin/Main.dll"); without an asset
    // root only the resources folder. strFindNext gives the next match; an empty text ends
    // the search.
    QString strFindFirst(const QString& strPattern);
    QString strFindNext();
    // Every match strFindFirst and strFindNext would yield, in that order, without
    // disturbing a search in progress.
    QStringList astrFindAll(const QString& strPattern);

    // Whether assets are read from an opened asset archive (a signed app package) rather
    // than from plain folders. Packages are not opened yet: always false.
    bool bArchiveOpen() const { return false; }

    // Appends a provider. An empty pointer is ignored.
    void AddAssetProvider(std::shared_ptr<IYAssetProvider> poProvider);
    // Removes every provider: a saved project file replaces the files the project had open.
    void RemoveAssetProviders();

    // Reference counts of assets by name, saved with the project. Each of these adds a name
    // not yet counted with 0; a decrease stops at 0, an increase at the largest int.
    void SetRefCount(const QString& strName, int nCount);
    int nGetRefCount(const QString& strName);
    int nIncreaseRefCount(const QString& strName);
    int nDecreaseRefCount(const QString& strName);
    // A copy of all counts, in name order.
    std::map<QString, int> oGetRefCounts() const;

private:
    // The next match of the running search; m_oMutex held.
    QString strNextMatch();

    // Guards the members below; never held while reporting or while a provider runs.
    mutable std::mutex m_oMutex;
    QString m_strAssetFolder;
    // The running wildcard search.
    QString m_strSearchPattern;
    QStringList m_astrSearchListing;
    bool m_bSearchInResources = false;
    std::vector<std::shared_ptr<IYAssetProvider>> m_apoProviders;
    std::map<QString, int> m_mapRefCounts;
};
