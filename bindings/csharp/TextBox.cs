// A text box's text.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class TextBox : UIElement
    {
        // Takes over a handle the engine gave.
        public TextBox(IntPtr pHandle) : base(pHandle)
        {
        }

        public TextBox(string strPath) : base(API.CallHandle(() => Flat.TextBox_TextBox(strPath)))
        {
        }
        public void SetText(string strText) => API.Call(() => Flat.TextBox_SetText(pHandle, strText));

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr TextBox_TextBox([MarshalAs(UnmanagedType.LPUTF8Str)] string szPath);
            [DllImport("PlexaEngine")]
            internal static extern void TextBox_SetText(IntPtr pTextBox, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText);
        }
    }
}
