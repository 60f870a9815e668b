// A progress bar (0..1).
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class ProgressBar : UIElement
    {
        // Takes over a handle the engine gave.
        public ProgressBar(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
