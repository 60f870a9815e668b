// An example app with a window: its UI (UI.xml) shows a greeting and two buttons. "Run"
// calls Program.OnRun() here, on the app's own thread, which logs that it ran; "Quit" and
// closing the window end the program.
//
// The engine calls the one entry function below with a block of six pointers: receiver
// class, method, argument kinds, and the float, int and text arguments.

using System;
using System.Runtime.InteropServices;
using Kv;

namespace Korvane
{
    public static class EntryPoint
    {
        [DllImport("libc.so.6", EntryPoint = "gettid")]
        private static extern int iGetThreadId();

        public static int CallMethod(IntPtr pBlock, int iSize)
        {
            // An exception must not leave this function: it would end the engine's process.
            try
            {
                var (strClass, strMethod) = EngineCall.oNames(pBlock);
                string strThread = iGetThreadId() == Environment.ProcessId ? "main" : "worker";
                if (strClass == "Program" && strMethod == "OnRun")
                    API.Log("HelloUI", $"Program.OnRun() {strThread}");
                else if ((strClass == "Program" && strMethod == "OnQuit") ||
                         (strClass == "CallbacksInternal" && strMethod == "CloseApp"))
                    API.ExecuteCommand("Application.Exit()");
                return 0;
            }
            catch (Exception e)
            {
                API.Log("HelloUI", "Failed: " + e.Message);
                return 1;
            }
        }
    }
}
