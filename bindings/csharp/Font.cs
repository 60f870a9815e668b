// A font of the user interface and text rendered into an image.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class Font : Handle
    {
        // Takes over a handle the engine gave.
        public Font(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
