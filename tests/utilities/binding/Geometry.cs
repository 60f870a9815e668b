// The geometry and operand handles: densities, assemblies, lattices, point clouds, geometry
// of any placed kind, UV maps and operands are one kind of handle in the engine, so any of
// them goes where another is taken (the engine checks the object's class). Their own
// families grow these classes; what the shaper families need is here.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public class Operand : Handle
    {
        public Operand(IntPtr pHandle) : base(pHandle) { }
    }

    public class Geometry : Operand
    {
        public Geometry(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed class Assembly : Geometry
    {
        public Assembly(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed class Lattice : Geometry
    {
        public Lattice(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed class OrientedPointCloud : Geometry
    {
        public OrientedPointCloud(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed class UVMap : Operand
    {
        public UVMap(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed class DensityField : Geometry
    {
        public DensityField(IntPtr pHandle) : base(pHandle) { }

        // An empty field over the data window (voxels).
        public DensityField(IntegerBox oDataWindow, VoxelSize oVoxelSize)
            : base(API.CallHandle(() => Flat.DensityField_DensityField(oDataWindow, oVoxelSize?.pHandle ?? IntPtr.Zero))) { }

        public void SetRawValue(IntVector3 vecVoxel, ushort ushValue) =>
            API.Call(() => Flat.DensityField_SetRawValue(pHandle, vecVoxel, ushValue));
        public ushort ushGetRawValue(IntVector3 vecVoxel) => API.Call(() => Flat.DensityField_ushGetRawValue(pHandle, vecVoxel));
        // Brings the field's boxes up to date after voxel writes; shapers read them.
        public void Simplify() => API.Call(() => Flat.DensityField_Simplify(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_DensityField(IntegerBox oDataWindow, IntPtr pVoxelSize);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_SetRawValue(IntPtr pField, IntVector3 vecVoxel, ushort ushValue);
            [DllImport("PlexaEngine")]
            internal static extern ushort DensityField_ushGetRawValue(IntPtr pField, IntVector3 vecVoxel);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_Simplify(IntPtr pField);
        }
    }

    public sealed class VoxelSize : Handle
    {
        public VoxelSize(IntPtr pHandle) : base(pHandle) { }
    }
}
