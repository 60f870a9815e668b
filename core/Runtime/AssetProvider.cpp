/*
 * Lets lower layers use an asset manager they cannot link to, through functions the manager
 * installs at run time. The functions sit in one registry behind one mutex; each call copies what
 * it needs under the lock and runs the copy after releasing it. Where nothing is installed,
 * loading reads the plain file, and the other calls return false or an empty result or do nothing.
 */
#include "Runtime/AssetProvider.h"

#include "Platform/WholeFileRead.h"

#include <QFile>
#include <QRegularExpression>

#include <mutex>

namespace
{

// Built on first use: the UI library installs its registrar while the engine library
// loads, in an order between files that the language leaves open.
struct SRegistrar
{
    std::mutex oMutex; // guards fn
    TYAssetProviderRegistrar fn;
    TYAssetLoader fnLoader;          // guarded by oMutex too
    TYAssetFolderSetter fnSetFolder; // guarded by oMutex too
    TYAssetFinder fnFindFirst;       // guarded by oMutex too
    TYAssetLister fnList;            // guarded by oMutex too
    std::function<void()> fnRemove;  // guarded by oMutex too
    std::function<TYAssetRefCounts()> fnGetRefCounts;           // guarded by oMutex too
    std::function<void(const QString&, int)> fnSetRefCount;     // guarded by oMutex too
    TYAssetArchiveOpener fnOpenArchive;                         // guarded by oMutex too
    std::function<QString()> fnArchiveError;                    // guarded by oMutex too
    TYAssetExtractor fnExtract;                                 // guarded by oMutex too
};

SRegistrar& oRegistrar()
{
    // Initialisation of a local static is thread-safe, so several threads may make the first call
    // at once.
    static SRegistrar s_o;
    return s_o;
}

} // namespace

void YSetAssetProviderRegistrar(TYAssetProviderRegistrar fnRegistrar)
{
    // A later call replaces the earlier function, and an empty one uninstalls it, after which
    // bYAddAssetProvider returns false.
    std::lock_guard oLock(oRegistrar().oMutex);
    oRegistrar().fn = std::move(fnRegistrar);
}

bool bYAddAssetProvider(std::shared_ptr<IYAssetProvider> poProvider)
{
    if (!poProvider)
        return false;
    TYAssetProviderRegistrar fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        // The copy is called with the mutex free, because the installed function may come back
        // into this file, and locking a std::mutex twice on one thread would hang. The copy also
        // stays valid if another thread replaces the original meanwhile. The other calls below
        // follow the same pattern.
        fn = oRegistrar().fn;
    }
    // Nothing is queued: a provider offered before the registrar is installed is not kept, and the
    // caller has to offer it again.
    if (!fn)
        return false;
    fn(std::move(poProvider));
    return true;
}

void YSetAssetLoader(TYAssetLoader fnLoader)
{
    std::lock_guard oLock(oRegistrar().oMutex);
    oRegistrar().fnLoader = std::move(fnLoader);
}

QByteArray oYLoadAsset(const QString& strPath, QString* pstrFoundPath)
{
    TYAssetLoader fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fnLoader;
    }
    // An installed loader has the last word: when it returns nothing, the plain file is not tried.
    if (fn)
        return fn(strPath, pstrFoundPath);
    QFile oFile(strPath);
    if (!oFile.open(QIODevice::ReadOnly))
        return {};
    // Written only once the file is open. A caller that clears the string first can tell an empty
    // file, which sets the path, from a missing one, which leaves it alone.
    if (pstrFoundPath)
        *pstrFoundPath = strPath;
    return Kv::Platform::abReadWholeFile(oFile);
}

void YSetAssetFolderSearch(TYAssetFolderSetter fnSetFolder, TYAssetFinder fnFindFirst)
{
    std::lock_guard oLock(oRegistrar().oMutex);
    oRegistrar().fnSetFolder = std::move(fnSetFolder);
    oRegistrar().fnFindFirst = std::move(fnFindFirst);
}

