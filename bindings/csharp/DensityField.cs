// A density field: 16-bit densities on a sparse voxel grid (0 empty, 65535 full, the surface
// at 0x8000), held in a geometry instance. Edits go to this handle's instance only: another
// instance that shared the field keeps the old one. Values are signed distances to the
// surface in units (negative inside); raw values the stored densities. Boolean operations
// are the engine's codes (nUnion ... nSmoothDifference).

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class DensityField : Geometry
    {
        public const int nUnion = 0;
        public const int nDifference = 1;
        public const int nIntersection = 2;
        public const int nExclusion = 3;
        public const int nSmoothDifference = 4;

        // Takes over a handle the engine gave.
        public DensityField(IntPtr pHandle) : base(pHandle) { }

        public DensityField oTransformedCopy(Vector3 vecX, Vector3 vecY, Vector3 vecZ, Vector3 vecOrigin) =>
            oNew(() => Flat.DensityField_oTransformedCopy(pHandle, vecX, vecY, vecZ, vecOrigin));
        public DensityField oFromSlice(DensitySlice oSlice, uint nVoxels, VoxelSize oVoxelSize) =>
            oNew(() => Flat.DensityField_oFromSlice(pHandle, oSlice?.pHandle ?? IntPtr.Zero, nVoxels, oVoxelSize?.pHandle ?? IntPtr.Zero));
        public DensityField oFromSlice(DensitySlice oSlice, float fHeight, VoxelSize oVoxelSize, Vector3 vecOrigin,
                                       Vector3 vecDirection, Vector3 vecUp) =>
            oNew(() => Flat.DensityField_oFromSlice2(pHandle, oSlice?.pHandle ?? IntPtr.Zero, fHeight, oVoxelSize?.pHandle ?? IntPtr.Zero,
                                                     vecOrigin, vecDirection, vecUp));

        // The unit cell tiled over this field's solid with one radius, voxelized; the cell's
        // nodes are scaled in place first (for every handle sharing the lattice).
        public DensityField LatticeFillAdaptive(Lattice oUnitCell, float fRadius, float fScale, float fFraction) =>
            oNew(() => Flat.DensityField_LatticeFillAdaptive(pHandle, oUnitCell?.pHandle ?? IntPtr.Zero, fRadius, fScale, fFraction));

        private static DensityField oNew(Func<IntPtr> fn) => new DensityField(API.CallHandle(fn));
    }

    // The ready-made solids, drawn at the voxel size of the project's recipe; sizes in units.
    public static partial class CreateCube
    {
    }

    public static partial class CreateCylinder
    {
    }

    public static partial class CreateDrillHole
    {
    }

    public static partial class CreateTorus
    {
    }
}
