#include "Runtime/AssetProvider.h"

#include <QFile>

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
};

SRegistrar& oRegistrar()
{
    static SRegistrar s_o;
    return s_o;
}

} // namespace

void YSetAssetProviderRegistrar(TYAssetProviderRegistrar fnRegistrar)
{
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
        fn = oRegistrar().fn;
    }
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
    if (fn)
        return fn(strPath, pstrFoundPath);
    QFile oFile(strPath);
    if (!oFile.open(QIODevice::ReadOnly))
        return {};
    if (pstrFoundPath)
        *pstrFoundPath = strPath;
    return oFile.readAll();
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
