// A push button: its text, icon and the callback that replaces its onClick script.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public class Button : UIElement
    {
        // Takes over a handle the engine gave.
        public Button(IntPtr pHandle) : base(pHandle)
        {
        }

        public Button(string strPath) : base(API.CallHandle(() => Flat.Button_Button(strPath)))
        {
        }
        public void SetText(string strText) => API.Call(() => Flat.Button_SetText(pHandle, strText));
        public string strText() => API.Call(() => Flat.Button_strText(pHandle));
        public void SetIcon(string strImageSet) => API.Call(() => Flat.Button_SetIcon(pHandle, strImageSet));
        public string strIcon() => API.Call(() => Flat.Button_strIcon(pHandle));
        public void SetIconPosition(int iPosition) => API.Call(() => Flat.Button_SetIconPosition(pHandle, iPosition));
        public int iIconPosition() => API.Call(() => Flat.Button_iIconPosition(pHandle));
        public void SetOnClickCallback(Action fn)
        {
            Callback fnNative = Callbacks.fnKeep(fn);
            API.Call(() => Flat.Button_SetOnClickCallback(pHandle, fnNative));
        }

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Button_Button([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void Button_SetText(IntPtr pButton, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string Button_strText(IntPtr pButton);
            [DllImport("PlexaEngine")]
            internal static extern void Button_SetIcon(IntPtr pButton, [MarshalAs(UnmanagedType.LPUTF8Str)] string szImageSet);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string Button_strIcon(IntPtr pButton);
            [DllImport("PlexaEngine")]
            internal static extern void Button_SetIconPosition(IntPtr pButton, int iPosition);
            [DllImport("PlexaEngine")]
            internal static extern int Button_iIconPosition(IntPtr pButton);
            [DllImport("PlexaEngine")]
            internal static extern void Button_SetOnClickCallback(IntPtr pButton, Callback pfnCallback);
        }
    }
}
