// A label's text.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public class Label : UIElement
    {
        // Takes over a handle the engine gave.
        public Label(IntPtr pHandle) : base(pHandle)
        {
        }

        public Label(string strPath) : base(API.CallHandle(() => Flat.Label_Label(strPath)))
        {
        }
        public void SetText(string strText) => API.Call(() => Flat.Label_SetText(pHandle, strText));
        public string strText() => API.Call(() => Flat.Label_strText(pHandle));

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Label_Label([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void Label_SetText(IntPtr pLabel, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string Label_strText(IntPtr pLabel);
        }
    }
}
