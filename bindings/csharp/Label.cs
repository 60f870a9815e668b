// A label's text.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public partial class Label : UIElement
    {
        // Takes over a handle the engine gave.
        public Label(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
