/*
 * Finds a shipped app package by name prefix and sets up the folders of the configured app, both
 * through the global environment object.
 */
#include "Startup/AppWorkflowUtilities.h"

#include "Runtime/AppConfiguration.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/RuntimeStart.h"

#include <QDir>

namespace Kv
{

QString CAppWorkflowUtilities::strGetAppFromResources(const QString& strName)
{
    const QString strResources = YAppEnvironment::oGlobal().strResourcesFolder();
    // "Marrow" also matches a longer name such as "Marrow2.kvapp"; sorting by name fixes which
    // match comes first.
    const QStringList astrEntries =
        QDir(strResources).entryList({strName + "*" + ".kvapp"}, QDir::NoFilter, QDir::Name);
    if (astrEntries.isEmpty())
        return {};
    return strResources + "/" + astrEntries.first();
}

void CAppWorkflowUtilities::CreateCSharpAppFolders()
{
    std::string strAppName = YAppConfiguration::oGetInstance().strValue("AppName");
    if (strAppName.empty())
        strAppName = "Development";
    YAppEnvironment::oGlobal().SetAppDocumentsFolder(strAppName);
    YAppEnvironment::oGlobal().SetAppSettingsFolder(strAppName);
    // Logged last, after both folders have been set.
    YLogEnvironmentWarnings(YAppEnvironment::oGlobal());
}

} // namespace Kv
