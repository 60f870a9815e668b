// An element of the user interface, found by its dotted path from the root element. A handle
// shares the element: it keeps an element removed from the tree alive.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public partial class UIElement : Handle
    {
        // Takes over a handle the engine gave.
        public UIElement(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
