// A panel's size.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class Panel : UIElement
    {
        // Takes over a handle the engine gave.
        public Panel(IntPtr pHandle) : base(pHandle)
        {
        }

        public Panel(string strPath) : base(API.CallHandle(() => Flat.Panel_Panel(strPath)))
        {
        }
        public void SetDimensions(int iWidth, int iHeight) => API.Call(() => Flat.Panel_SetDimensions(pHandle, iWidth, iHeight));
        public int iGetWidth() => API.Call(() => Flat.Panel_iGetWidth(pHandle));
        public int iGetHeight() => API.Call(() => Flat.Panel_iGetHeight(pHandle));

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Panel_Panel([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void Panel_SetDimensions(IntPtr pPanel, int iWidth, int iHeight);
            [DllImport("PlexaEngine")]
            internal static extern int Panel_iGetWidth(IntPtr pPanel);
            [DllImport("PlexaEngine")]
            internal static extern int Panel_iGetHeight(IntPtr pPanel);
        }
    }
}
