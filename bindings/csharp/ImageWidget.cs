// The movable image plane of the 3D view.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class ImageWidget : Handle
    {
        // Takes over a handle the engine gave.
        public ImageWidget(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
