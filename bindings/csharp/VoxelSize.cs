// The voxel size of a field or slice: the edge of a voxel in units (millimetres) and the
// conversions between units and voxel coordinates (a voxel's centre at (index + 0.5) x size).

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class VoxelSize : Handle
    {
        // Takes over a handle the engine gave.
        public VoxelSize(IntPtr pHandle) : base(pHandle) { }

        // False, with the reason as the error, for a window no field may have.
        public static bool bIsSaneDataWindow(IntegerBox oBox) => Flat.VoxelSize_bIsSaneDataWindow(oBox);
    }

    // The measured figures of a field: with millimetres, cubic and square centimetres.
    public sealed partial class DensityProperties : Handle
    {
        public DensityProperties(IntPtr pHandle) : base(pHandle) { }
    }

    // The answer of a surface search; each part may be absent (the Has calls tell), and then
    // reads as zero. Keeps the searched field alive.
    public sealed partial class SurfacePoint : Handle
    {
        public SurfacePoint(IntPtr pHandle) : base(pHandle) { }
    }
}
