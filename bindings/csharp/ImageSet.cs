// An image set of the user interface: register, find, and replace a state's picture or colour.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class ImageSet : Handle
    {
        // Takes over a handle the engine gave.
        public ImageSet(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
