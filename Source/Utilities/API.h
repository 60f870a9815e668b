#pragma once

// The flat interface's family of process-wide services (no handles): what app code asks of
// the engine as a whole. The conventions of every export are in FlatInterface.h. The
// exports that reach the user interface's objects (file dialogs, the asset manager) live
// with the user interface (LibYUI/Source/FlatInterface/APIUserInterface.cpp).

#include "Utilities/FlatInterface.h"

namespace Kv
{
// Whether apps' wrappers turn a reported error into a managed exception; initially true.
// Apps read and set it through API_bExceptionsEnabled and API_SetExceptionsEnabled; the
// engine itself never reads it.
extern __attribute__((visibility("default"))) bool g_bAPIExceptionsEnabled;
} // namespace Kv

// Errors.
KV_API void API_SetError(const char* szError);
KV_API char* API_strLastError(bool bThread);
KV_API void API_ClearThreadError();
KV_API void API_SetExceptionsEnabled(bool bEnabled);
KV_API bool API_bExceptionsEnabled();

// Variables of the global environment (names in any letter case).
KV_API void API_SetVariable(const char* szName, const char* szValue);
KV_API void API_SetVariable2(const char* szName, double dValue);
KV_API char* API_strGetVariable(const char* szName);
KV_API double API_dGetVariable(const char* szName);
KV_API bool API_bGetVariable(const char* szName);
// The temporary (while-editing) value; these create the variable when it is absent.
KV_API char* API_strGetVariableTempValue(const char* szName);
KV_API double API_dGetVariableTempValue(const char* szName);
KV_API bool API_bGetVariableTempValue(const char* szName);
KV_API void API_ToggleShowErrorsOnPreview(bool bShow);

// The log and the shaper timing table.
// One log line under the category (cut or padded to 12 characters). The text is written as
// it is, except that "%%" stands for "%"; other '%' sequences are kept, never expanded.
KV_API void API_Log(const char* szCategory, const char* szText);
KV_API void API_OpenLogFile();
KV_API char* API_strLogFileName();
KV_API void API_WriteShaperPerformanceToLog();
KV_API void API_ExportShaperPerformanceToCSV();
KV_API void API_ExportShaperPerformanceToCSV2(const char* szPath);
KV_API void API_ResetShaperPerformance();

// The command line. A negative index or one not below the count gives an empty text.
KV_API int API_nArguments();
KV_API char* API_strGetArgument(int iIndex);
KV_API char* API_strGetArgument2(const char* szFlag);

// The application's folders and facts.
KV_API char* API_strExecutableFileName();
KV_API char* API_strExecutablePath();
KV_API char* API_strConfigPath();
KV_API char* API_strResourcePath();
KV_API char* API_strShaderPath();
KV_API char* API_strFilesPath();
KV_API char* API_strTranslationsPath();
KV_API char* API_strSettingsPath();
KV_API char* API_strDocumentsPath();
KV_API char* API_strLogPath();
KV_API char* API_strCoreVersion();
KV_API void API_SetScriptPath(const char* szPath);
KV_API char* API_strGetOSVersion();
// The base address of the web service that network requests go to.
KV_API char* API_strApiBaseUrl();
KV_API void API_Sleep(unsigned nMilliseconds);

// Commands and network requests, through the main window.
KV_API void API_ExecuteCommand(const char* szStatement);
using FAPINetworkReply = void (*)(bool bSuccess, const char* szReply);
KV_API bool API_SendNetworkRequest(const char* szAddress, const char* szBody, FAPINetworkReply fnReply);
