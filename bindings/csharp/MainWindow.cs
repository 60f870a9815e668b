// The main window: title and dropped files.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public static class MainWindow
    {
        public static void SetWindowTitle(string strTitle) => API.Call(() => Flat.MainWindow_SetWindowTitle(strTitle));
        public static void SetAllowDragAndDrop(bool bAllow) => API.Call(() => Flat.MainWindow_SetAllowDragAndDrop(bAllow));
        public static bool bAllowDragAndDrop() => API.Call(() => Flat.MainWindow_bAllowDragAndDrop());

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern void MainWindow_SetWindowTitle([MarshalAs(UnmanagedType.LPUTF8Str)] string szTitle);
            [DllImport("PlexaEngine")]
            internal static extern void MainWindow_SetAllowDragAndDrop([MarshalAs(UnmanagedType.U1)] bool bAllow);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool MainWindow_bAllowDragAndDrop();
        }
    }
}
