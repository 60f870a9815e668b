#include "Runtime/RuntimeStart.h"

#include "Platform/Process.h"
#include "Runtime/AppConfiguration.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/LogFile.h"
#include "Runtime/SettingsFile.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace
{

// The process log once the start has opened it; null before.
std::atomic<YLogFile*> s_poStartedLog{nullptr};

// The settings' save at process exit. The main thread's own objects (its last-error text
// among them) are gone by now: the error report must not run. A save that fails leaves the
// file as it was, with a line in the log while it is still open.
void SaveSettingsAtExit()
{
    const QString strError = YAppEnvironment::oSettings().strSave();
    if (YLogFile* po = s_poStartedLog.load(); po && !strError.isEmpty())
        po->WriteLine(YLogFile::strLineText("Warning", strError));
}

void CloseLogAtExit()
{
    if (YLogFile* po = s_poStartedLog.load())
        po->Close();
}

} // namespace

YAppEnvironment& YAppEnvironment::oGlobal()
{
    static YAppEnvironment* s_poGlobal = new YAppEnvironment(
        QString::fromStdString(Kv::Platform::oExecutablePath().string()), oSystemUserLocations());
    return *s_poGlobal;
}

YSettingsFile& YAppEnvironment::oSettings()
{
    static YSettingsFile* s_poSettings = []
    {
        auto* po = new YSettingsFile(oGlobal().strCoreSettingsFolder() + QStringLiteral("/Settings.json"));
        std::atexit(&SaveSettingsAtExit);
        return po;
    }();
    return *s_poSettings;
}

void YStartRuntime()
{
    static std::once_flag s_oOnce;
    std::call_once(s_oOnce,
                   []
                   {
                       YAppEnvironment& oEnvironment = YAppEnvironment::oGlobal();
                       // Exit handlers run last first: the settings (made below, when not
                       // made before) are saved while the log is still open.
                       std::atexit(&CloseLogAtExit);
                       const int iKeep = YAppEnvironment::oSettings()
                                             .oValueOrInsert(QStringLiteral("Environment"),
                                                             QStringLiteral("MaxLogsToKeep"), QJsonValue(10))
                                             .toInt(10);
                       YLogFile* poLog = new YLogFile(oEnvironment.strLogsFolder(), iKeep);
                       s_poStartedLog = poLog;
                       for (const QString& str : oEnvironment.astrTakeWarnings())
                           poLog->LogText("Warning", str);
                   });
}

YLogFile* YLogFile::poGlobal()
{
    YStartRuntime();
    return s_poStartedLog.load();
}

void YLogEnvironmentWarnings(YAppEnvironment& oEnvironment)
{
    for (const QString& str : oEnvironment.astrTakeWarnings())
        YLogFile::poGlobal()->LogText("Warning", str);
}

void YApplyAppNameToLog()
{
    const std::string strAppName = YAppConfiguration::oGetInstance().strValue("AppName");
    if (strAppName.empty())
        return;
    YLogFile::poGlobal()->RenameReplacing(QLatin1String(szYCoreFolderName),
                                          YAppEnvironment::strSafeAppName(strAppName));
}
