// A panel's size.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class Panel : UIElement
    {
        // Takes over a handle the engine gave.
        public Panel(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
