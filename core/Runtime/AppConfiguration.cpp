/*
 * Answers lookups of an app's configuration values by element name and checks the build against
 * the minimum version they state. The first lookup loads Configuration.xml through the installed
 * loader, so the loader has to be installed before it; otherwise an empty map stays until Load is
 * called again. Maps are shared through a pointer that is swapped under the lock, and readers
 * search the map they took without holding it.
 */
#include "Runtime/AppConfiguration.h"

#include "Runtime/AppEnvironment.h"
#include "Runtime/LogFile.h"
#include "Runtime/Version.h"

#include <QXmlStreamReader>

namespace
{

// Built on first use: the UI library installs its loader while the engine library loads,
// in an order between files that the language leaves open.
struct SLoader
{
    std::mutex oMutex; // guards fn
    YAppConfiguration::TAssetLoader fn;
};

SLoader& oLoader()
{
    static SLoader s_o;
    return s_o;
}

} // namespace

void YAppConfiguration::SetAssetLoader(TAssetLoader fnLoader)
{
    std::lock_guard oLock(oLoader().oMutex);
    oLoader().fn = std::move(fnLoader);
}

YAppConfiguration& YAppConfiguration::oGetInstance()
{
    // Never deleted, so lookups during static destruction still find a live object.
    static YAppConfiguration* s_po = new YAppConfiguration;
    return *s_po;
}

std::string YAppConfiguration::strValue(const char* szKey)
{
    std::shared_ptr<TKeyMap> poKeys;
    {
        std::lock_guard oLock(m_oMutex);
        poKeys = m_poKeys;
    }
    if (!poKeys)
    {
        // Loading may report through YSetError and log: no lock is held meanwhile.
        Load();
        std::lock_guard oLock(m_oMutex);
        poKeys = m_poKeys;
    }
    auto it = poKeys->find(szKey ? szKey : "");
    return it == poKeys->end() ? std::string() : it->second;
}

void YAppConfiguration::Load()
{
    {
        std::lock_guard oLock(m_oMutex);
        // The empty map goes in before the loader runs: a lookup made from inside the loader then
        // finds a map instead of loading again without end, and strValue has one to search when
        // there is no file.
        m_poKeys = std::make_shared<TKeyMap>();
    }
    TAssetLoader fnLoader;
    {
        std::lock_guard oLock(oLoader().oMutex);
        fnLoader = oLoader().fn;
    }
    const QByteArray ab = fnLoader ? fnLoader(QStringLiteral("Configuration.xml")) : QByteArray();
    if (!ab.isEmpty())
        ParseXml(ab);
}

void YAppConfiguration::ParseXml(const QByteArray& abXml)
{
    // Works on a copy, because strValue may be searching the published map without the lock.
    auto poKeys = std::make_shared<TKeyMap>();
    {
        std::lock_guard oLock(m_oMutex);
        if (m_poKeys)
            *poKeys = *m_poKeys;
    }
    QXmlStreamReader oReader(abXml);
    while (!oReader.atEnd() && !oReader.hasError())
    {
        oReader.readNext();
        const QString strName = oReader.name().toString();
        // The root is skipped by name, since readElementText on it would fail at its first child
        // element.
        if (strName.isEmpty() || strName.compare(QLatin1String("Configuration"), Qt::CaseInsensitive) == 0)
            continue;
        if (!oReader.isStartElement())
            continue;
        const QString strText = oReader.readElementText();
        poKeys->emplace(strName.toStdString(), strText.toStdString());
    }
    std::lock_guard oLock(m_oMutex);
    m_poKeys = poKeys;
}

std::string strYMinCoreVersion()
{
    YAppConfiguration& o = YAppConfiguration::oGetInstance();
    std::string str = o.strValue("MinCoreVersion");
    return str.empty() ? o.strValue("MinRuntimeVersion") : str;
}

bool bYCheckMinCoreVersion(const std::string& strRequired, const QString& strBuild)
{
    if (strRequired.empty())
    {
        YLogFile::poGlobal()->Log("Warning", "MinCoreVersion is either absent or not configured properly.");
        return true;
    }
    bool bOk = true;
    const int i = iYCompareVersions(strBuild, QString::fromStdString(strRequired), bOk);
    if (!bOk)
        YLogFile::poGlobal()->Log(
            "Warning", "Couldn't check the MinCoreVersion because the version number is malformed.");
    // The comparison result decides even for a malformed version; the warning does not change it.
    return i >= 0;
}

bool bYCheckMinCoreVersion()
{
    return bYCheckMinCoreVersion(strYMinCoreVersion(), YAppEnvironment::oGlobal().strBuildNumber());
}
