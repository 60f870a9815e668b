// A text box's text.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class TextBox : UIElement
    {
        // Takes over a handle the engine gave.
        public TextBox(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
