// NIfTI label volumes: the voxels whose label is one of the chosen values become a density
// field.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class NiftiFile : Handle
    {
        // Takes over a handle the engine gave.
        public NiftiFile(IntPtr pHandle) : base(pHandle) { }

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool NiftiFile__bIsObject(IntPtr p);
        }
    }
}
