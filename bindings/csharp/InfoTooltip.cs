// The popup text of an info tooltip element (any element handle whose element is one).
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class InfoTooltip : UIElement
    {
        // Takes over a handle the engine gave.
        public InfoTooltip(IntPtr pHandle) : base(pHandle)
        {
        }

        // The element of the path (an empty handle when nothing is found there).
        public InfoTooltip(string strPath) : base(API.CallHandle(() => UIElement.Flat.UIElement_UIElement(strPath)))
        {
        }
    }
}
