// A test app built twice, the second time with SECOND_BUILD defined: "Ask" logs which build
// answers, "Quit" (and closing the window) ends the program, "Pause" is disabled, drawn so
// (the label's new text repaints the window) and enabled again from the app's thread.

using System;
using System.Threading;
using Kv;

namespace Korvane
{
    public static class EntryPoint
    {
#if SECOND_BUILD
        private const string strBuild = "second";
#else
        private const string strBuild = "first";
#endif

        public static int CallMethod(IntPtr pBlock, int iSize)
        {
            // An exception must not leave this function: it would end the engine's process.
            try
            {
                var (strClass, strMethod) = EngineCall.oNames(pBlock);
                if (strClass == "Program" && strMethod == "OnAsk")
                    API.Log("ReloadTest", "Answered by the " + strBuild + " build");
                else if (strClass == "Program" && strMethod == "OnPause")
                {
                    using var oPause = new Button("Side.Pause");
                    using var oState = new Label("State");
                    oPause.Enable(false);
                    oState.SetText("paused");
                    Thread.Sleep(500);
                    oPause.Enable(true);
                    API.Log("ReloadTest", "Pause enabled again");
                }
                else if ((strClass == "Program" && strMethod == "OnQuit") ||
                         (strClass == "CallbacksInternal" && strMethod == "CloseApp"))
                    API.ExecuteCommand("Application.Exit()");
                return 0;
            }
            catch (Exception e)
            {
                API.Log("ReloadTest", "Failed: " + e.GetType().Name + ": " + e.Message);
                return 1;
            }
        }
    }
}
