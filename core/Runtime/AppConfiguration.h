#pragma once

// The facts an app package states about itself in Configuration.xml: its name and the
// oldest engine it runs on. Read once, on the first lookup, through the asset loader that
// the UI library installs (the runtime sits below the asset manager).

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class YAppConfiguration
{
public:
    YAppConfiguration() = default;

    static YAppConfiguration& oGetInstance();

    // Finds an asset by path and reports when it is missing: the asset manager's lookup.
    using TAssetLoader = std::function<QByteArray(const QString& strPath)>;
    // Installs the lookup Load reads Configuration.xml through; without one there is no
    // configuration.
    static void SetAssetLoader(TAssetLoader fnLoader);

    // The value of the element named szKey (case-sensitive), or empty; loads the file on
    // the first call.
    std::string strValue(const char* szKey);

    // Reads Configuration.xml through the installed asset loader into a fresh key map.
    void Load();
    // Reads the leaf elements below the root into the key map; the first of two equal keys
    // stays; an XML error stops the reading, keeping the pairs read before it.
    void ParseXml(const QByteArray& abXml);

private:
    using TKeyMap = std::map<std::string, std::string>;
    // Guards m_poKeys; held only to swap or copy the pointer, never while loading.
    std::mutex m_oMutex;
    std::shared_ptr<TKeyMap> m_poKeys;
};

// "MinCoreVersion", or "MinRuntimeVersion" when that is empty.
std::string strYMinCoreVersion();
// Whether this build may run the app: true with a warning when no minimum is configured,
// else whether the build is at least the minimum (a malformed version is warned about).
bool bYCheckMinCoreVersion();
// The same check for a given minimum and build.
bool bYCheckMinCoreVersion(const std::string& strRequired, const QString& strBuild);
