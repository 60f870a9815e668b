// The menu bar the app's UI XML built: rename, show and hide by name.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public static class MenuBar
    {
        public static void RenameAction(string strAction, string strText) => API.Call(() => Flat.MenuBar_RenameAction(strAction, strText));
        public static void RenameItem(string strMenu, string strText) => API.Call(() => Flat.MenuBar_RenameItem(strMenu, strText));
        public static void SetActionVisible(string strAction, bool bVisible) => API.Call(() => Flat.MenuBar_SetActionVisible(strAction, bVisible));
        public static void SetItemVisible(string strMenu, bool bVisible) => API.Call(() => Flat.MenuBar_SetItemVisible(strMenu, bVisible));
        public static void Toggle(bool bEnabled) => API.Call(() => Flat.MenuBar_Toggle(bEnabled));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern void MenuBar_RenameAction([MarshalAs(UnmanagedType.LPUTF8Str)] string szAction, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText);
            [DllImport("PlexaEngine")]
            internal static extern void MenuBar_RenameItem([MarshalAs(UnmanagedType.LPUTF8Str)] string szMenu, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText);
            [DllImport("PlexaEngine")]
            internal static extern void MenuBar_SetActionVisible([MarshalAs(UnmanagedType.LPUTF8Str)] string szAction, [MarshalAs(UnmanagedType.U1)] bool bVisible);
            [DllImport("PlexaEngine")]
            internal static extern void MenuBar_SetItemVisible([MarshalAs(UnmanagedType.LPUTF8Str)] string szMenu, [MarshalAs(UnmanagedType.U1)] bool bVisible);
            [DllImport("PlexaEngine")]
            internal static extern void MenuBar_Toggle([MarshalAs(UnmanagedType.U1)] bool bEnabled);
        }
    }
}
