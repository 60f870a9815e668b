// A test app: records every call the engine makes into it, one line per call, in the file
// named by PLEXA_TEST_APP_RECORD: "class.method(arguments) main|worker".
// NonInteractiveApp.Program answers PLEXA_TEST_APP_PROGRAM_RESULT (0 when unset). It first
// calls the engine through its exported functions, which the runtime binds by library name:
// it asks for the web service address and logs it through the engine, with the files the
// engine library is mapped from in this process.

using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;

namespace Korvane
{
    public static class EntryPoint
    {
        private static readonly object s_oLock = new object();

        [DllImport("libc.so.6", EntryPoint = "gettid")]
        private static extern int iGetThreadId();

        // The engine's call block: six pointers (class, method, kinds, floats, ints, texts).
        public static int CallMethod(IntPtr pBlock, int iSize)
        {
            // An exception leaving this function ends the engine's process: answer a code.
            try
            {
                if (iSize != 6 * IntPtr.Size)
                    return 98;
                string strClass = Marshal.PtrToStringUTF8(Marshal.ReadIntPtr(pBlock, 0));
                string strMethod = Marshal.PtrToStringUTF8(Marshal.ReadIntPtr(pBlock, IntPtr.Size));
                string strKinds = Marshal.PtrToStringUTF8(Marshal.ReadIntPtr(pBlock, 2 * IntPtr.Size));
                IntPtr pFloats = Marshal.ReadIntPtr(pBlock, 3 * IntPtr.Size);
                IntPtr pInts = Marshal.ReadIntPtr(pBlock, 4 * IntPtr.Size);
                IntPtr pTexts = Marshal.ReadIntPtr(pBlock, 5 * IntPtr.Size);

                var astrArguments = new List<string>();
                int iFloat = 0, iInt = 0, iText = 0;
                foreach (string strKind in strKinds.Split(',', StringSplitOptions.RemoveEmptyEntries))
                {
                    if (strKind == "float")
                    {
                        float[] af = new float[1];
                        Marshal.Copy(pFloats + 4 * iFloat++, af, 0, 1);
                        astrArguments.Add(af[0].ToString(System.Globalization.CultureInfo.InvariantCulture));
                    }
                    else if (strKind == "int")
                        astrArguments.Add(Marshal.ReadInt32(pInts, 4 * iInt++).ToString());
                    else
                        astrArguments.Add(Marshal.PtrToStringUTF8(Marshal.ReadIntPtr(pTexts, IntPtr.Size * iText++)));
                }
                string strThread = iGetThreadId() == Environment.ProcessId ? "main" : "worker";
                Record($"{strClass}.{strMethod}({string.Join(",", astrArguments)}) {strThread}");

                if (strClass == "NonInteractiveApp" && strMethod == "Program")
                {
                    ReportEngine();
                    string strResult = Environment.GetEnvironmentVariable("PLEXA_TEST_APP_PROGRAM_RESULT");
                    return string.IsNullOrEmpty(strResult) ? 0 : int.Parse(strResult);
                }
                if (strMethod == "Throw")
                    throw new InvalidOperationException("asked to throw");
                return 0;
            }
            catch (Exception)
            {
                return 99;
            }
        }

        private static void ReportEngine()
        {
            string strAddress = Engine.strApiBaseUrl();
            // The kernel's view: every file of this process whose name is the engine library's.
            var astrFiles = File.ReadLines("/proc/self/maps")
                                .Select(strLine => strLine.IndexOf('/') < 0 ? "" : strLine.Substring(strLine.IndexOf('/')))
                                .Where(strPath => Path.GetFileName(strPath).StartsWith("libPlexaEngine", StringComparison.Ordinal))
                                .Distinct();
            Engine.Log("TestApp", $"Web service {strAddress}; engine library {string.Join(" + ", astrFiles)}; 100%% bound \u2713");
        }

        private static void Record(string strLine)
        {
            string strFile = Environment.GetEnvironmentVariable("PLEXA_TEST_APP_RECORD");
            if (string.IsNullOrEmpty(strFile))
                return;
            lock (s_oLock)
                File.AppendAllText(strFile, strLine + "\n");
        }
    }

    // The engine's exports; the returned text is the engine's block, which the marshaller
    // copies and frees.
    internal static class Engine
    {
        [DllImport("PlexaEngine", EntryPoint = "API_strApiBaseUrl")]
        [return: MarshalAs(UnmanagedType.LPUTF8Str)]
        internal static extern string strApiBaseUrl();

        [DllImport("PlexaEngine", EntryPoint = "API_Log")]
        internal static extern void Log([MarshalAs(UnmanagedType.LPUTF8Str)] string strCategory,
                                        [MarshalAs(UnmanagedType.LPUTF8Str)] string strText);
    }
}
