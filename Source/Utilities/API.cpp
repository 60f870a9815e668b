/*
 * Implements the bodies behind the flat C-style exports: variables, errors, the log, arguments,
 * folders, commands and network requests. Nearly every body takes the name of its export first and
 * hands its work as a lambda to Call, tCall or szCallText, depending on whether it returns
 * nothing, a plain value or text. The work itself is done by process-wide objects such as
 * YEnvironment, YLogFile and YAppEnvironment, so the bodies keep no state of their own apart from
 * the exceptions switch. The include at the end joins these bodies to the list of exports.
 */
#include "Utilities/API.h"

#include "Executors/WebServiceBaseUrl.h"
#include "Platform/OSInfo.h"
#include "Project/UIDelegation.h"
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
// A plain bool that this code touches only through bExceptionsSwitch. While an atomic_ref to it is
// in use, other code must not read or write it directly, or the accesses race.
bool g_bAPIExceptionsEnabled = true;
} // namespace Kv

namespace APIBodies
{
namespace
{

// Apps set and read the switch from any thread.
std::atomic_ref<bool> bExceptionsSwitch()
{
    // A fresh atomic_ref per call is enough: operations through different references to the same
    // object are atomic with respect to each other.
    return std::atomic_ref<bool>(Kv::g_bAPIExceptionsEnabled);
}

// Looks up without asking for creation, unlike the poVariable calls with true below, so
// strGetVariable has to handle a null result.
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
    // Index 0 must exist before it is set. A variable without values first gets one empty text and
    // then oValue in its place; one with three values skips this step, and only value 0 is
    // addressed.
    if (poVariable->nValueCount() == 0)
        poVariable->SetValues(QStringList{QString()}, false);
    poVariable->SetValue(oValue, true, 0);
}

const YAppEnvironment& oApp()
{
    return YAppEnvironment::oGlobal();
}

void SetError(const char* szExport, const char* szError)
{
    // The lambda refers to this function's parameters, as the other capturing ones below do, so it
    // is valid only until the function returns.
    Call(szExport, [&] { YSetError(strFromApi(szError)); });
}

char* strLastError(const char* szExport, bool bThread)
{
    return szCallText(szExport, [&] { return strYLastError(bThread); });
}

void ClearThreadError(const char* szExport)
{
    Call(szExport, [] { YClearThreadError(); });
}

// The export name is left unnamed because it is not used: the store goes straight to the switch,
// without Call.
void SetExceptionsEnabled(const char*, bool bEnabled)
{
    bExceptionsSwitch().store(bEnabled);
}

bool bExceptionsEnabled(const char*)
{
    return bExceptionsSwitch().load();
}

void SetVariable(const char* szExport, const char* szName, const char* szValue)
{
    Call(szExport, [&] { SetFirstValue(strFromApi(szName), strFromApi(szValue)); });
}

void SetVariable2(const char* szExport, const char* szName, double dValue)
{
    // A change below 1e-12 keeps the value; the receivers hear of it all the same.
    Call(szExport, [&] { SetFirstValue(strFromApi(szName), dValue); });
}

char* strGetVariable(const char* szExport, const char* szName)
{
    return szCallText(szExport,
                      [&]
                      {
                          // Holding the shared pointer keeps the variable alive while its value is
                          // read, even if the environment drops it meanwhile.
                          const std::shared_ptr<YVariable> po = poFindVariable(szName);
                          return po ? po->strValue(0) : QString();
                      });
}

double dGetVariable(const char* szExport, const char* szName)
{
    return tCall(szExport, 0.0,
                 [&] { return YEnvironment::oGlobal().dGetVariable(strFromApi(szName), 0.0); });
}

bool bGetVariable(const char* szExport, const char* szName)
{
    return tCall(szExport, false,
                 [&] { return YEnvironment::oGlobal().bGetVariable(strFromApi(szName), false); });
}

char* strGetVariableTempValue(const char* szExport, const char* szName)
{
    // Not a pure read: oTempValue creates a missing variable, and the same holds for the number
    // and bool forms below.
    return szCallText(szExport, [&] { return oTempValue(szName).strText; });
}

double dGetVariableTempValue(const char* szExport, const char* szName)
{
    return tCall(szExport, 0.0,
                 [&]
                 {
                     const YVariable::SValue o = oTempValue(szName);
                     // Text is not parsed here: a value whose text is "2.5" but which is not
                     // marked numeric gives 0.0.
                     return o.bNumeric ? o.dNumber : 0.0;
                 });
}

bool bGetVariableTempValue(const char* szExport, const char* szName)
{
    // Goes by the text and ignores bNumeric, unlike the number form above.
    return tCall(szExport, false, [&] { return bYBoolFromString(oTempValue(szName).strText, false); });
}

void ToggleShowErrorsOnPreview(const char* szExport, bool bShow)
{
    Call(szExport,
         [&] { SetFirstValue(QStringLiteral("ProjectDisplay.ShowErrors"), QString(bShow ? "1" : "0")); });
}

void Log(const char* szExport, const char* szCategory, const char* szText)
{
    Call(szExport,
         [&]
         {
             // Apps write "%%" for a percent sign; the text itself is never used as a format,
             // so a stray conversion cannot read arguments that are not there.
             QString strText = strFromApi(szText);
             // "100%% done" becomes "100% done", and a lone "%d" stays as it is. Replaced text is
             // not scanned again, so "%%%%" gives "%%".
             strText.replace(QLatin1String("%%"), QLatin1String("%"));
             YLogFile::poGlobal()->LogText(szCategory, strText, YLogFile::ESource::App);
         });
}

void OpenLogFile(const char* szExport)
{
    Call(szExport, [] { YLogFile::poGlobal()->OpenInViewer(); });
}

char* strLogFileName(const char* szExport)
{
    return szCallText(szExport, [] { return YLogFile::poGlobal()->strPath(); });
}

void WriteShaperPerformanceToLog(const char* szExport)
{
    Call(szExport, [] { YLogFile::poGlobal()->WritePerformanceTable(); });
}

void ExportShaperPerformanceToCSV(const char* szExport)
{
    Call(szExport, [] { YLogFile::poGlobal()->ExportPerformanceCSVNextToLog(); });
}

void ExportShaperPerformanceToCSV2(const char* szExport, const char* szPath)
{
    Call(szExport, [&] { YLogFile::poGlobal()->ExportPerformanceCSV(strFromApi(szPath)); });
}

void ResetShaperPerformance(const char* szExport)
{
    Call(szExport, [] { YLogFile::poGlobal()->ResetShaperTimes(); });
}

int nArguments(const char* szExport)
{
    return tCall(szExport, 0,
                 []
                 {
                     // No argument manager counts as no arguments: 0 here, and empty text from
                     // both forms of strGetArgument.
                     const Kv::CArgumentManager* po = Kv::CArgumentManager::m_poGlobal;
                     return po ? int(po->arguments().size()) : 0;
                 });
}

char* strGetArgument(const char* szExport, int iIndex)
{
    return szCallText(szExport,
                      [&]
                      {
                          const Kv::CArgumentManager* po = Kv::CArgumentManager::m_poGlobal;
                          // With three arguments the valid indices are 0 to 2; -1 or 3 gives empty
                          // text instead of reaching outside the list. A caller tells that from an
                          // empty argument only by asking nArguments.
                          return po && iIndex >= 0 && iIndex < po->arguments().size()
                                     ? po->arguments()[iIndex]
                                     : QString();
                      });
}

char* strGetArgument2(const char* szExport, const char* szFlag)
{
    return szCallText(szExport,
                      [&]
                      {
                          const Kv::CArgumentManager* po = Kv::CArgumentManager::m_poGlobal;
                          // A null flag name is looked up as an empty one, so strGetFlag does not
                          // receive a null pointer.
                          return po ? po->strGetFlag(szFlag ? szFlag : "") : QString();
                      });
}

char* strExecutableFileName(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strExecutablePath(); });
}

