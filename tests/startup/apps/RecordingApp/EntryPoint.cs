// A test app: records every call the engine makes into it, one line per call, in the file
// named by PLEXA_TEST_APP_RECORD: "class.method(arguments) main|worker".
// NonInteractiveApp.Program answers PLEXA_TEST_APP_PROGRAM_RESULT (0 when unset).

using System;
using System.Collections.Generic;
using System.IO;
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

        private static void Record(string strLine)
        {
            string strFile = Environment.GetEnvironmentVariable("PLEXA_TEST_APP_RECORD");
            if (string.IsNullOrEmpty(strFile))
                return;
            lock (s_oLock)
                File.AppendAllText(strFile, strLine + "\n");
        }
    }
}
