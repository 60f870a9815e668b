// The 3D view of the project: view modes, attributes, camera, splitting plane and image plane.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class ProjectDisplay : Handle
    {
        // Takes over a handle the engine gave.
        public ProjectDisplay(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
