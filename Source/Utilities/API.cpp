#include "Utilities/API.h"

#include "Executors/UIDelegation.h"
#include "Executors/WebServiceBaseUrl.h"
#include "Platform/OSInfo.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/BuildNumber.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/ValueText.h"
#include "Startup/ArgumentManager.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace Kv::FlatInterface;

namespace Kv
{
bool g_bAPIExceptionsEnabled = true;
} // namespace Kv

namespace
{

// Apps set and read the switch from any thread.
std::atomic_ref<bool> bExceptionsSwitch()
{
    return std::atomic_ref<bool>(Kv::g_bAPIExceptionsEnabled);
}

std::shared_ptr<YVariable> poFindVariable(const char* szName)
{
    return YEnvironment::oGlobal().poFindVariable(strFromApi(szName));
}

// The first temporary value, the variable created (with one empty value) when absent.
YVariable::SValue oTempValue(const char* szName)
{
    const std::vector<YVariable::SValue> vec =
        YEnvironment::oGlobal().poVariable(strFromApi(szName), true)->vecTempValues();
    return vec.empty() ? YVariable::SValue() : vec.front();
}

// Sets value 0, making the variable (and its first value) when it has none.
template <class TValue> void SetFirstValue(const QString& strName, const TValue& oValue)
{
    std::shared_ptr<YVariable> poVariable = YEnvironment::oGlobal().poVariable(strName, true);
    if (poVariable->nValueCount() == 0)
        poVariable->SetValues(QStringList{QString()}, false);
    poVariable->SetValue(oValue, true, 0);
}

const YAppEnvironment& oApp()
{
    return YAppEnvironment::oGlobal();
}

} // namespace

void API_SetError(const char* szError)
{
    Call("API_SetError", [&] { YSetError(strFromApi(szError)); });
}

char* API_strLastError(bool bThread)
{
    return szCallText("API_strLastError", [&] { return strYLastError(bThread); });
}

void API_ClearThreadError()
{
    Call("API_ClearThreadError", [] { YClearThreadError(); });
}

void API_SetExceptionsEnabled(bool bEnabled)
{
    bExceptionsSwitch().store(bEnabled);
}

bool API_bExceptionsEnabled()
{
    return bExceptionsSwitch().load();
}

void API_SetVariable(const char* szName, const char* szValue)
{
    Call("API_SetVariable", [&] { SetFirstValue(strFromApi(szName), strFromApi(szValue)); });
}

void API_SetVariable2(const char* szName, double dValue)
{
    // A change below 1e-12 keeps the value; the receivers hear of it all the same.
    Call("API_SetVariable2", [&] { SetFirstValue(strFromApi(szName), dValue); });
}

char* API_strGetVariable(const char* szName)
{
    return szCallText("API_strGetVariable",
                      [&]
                      {
                          const std::shared_ptr<YVariable> po = poFindVariable(szName);
                          return po ? po->strValue(0) : QString();
                      });
}

double API_dGetVariable(const char* szName)
{
    return tCall("API_dGetVariable", 0.0,
                 [&] { return YEnvironment::oGlobal().dGetVariable(strFromApi(szName), 0.0); });
}

bool API_bGetVariable(const char* szName)
{
    return tCall("API_bGetVariable", false,
                 [&] { return YEnvironment::oGlobal().bGetVariable(strFromApi(szName), false); });
}

char* API_strGetVariableTempValue(const char* szName)
{
    return szCallText("API_strGetVariableTempValue", [&] { return oTempValue(szName).strText; });
}

double API_dGetVariableTempValue(const char* szName)
{
    return tCall("API_dGetVariableTempValue", 0.0,
                 [&]
                 {
                     const YVariable::SValue o = oTempValue(szName);
                     return o.bNumeric ? o.dNumber : 0.0;
                 });
}

bool API_bGetVariableTempValue(const char* szName)
{
    return tCall("API_bGetVariableTempValue", false,
                 [&] { return bYBoolFromString(oTempValue(szName).strText, false); });
}

void API_ToggleShowErrorsOnPreview(bool bShow)
{
    Call("API_ToggleShowErrorsOnPreview",
         [&] { SetFirstValue(QStringLiteral("ProjectDisplay.ShowErrors"), QString(bShow ? "1" : "0")); });
}

void API_Log(const char* szCategory, const char* szText)
{
    Call("API_Log",
         [&]
         {
             // Apps write "%%" for a percent sign; the text itself is never used as a format,
             // so a stray conversion cannot read arguments that are not there.
             QString strText = strFromApi(szText);
             strText.replace(QLatin1String("%%"), QLatin1String("%"));
             YLogFile::poGlobal()->LogText(szCategory, strText, YLogFile::ESource::App);
         });
}

