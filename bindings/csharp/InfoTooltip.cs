// The popup text of an info tooltip element (any element handle whose element is one).
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class InfoTooltip : UIElement
    {
        // Takes over a handle the engine gave.
        public InfoTooltip(IntPtr pHandle) : base(pHandle)
        {
        }

        // The element of the path (an empty handle when nothing is found there).
        public InfoTooltip(string strPath) : base(API.CallHandle(() => UIElement.Flat.UIElement_UIElement(strPath)))
        {
        }

        public void SetText(string strText) => API.Call(() => Flat.InfoTooltip_SetText(pHandle, strText));
        public string strText() => API.Call(() => Flat.InfoTooltip_strText(pHandle));

        internal new static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern void InfoTooltip_SetText(IntPtr pTooltip, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string InfoTooltip_strText(IntPtr pTooltip);
        }
    }
}
