// The engine's process-wide services: errors, variables, the log, the command line, the
// application's folders, assets, dialogs, commands and network requests.
//
// Conventions of every binding file: exports are declared in the nested class Flat under
// their own names, [DllImport("PlexaEngine")] (the runtime binds the library the engine
// process has already loaded); booleans cross as one byte ([MarshalAs(UnmanagedType.U1)] on
// every bool argument and result: the default four-byte BOOL would read undefined bytes);
// texts cross as UTF-8 (LPUTF8Str), results being engine blocks that the marshaller frees;
// callbacks the engine keeps are held in static fields, so the collector never frees them
// under the engine.

using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class API
    {
        // Errors. Wrappers of the other families run Call: clear the thread's error, call,
        // and throw APIException with the reported text while exceptions are enabled.
        public static void SetError(string strError) => Flat.API_SetError(strError);
        public static string strLastError(bool bThread = true) => Flat.API_strLastError(bThread);
        public static void ClearThreadError() => Flat.API_ClearThreadError();
        public static void SetExceptionsEnabled(bool bEnabled) => Flat.API_SetExceptionsEnabled(bEnabled);
        public static bool bExceptionsEnabled() => Flat.API_bExceptionsEnabled();

        // Throws the error the calling thread reported since its last ClearThreadError.
        public static void ThrowOnError()
        {
            if (!bExceptionsEnabled())
                return;
            string strError = strLastError(true);
            if (!string.IsNullOrEmpty(strError))
                throw new APIException(strError);
        }

        public static T Call<T>(Func<T> fn)
        {
            ClearThreadError();
            T tResult = fn();
            ThrowOnError();
            return tResult;
        }

        // A call that yields a new handle: released again when the call reported an error
        // and the error is thrown.
        public static IntPtr CallHandle(Func<IntPtr> fn)
        {
            ClearThreadError();
            IntPtr pHandle = fn();
            if (bExceptionsEnabled() && !string.IsNullOrEmpty(strLastError(true)))
            {
                Handle.Shared.ShaperInstance__Dispose(pHandle);
                ThrowOnError();
            }
            return pHandle;
        }

        public static void Call(Action fn)
        {
            ClearThreadError();
            fn();
            ThrowOnError();
        }

        // Variables of the global environment.
        public static void SetVariable(string strName, string strValue) => Flat.API_SetVariable(strName, strValue);
        public static void SetVariable(string strName, double dValue) => Flat.API_SetVariable2(strName, dValue);
        public static string strGetVariable(string strName) => Flat.API_strGetVariable(strName);
        public static double dGetVariable(string strName) => Flat.API_dGetVariable(strName);
        public static bool bGetVariable(string strName) => Flat.API_bGetVariable(strName);
        public static string strGetVariableTempValue(string strName) => Flat.API_strGetVariableTempValue(strName);
        public static double dGetVariableTempValue(string strName) => Flat.API_dGetVariableTempValue(strName);
        public static bool bGetVariableTempValue(string strName) => Flat.API_bGetVariableTempValue(strName);
        public static void ToggleShowErrorsOnPreview(bool bShow) => Flat.API_ToggleShowErrorsOnPreview(bShow);

        // The log ("%%" is a percent sign) and the shaper timing table.
        public static void Log(string strCategory, string strText) => Flat.API_Log(strCategory, strText);
        public static void OpenLogFile() => Flat.API_OpenLogFile();
        public static string strLogFileName() => Flat.API_strLogFileName();
        public static void WriteShaperPerformanceToLog() => Flat.API_WriteShaperPerformanceToLog();
        public static void ExportShaperPerformanceToCSV() => Flat.API_ExportShaperPerformanceToCSV();
        public static void ExportShaperPerformanceToCSV(string strPath) => Flat.API_ExportShaperPerformanceToCSV2(strPath);
        public static void ResetShaperPerformance() => Flat.API_ResetShaperPerformance();

        // The command line.
        public static int nArguments() => Flat.API_nArguments();
        public static string strGetArgument(int iIndex) => Flat.API_strGetArgument(iIndex);
        public static string strGetArgument(string strFlag) => Flat.API_strGetArgument2(strFlag);

        // The application.
        public static string strExecutableFileName() => Flat.API_strExecutableFileName();
        public static string strExecutablePath() => Flat.API_strExecutablePath();
        public static string strConfigPath() => Flat.API_strConfigPath();
        public static string strResourcePath() => Flat.API_strResourcePath();
        public static string strShaderPath() => Flat.API_strShaderPath();
        public static string strFilesPath() => Flat.API_strFilesPath();
        public static string strTranslationsPath() => Flat.API_strTranslationsPath();
        public static string strSettingsPath() => Flat.API_strSettingsPath();
        public static string strDocumentsPath() => Flat.API_strDocumentsPath();
        public static string strLogPath() => Flat.API_strLogPath();
        public static string strCoreVersion() => Flat.API_strCoreVersion();
        public static void SetScriptPath(string strPath) => Flat.API_SetScriptPath(strPath);
        public static string strGetOSVersion() => Flat.API_strGetOSVersion();
        public static bool bIsDeveloperMode() => Flat.API_bIsDeveloperMode();
        public static string strGetTextResource(string strAssetPath) => Flat.API_strGetTextResource(strAssetPath);
        public static string strApiBaseUrl() => Flat.API_strApiBaseUrl();
        public static void Sleep(uint nMilliseconds) => Flat.API_Sleep(nMilliseconds);

        // Dialogs of the main window; empty when cancelled (and always without a window).
        public static string strOpenFileDialog(string strCaption, string strFilter, bool bMultiple = false) =>
            Flat.API_strOpenFileDialog(strCaption, strFilter, bMultiple);
        public static string strSaveFileDialog(string strCaption, string strFilter) =>
            Flat.API_strSaveFileDialog(strCaption, strFilter);
        public static string strOpenFolderDialog(string strCaption) => Flat.API_strOpenFolderDialog(strCaption);

        // A command statement for the main window's root element, run later on the main thread.
        public static void ExecuteCommand(string strStatement) => Flat.API_ExecuteCommand(strStatement);

        // The engine's answer to a network request, on a thread of its choosing.
        public delegate void NetworkReply(bool bSuccess, string strReply);

        // False when the body is not JSON text holding an object; the reply is then never called.
        public static bool SendNetworkRequest(string strAddress, string strJsonBody, NetworkReply fnReply)
        {
            var oPending = new PendingReply(fnReply);
            lock (s_aoPendingReplies)
                s_aoPendingReplies.Add(oPending);
            bool bSent = Flat.API_SendNetworkRequest(strAddress, strJsonBody, oPending.fnNative);
            if (!bSent)
                oPending.Forget();
            return bSent;
        }

        // Each request's native callback stays reachable until the engine has answered it.
        private static readonly HashSet<PendingReply> s_aoPendingReplies = new HashSet<PendingReply>();

        private sealed class PendingReply
        {
            internal readonly Flat.NetworkReplyCallback fnNative;
            private readonly NetworkReply m_fnReply;

            internal PendingReply(NetworkReply fnReply)
            {
                m_fnReply = fnReply;
                fnNative = OnReply;
            }

            private void OnReply(bool bSuccess, IntPtr szReply)
            {
                Forget();
                m_fnReply?.Invoke(bSuccess, Marshal.PtrToStringUTF8(szReply) ?? "");
            }

            internal void Forget()
            {
                lock (s_aoPendingReplies)
                    s_aoPendingReplies.Remove(this);
            }
        }

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern void API_SetError([MarshalAs(UnmanagedType.LPUTF8Str)] string strError);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strLastError([MarshalAs(UnmanagedType.U1)] bool bThread);
            [DllImport("PlexaEngine")]
            internal static extern void API_ClearThreadError();
            [DllImport("PlexaEngine")]
            internal static extern void API_SetExceptionsEnabled([MarshalAs(UnmanagedType.U1)] bool bEnabled);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool API_bExceptionsEnabled();

            [DllImport("PlexaEngine")]
            internal static extern void API_SetVariable([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                                                        [MarshalAs(UnmanagedType.LPUTF8Str)] string strValue);
            [DllImport("PlexaEngine")]
            internal static extern void API_SetVariable2([MarshalAs(UnmanagedType.LPUTF8Str)] string strName, double dValue);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strGetVariable([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern double API_dGetVariable([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool API_bGetVariable([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strGetVariableTempValue([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern double API_dGetVariableTempValue([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool API_bGetVariableTempValue([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern void API_ToggleShowErrorsOnPreview([MarshalAs(UnmanagedType.U1)] bool bShow);

            [DllImport("PlexaEngine")]
            internal static extern void API_Log([MarshalAs(UnmanagedType.LPUTF8Str)] string strCategory,
                                                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText);
            [DllImport("PlexaEngine")]
            internal static extern void API_OpenLogFile();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strLogFileName();
            [DllImport("PlexaEngine")]
            internal static extern void API_WriteShaperPerformanceToLog();
            [DllImport("PlexaEngine")]
            internal static extern void API_ExportShaperPerformanceToCSV();
            [DllImport("PlexaEngine")]
            internal static extern void API_ExportShaperPerformanceToCSV2([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")]
            internal static extern void API_ResetShaperPerformance();

            [DllImport("PlexaEngine")]
            internal static extern int API_nArguments();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strGetArgument(int iIndex);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strGetArgument2([MarshalAs(UnmanagedType.LPUTF8Str)] string strFlag);

            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strExecutableFileName();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strExecutablePath();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strConfigPath();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strResourcePath();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strShaderPath();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strFilesPath();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strTranslationsPath();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strSettingsPath();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strDocumentsPath();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strLogPath();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strCoreVersion();
            [DllImport("PlexaEngine")]
            internal static extern void API_SetScriptPath([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strGetOSVersion();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool API_bIsDeveloperMode();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strGetTextResource([MarshalAs(UnmanagedType.LPUTF8Str)] string strAssetPath);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strApiBaseUrl();
            [DllImport("PlexaEngine")]
            internal static extern void API_Sleep(uint nMilliseconds);

            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strOpenFileDialog([MarshalAs(UnmanagedType.LPUTF8Str)] string strCaption,
                                                                [MarshalAs(UnmanagedType.LPUTF8Str)] string strFilter,
                                                                [MarshalAs(UnmanagedType.U1)] bool bMultiple);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strSaveFileDialog([MarshalAs(UnmanagedType.LPUTF8Str)] string strCaption,
                                                                [MarshalAs(UnmanagedType.LPUTF8Str)] string strFilter);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string API_strOpenFolderDialog([MarshalAs(UnmanagedType.LPUTF8Str)] string strCaption);

            [DllImport("PlexaEngine")]
            internal static extern void API_ExecuteCommand([MarshalAs(UnmanagedType.LPUTF8Str)] string strStatement);

            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate void NetworkReplyCallback([MarshalAs(UnmanagedType.U1)] bool bSuccess, IntPtr szReply);

            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool API_SendNetworkRequest([MarshalAs(UnmanagedType.LPUTF8Str)] string strAddress,
                                                               [MarshalAs(UnmanagedType.LPUTF8Str)] string strBody,
                                                               NetworkReplyCallback fnReply);
        }
    }
}
