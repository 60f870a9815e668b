#include "AssetManager.h"

#include "Runtime/AppConfiguration.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace
{

// The runtime reads the app's Configuration.xml through the asset manager.
const bool s_bConfigurationLoader = []
{
    YAppConfiguration::SetAssetLoader(
        [](const QString& strPath)
        { return YAssetManager::oGetInstance().oLoadAsset(strPath, nullptr, true); });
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
    YSetAssetLister([](const QString& strPattern)
                    { return YAssetManager::oGetInstance().astrFindAll(strPattern); });
    YSetAssetProviderRemover([] { YAssetManager::oGetInstance().RemoveAssetProviders(); });
    YSetAssetRefCountAccess([] { return YAssetManager::oGetInstance().oGetRefCounts(); },
                            [](const QString& strName, int nCount)
                            { YAssetManager::oGetInstance().SetRefCount(strName, nCount); });
    YSetAssetFolderSearch([](const QString& strPath, bool bRequireUI)
                          { return YAssetManager::oGetInstance().bSetAssetFolder(strPath, bRequireUI); },
                          [](const QString& strPattern)
                          { return YAssetManager::oGetInstance().strFindFirst(strPattern); });
    return true;
}();

} // namespace

YAssetManager& YAssetManager::oGetInstance()
{
    static YAssetManager s_oInstance;
    return s_oInstance;
}

void YAssetManager::SetAssetFolder(const QString& strFolder)
{
    std::lock_guard oLock(m_oMutex);
    m_strAssetFolder = strFolder;
}

bool YAssetManager::bSetAssetFolder(const QString& strPath, bool bRequireUI)
{
    const QFileInfo oFolder(strPath);
    const bool bFolder = oFolder.isDir() && oFolder.isReadable();
    std::lock_guard oLock(m_oMutex);
    m_strAssetFolder = bFolder ? strPath : QString();
    return bFolder && (!bRequireUI || QFileInfo::exists(strPath + "/UI.xml"));
}

QString YAssetManager::strFindFirst(const QString& strPattern)
{
    std::lock_guard oLock(m_oMutex);
    m_strSearchPattern = strPattern;
    m_bSearchInResources = m_strAssetFolder.isEmpty();
    m_astrSearchListing.clear();
    return strNextMatch();
}

QString YAssetManager::strFindNext()
{
    std::lock_guard oLock(m_oMutex);
    return strNextMatch();
}

QStringList YAssetManager::astrFindAll(const QString& strPattern)
{
    std::lock_guard oLock(m_oMutex);
    // A search of its own: a running strFindFirst/strFindNext search goes on afterwards.
    const QString strSavedPattern = m_strSearchPattern;
    const QStringList astrSavedListing = m_astrSearchListing;
    const bool bSavedInResources = m_bSearchInResources;
    m_strSearchPattern = strPattern;
    m_bSearchInResources = m_strAssetFolder.isEmpty();
    m_astrSearchListing.clear();
    QStringList astr;
    for (QString str = strNextMatch(); !str.isEmpty(); str = strNextMatch())
        astr << str;
    m_strSearchPattern = strSavedPattern;
    m_astrSearchListing = astrSavedListing;
    m_bSearchInResources = bSavedInResources;
    return astr;
}

QString YAssetManager::strNextMatch()
{
    // One folder is listed per call: a folder without matches ends the search.
    if (m_astrSearchListing.isEmpty() && !m_strSearchPattern.isEmpty())
    {
        const int iSlash = m_strSearchPattern.lastIndexOf('/');
        const QString strFolderPart = iSlash < 0 ? QString() : m_strSearchPattern.left(iSlash);
        const QString strFilePart = m_strSearchPattern.mid(iSlash + 1);
        const QString strBase =
            m_bSearchInResources ? YAppEnvironment::oGlobal().strResourcesFolder() : m_strAssetFolder;
        const QStringList astrEntries =
            QDir(strBase + "/" + strFolderPart)
                .entryList({strFilePart}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::CaseSensitive,
                           QDir::Name);
        for (const QString& strEntry : astrEntries)
            m_astrSearchListing << strFolderPart + "/" + strEntry;
        if (m_bSearchInResources)
            m_strSearchPattern.clear();
        else
            m_bSearchInResources = true;
    }
    return m_astrSearchListing.isEmpty() ? QString() : m_astrSearchListing.takeFirst();
}

QString YAssetManager::strAssetFolder() const
{
    {
        std::lock_guard oLock(m_oMutex);
        if (!m_strAssetFolder.isEmpty())
            return m_strAssetFolder;
    }
    const QString strApp = YAppEnvironment::oGlobal().strAppPath();
    if (strApp.isEmpty())
        return {};
    const QFileInfo oApp(strApp);
    return oApp.isDir() ? oApp.absoluteFilePath() : oApp.absolutePath();
}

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

QByteArray YAssetManager::oLoadAsset(const QString& strPath, QString* pstrFoundPath, bool bWarn)
{
    const bool bAbsolute = QDir::isAbsolutePath(strPath);
    const QString strRelative = bAbsolute ? QString() : strPath;
    // A copy, so that providers run without the lock and may load assets themselves.
    std::vector<std::shared_ptr<IYAssetProvider>> apoProviders;
    {
        std::lock_guard oLock(m_oMutex);
        apoProviders = m_apoProviders;
    }
    for (const auto& poProvider : apoProviders)
    {
        QByteArray ab = poProvider->oLoad(strRelative);
        if (!ab.isEmpty())
        {
            if (pstrFoundPath)
                *pstrFoundPath = strRelative;
            return ab;
        }
    }

    QString strFound;
    if (bAbsolute)
        strFound = strPath;
    else
    {
        const QString strFolder = strAssetFolder();
        if (!strFolder.isEmpty())
            strFound = QDir(strFolder).filePath(strPath);
    }
    QFile oFile(strFound);
    if (strFound.isEmpty() || !QFileInfo(strFound).isFile() || !oFile.open(QIODevice::ReadOnly))
    {
        // A path not on disk (any more) may be one a project file stored: its providers are
        // asked under the entry name the file gave it.
        const QString strEntry = strYAssetEntryName(strPath);
        if (strEntry != strPath && !strPath.startsWith(QLatin1String("//")))
            for (const auto& poProvider : apoProviders)
            {
                QByteArray ab = poProvider->oLoad(strEntry);
                if (!ab.isEmpty())
                {
                    if (pstrFoundPath)
                        *pstrFoundPath = strPath;
                    return ab;
                }
            }
        if (bWarn)
            YSetError(YTr("oLoadAsset: Asset ") + strPath + YTr(" not found"));
        return {};
    }
    if (pstrFoundPath)
        *pstrFoundPath = strFound;
    return oFile.readAll();
}