void API_OpenLogFile()
{
    Call("API_OpenLogFile", [] { YLogFile::poGlobal()->OpenInViewer(); });
}

char* API_strLogFileName()
{
    return szCallText("API_strLogFileName", [] { return YLogFile::poGlobal()->strPath(); });
}

void API_WriteShaperPerformanceToLog()
{
    Call("API_WriteShaperPerformanceToLog", [] { YLogFile::poGlobal()->WritePerformanceTable(); });
}

void API_ExportShaperPerformanceToCSV()
{
    Call("API_ExportShaperPerformanceToCSV", [] { YLogFile::poGlobal()->ExportPerformanceCSVNextToLog(); });
}

void API_ExportShaperPerformanceToCSV2(const char* szPath)
{
    Call("API_ExportShaperPerformanceToCSV2",
         [&] { YLogFile::poGlobal()->ExportPerformanceCSV(strFromApi(szPath)); });
}

void API_ResetShaperPerformance()
{
    Call("API_ResetShaperPerformance", [] { YLogFile::poGlobal()->ResetShaperTimes(); });
}

int API_nArguments()
{
    return tCall("API_nArguments", 0,
                 []
                 {
                     const Kv::CArgumentManager* po = Kv::CArgumentManager::m_poGlobal;
                     return po ? int(po->arguments().size()) : 0;
                 });
}

char* API_strGetArgument(int iIndex)
{
    return szCallText("API_strGetArgument",
                      [&]
                      {
                          const Kv::CArgumentManager* po = Kv::CArgumentManager::m_poGlobal;
                          return po && iIndex >= 0 && iIndex < po->arguments().size()
                                     ? po->arguments()[iIndex]
                                     : QString();
                      });
}

char* API_strGetArgument2(const char* szFlag)
{
    return szCallText("API_strGetArgument2",
                      [&]
                      {
                          const Kv::CArgumentManager* po = Kv::CArgumentManager::m_poGlobal;
                          return po ? po->strGetFlag(szFlag ? szFlag : "") : QString();
                      });
}

char* API_strExecutableFileName()
{
    return szCallText("API_strExecutableFileName", [] { return oApp().strExecutablePath(); });
}

char* API_strExecutablePath()
{
    return szCallText("API_strExecutablePath", [] { return oApp().strProgramFolder(); });
}

char* API_strConfigPath()
{
    return szCallText("API_strConfigPath", [] { return oApp().strConfigFolder(); });
}

char* API_strResourcePath()
{
    return szCallText("API_strResourcePath", [] { return oApp().strResourcesFolder(); });
}

char* API_strShaderPath()
{
    return szCallText("API_strShaderPath", [] { return oApp().strShadersFolder(); });
}

char* API_strFilesPath()
{
    return szCallText("API_strFilesPath", [] { return oApp().strFilesFolder(); });
}

char* API_strTranslationsPath()
{
    return szCallText("API_strTranslationsPath", [] { return oApp().strTranslationsFolder(); });
}

char* API_strSettingsPath()
{
    return szCallText("API_strSettingsPath", [] { return oApp().strAppSettingsFolder(); });
}

char* API_strDocumentsPath()
{
    return szCallText("API_strDocumentsPath", [] { return oApp().strAppDocumentsFolder(); });
}

char* API_strLogPath()
{
    return szCallText("API_strLogPath", [] { return oApp().strLogsFolder(); });
}

char* API_strCoreVersion()
{
    return szCallText("API_strCoreVersion", [] { return QString::fromUtf8(BUILD_NUMBER); });
}

void API_SetScriptPath(const char* szPath)
{
    Call("API_SetScriptPath", [&] { YAppEnvironment::oGlobal().SetAppPath(strFromApi(szPath)); });
}

char* API_strGetOSVersion()
{
    return szCallText("API_strGetOSVersion", [] { return Kv::Platform::strOSVersion(); });
}

char* API_strApiBaseUrl()
{
    return szCallText("API_strApiBaseUrl", [] { return Kv::strWebServiceBaseUrl(); });
}

void API_Sleep(unsigned nMilliseconds)
{
    Call("API_Sleep", [&] { std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds)); });
}

void API_ExecuteCommand(const char* szStatement)
{
    Call("API_ExecuteCommand", [&] { UIDelegation::DelegateRootExecuteCommand(szStatement); });
}

bool API_SendNetworkRequest(const char* szAddress, const char* szBody, FAPINetworkReply fnReply)
{
    return tCall("API_SendNetworkRequest", false,
                 [&] { return UIDelegation::bDelegateSendNetworkRequest(szAddress, szBody, fnReply); });
}
