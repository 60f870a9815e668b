// An example app that runs without a window: it paints a small badge (a colour gradient in a
// frame), saves it as a PNG into the app's documents folder and logs what it did.
//
// The engine calls the one entry function below with a block of six pointers: receiver
// class, method, argument kinds, and the float, int and text arguments. A run without a
// window calls NonInteractiveApp.Program once. Everything else goes through the Kv classes,
// thin wrappers of the engine's exported functions.

using System;
using System.IO;
using Kv;

namespace Korvane
{
    public static class EntryPoint
    {
        public static int CallMethod(IntPtr pBlock, int iSize)
        {
            // An exception must not leave this function: it would end the engine's process.
            try
            {
                var (strClass, strMethod) = EngineCall.oNames(pBlock);
                if (strClass == "NonInteractiveApp" && strMethod == "Program")
                    return Badge.iPaint();
                return 0;
            }
            catch (APIException e)
            {
                API.Log("ImageStudio", "The engine reported: " + e.Message);
                return 1;
            }
            catch (Exception e)
            {
                API.Log("ImageStudio", "Failed: " + e.Message);
                return 2;
            }
        }
    }

    internal static class Badge
    {
        private const int iSide = 48;
        private const int iFrame = 8;

        public static int iPaint()
        {
            // Engine errors become APIExceptions (the default, shown here for clarity).
            API.SetExceptionsEnabled(true);
            API.Log("ImageStudio", $"Engine {API.strCoreVersion()} on {API.strGetOSVersion()}");

            using var oGradient = new Image(iSide, iSide, Image.nFormatRGB32, "black");
            for (int y = 0; y < iSide; ++y)
                for (int x = 0; x < iSide; ++x)
                    oGradient.SetColor(x, y, 5 * x, 5 * y, 255);
            using var oBadge = oGradient.oAddPadding(iFrame, iFrame, iFrame, iFrame, "#202030");

            string strPath = Path.Combine(API.strDocumentsPath(), "badge.png");
            if (!oBadge.bSave(strPath))
                return 1;
            API.SetVariable("ImageStudio.LastBadge", strPath);
            API.Log("ImageStudio", $"Saved {strPath} ({oBadge.iWidth()} x {oBadge.iHeight()}, centre grey {oBadge.byGray(32, 32)})");
            return 0;
        }
    }
}