bool bYSetAssetFolder(const QString& strPath, bool bRequireUI)
{
    TYAssetFolderSetter fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fnSetFolder;
    }
    return fn && fn(strPath, bRequireUI);
}

QString strYFindFirstAsset(const QString& strPattern)
{
    TYAssetFinder fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fnFindFirst;
    }
    return fn ? fn(strPattern) : QString();
}

void YSetAssetLister(TYAssetLister fnList)
{
    std::lock_guard oLock(oRegistrar().oMutex);
    oRegistrar().fnList = std::move(fnList);
}

QStringList astrYFindAssets(const QString& strPattern)
{
    TYAssetLister fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fnList;
    }
    return fn ? fn(strPattern) : QStringList();
}

QString strYAssetEntryName(const QString& strPath)
{
    // The leading slash is tested first and only one is removed: /img/a.png gives img/a.png, while
    // /C:/a.png gives C:/a.png with its drive kept. C:\img\a.png gives img\a.png, its other
    // backslashes unchanged. Project files store assets under these names, so changing the rule
    // would make entries saved earlier impossible to find.
    static const QRegularExpression s_oDrive(QStringLiteral("[a-zA-Z]:[\\\\/]"));
    if (strPath.startsWith(QLatin1Char('/')))
        return strPath.mid(1);
    if (s_oDrive.match(strPath).hasMatch())
        return strPath.mid(3);
    return strPath;
}

void YSetAssetProviderRemover(std::function<void()> fnRemove)
{
    std::lock_guard oLock(oRegistrar().oMutex);
    oRegistrar().fnRemove = std::move(fnRemove);
}

void YSetAssetRefCountAccess(std::function<TYAssetRefCounts()> fnGet,
                             std::function<void(const QString& strName, int nCount)> fnSet)
{
    std::lock_guard oLock(oRegistrar().oMutex);
    oRegistrar().fnGetRefCounts = std::move(fnGet);
    oRegistrar().fnSetRefCount = std::move(fnSet);
}

void YRemoveAssetProviders()
{
    std::function<void()> fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fnRemove;
    }
    if (fn)
        fn();
}

TYAssetRefCounts oYGetAssetRefCounts()
{
    std::function<TYAssetRefCounts()> fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fnGetRefCounts;
    }
    return fn ? fn() : TYAssetRefCounts();
}

void YSetAssetRefCount(const QString& strName, int nCount)
{
    std::function<void(const QString&, int)> fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fnSetRefCount;
    }
    // Without an installed function the count is dropped, not remembered for later.
    if (fn)
        fn(strName, nCount);
}

void YSetAssetArchiveAccess(TYAssetArchiveOpener fnOpen, std::function<QString()> fnError, TYAssetExtractor fnExtract)
{
    std::lock_guard oLock(oRegistrar().oMutex);
    oRegistrar().fnOpenArchive = std::move(fnOpen);
    oRegistrar().fnArchiveError = std::move(fnError);
    oRegistrar().fnExtract = std::move(fnExtract);
}

bool bYOpenAssetArchive(const QString& strPath, QString* pstrError)
{
    TYAssetArchiveOpener fn;
    std::function<QString()> fnError;
    {
        // The opener and the error function are copied under one lock, so the reason comes from
        // the same installation as the opener that failed.
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fnOpenArchive;
        fnError = oRegistrar().fnArchiveError;
    }
    if (fn && fn(strPath))
        return true;
    // The error text is fetched only after a failed open; on success *pstrError is left as it was.
    if (pstrError)
        *pstrError = fnError ? fnError() : QStringLiteral("no asset manager");
    return false;
}

bool bYExtractAsset(const QString& strName, const QString& strTarget)
{
    TYAssetExtractor fn;
    {
        std::lock_guard oLock(oRegistrar().oMutex);
        fn = oRegistrar().fnExtract;
    }
    return fn && fn(strName, strTarget);
}