// Returns the program's folder. The full path of the executable comes from strExecutableFileName,
// which calls the similarly named strExecutablePath of YAppEnvironment.
char* strExecutablePath(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strProgramFolder(); });
}

char* strConfigPath(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strConfigFolder(); });
}

char* strResourcePath(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strResourcesFolder(); });
}

char* strShaderPath(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strShadersFolder(); });
}

char* strFilesPath(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strFilesFolder(); });
}

char* strTranslationsPath(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strTranslationsFolder(); });
}

char* strSettingsPath(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strAppSettingsFolder(); });
}

char* strDocumentsPath(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strAppDocumentsFolder(); });
}

char* strLogPath(const char* szExport)
{
    return szCallText(szExport, [] { return oApp().strLogsFolder(); });
}

char* strCoreVersion(const char* szExport)
{
    return szCallText(szExport, [] { return QString::fromUtf8(BUILD_NUMBER); });
}

void SetScriptPath(const char* szExport, const char* szPath)
{
    // Overwrites the same app path that iExecuteKvscript sets to the script's folder. It needs the
    // mutable global object, since oApp gives only const access.
    Call(szExport, [&] { YAppEnvironment::oGlobal().SetAppPath(strFromApi(szPath)); });
}

char* strGetOSVersion(const char* szExport)
{
    return szCallText(szExport, [] { return Kv::Platform::strOSVersion(); });
}

char* strApiBaseUrl(const char* szExport)
{
    return szCallText(szExport, [] { return Kv::strWebServiceBaseUrl(); });
}

void Sleep(const char* szExport, unsigned nMilliseconds)
{
    // Blocks the calling thread for the whole time. On the main thread that also holds up the
    // event loop, and with it the timer that drives non-interactive runs.
    Call(szExport, [&] { std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds)); });
}

void ExecuteCommand(const char* szExport, const char* szStatement)
{
    Call(szExport, [&] { UIDelegation::DelegateRootExecuteCommand(szStatement); });
}

bool SendNetworkRequest(const char* szExport, const char* szAddress, const char* szBody,
                        FAPINetworkReply fnReply)
{
    // Address, body and callback go to the delegate as they came, without strFromApi, and the bool
    // returned is the delegate's own.
    return tCall(szExport, false,
                 [&] { return UIDelegation::bDelegateSendNetworkRequest(szAddress, szBody, fnReply); });
}

} // namespace
} // namespace APIBodies

// The bodies sit in an unnamed namespace inside APIBodies, so they can be named only within this
// translation unit. The include therefore has to stay here, after the bodies and after both
// macros.
#define KV_FLAT_LIST "Utilities/APIExports.inc"
#define KV_FLAT_BODIES APIBodies
#include "Utilities/FlatDefine.inc"
