// Setting up the engine for an app: where log lines go, where Qt finds its plug-ins.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class CoreConfiguration
    {
        // Receives every log line (category in brackets, a blank, the message) instead of the
        // log file, from whichever engine thread logs.
        public delegate void Logger(string strLine);

        // The engine calls the native callback for the rest of the process: it stays here.
        private static Flat.LoggerCallback s_fnNative;
        private static Logger s_fnLogger;

        // Null sends the lines back to the log file.
        public static void SetLoggerCallback(Logger fnLogger)
        {
            s_fnLogger = fnLogger;
            if (fnLogger == null)
            {
                Flat.CoreConfiguration_SetLoggerCallback(null);
                return;
            }
            s_fnNative ??= szLine => s_fnLogger?.Invoke(Marshal.PtrToStringUTF8(szLine) ?? "");
            Flat.CoreConfiguration_SetLoggerCallback(s_fnNative);
        }

        public static void SetUpQtLibraryPath(string strPath) => Flat.CoreConfiguration_SetUpQtLibraryPath(strPath);
        public static int GetWebGLVoxelTextureVersion() => Flat.CoreConfiguration_GetWebGLVoxelTextureVersion();

        internal static partial class Flat
        {
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate void LoggerCallback(IntPtr szLine);
        }
    }
}
