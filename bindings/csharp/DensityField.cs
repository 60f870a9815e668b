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
    public sealed class DensityField : Geometry
    {
        public const int nUnion = 0;
        public const int nDifference = 1;
        public const int nIntersection = 2;
        public const int nExclusion = 3;
        public const int nSmoothDifference = 4;

        // Takes over a handle the engine gave.
        public DensityField(IntPtr pHandle) : base(pHandle) { }

        // An empty field over the data window (voxels).
        public DensityField(IntegerBox oDataWindow, VoxelSize oVoxelSize)
            : base(API.CallHandle(() => Flat.DensityField_DensityField(oDataWindow, oVoxelSize?.pHandle ?? IntPtr.Zero))) { }

        // A deep copy of the other field.
        public DensityField(DensityField oSource)
            : base(API.CallHandle(() => Flat.DensityField_DensityField2(oSource?.pHandle ?? IntPtr.Zero))) { }

        public DensityField oTransformedCopy(Vector3 vecX, Vector3 vecY, Vector3 vecZ, Vector3 vecOrigin) =>
            oNew(() => Flat.DensityField_oTransformedCopy(pHandle, vecX, vecY, vecZ, vecOrigin));
        public DensityField oFromSlice(DensitySlice oSlice, uint nVoxels, VoxelSize oVoxelSize) =>
            oNew(() => Flat.DensityField_oFromSlice(pHandle, oSlice?.pHandle ?? IntPtr.Zero, nVoxels, oVoxelSize?.pHandle ?? IntPtr.Zero));
        public DensityField oFromSlice(DensitySlice oSlice, float fHeight, VoxelSize oVoxelSize, Vector3 vecOrigin,
                                       Vector3 vecDirection, Vector3 vecUp) =>
            oNew(() => Flat.DensityField_oFromSlice2(pHandle, oSlice?.pHandle ?? IntPtr.Zero, fHeight, oVoxelSize?.pHandle ?? IntPtr.Zero,
                                                     vecOrigin, vecDirection, vecUp));

        // Drawing and combining.
        public void AxisAlignedBox(IntegerBox oBox, int iOp, bool bExpand) =>
            API.Call(() => Flat.DensityField_AxisAlignedBox(pHandle, oBox, iOp, bExpand));
        public bool TrimToSize(IntegerBox oBox) => API.Call(() => Flat.DensityField_TrimToSize(pHandle, oBox));
        public void Sphere(Vector3 vecCentre, float fRadius, bool bAdd, bool bExpand) =>
            API.Call(() => Flat.DensityField_Sphere(pHandle, vecCentre, fRadius, bAdd, bExpand));
        public void ConeSegment(Vector3 vecStart, float fStartRadius, bool bStart, Vector3 vecEnd, float fEndRadius,
                                bool bEnd, int iOp, bool bExpand) =>
            API.Call(() => Flat.DensityField_ConeSegment(pHandle, vecStart, fStartRadius, bStart, vecEnd, fEndRadius, bEnd, iOp, bExpand));
        public void BooleanOperation(DensityField oOperand, int iOp) =>
            API.Call(() => Flat.DensityField_BooleanOperation(pHandle, oOperand?.pHandle ?? IntPtr.Zero, iOp));
        public void BooleanOperation(DensityField oOperand, IntVector3 vecOffset, int nQuarterTurns, int iOp) =>
            API.Call(() => Flat.DensityField_BooleanOperation2(pHandle, oOperand?.pHandle ?? IntPtr.Zero, vecOffset, nQuarterTurns, iOp));
        public void Clear() => API.Call(() => Flat.DensityField_Clear(pHandle));
        public void SetBorderValue(ushort ushValue) => API.Call(() => Flat.DensityField_SetBorderValue(pHandle, ushValue));
        public void EnsureGutter(IntVector3 vecMargin) => API.Call(() => Flat.DensityField_EnsureGutter(pHandle, vecMargin));
        public void ExpandToContain(IntegerBox oBox) => API.Call(() => Flat.DensityField_ExpandToContain(pHandle, oBox));
        public void Mirror(bool bX, bool bY, bool bZ) => API.Call(() => Flat.DensityField_Mirror(pHandle, bX, bY, bZ));
        public void Rotate90Degrees(IntVector3 vecTurns) => API.Call(() => Flat.DensityField_Rotate90Degrees(pHandle, vecTurns));
        public void SetVoxelSize(VoxelSize oVoxelSize) =>
            API.Call(() => Flat.DensityField_SetVoxelSize(pHandle, oVoxelSize?.pHandle ?? IntPtr.Zero));
        public void FixGradients() => API.Call(() => Flat.DensityField_FixGradients(pHandle));
        // The unit cell tiled over this field's solid with one radius, voxelized; the cell's
        // nodes are scaled in place first (for every handle sharing the lattice).
        public DensityField LatticeFillAdaptive(Lattice oUnitCell, float fRadius, float fScale, float fFraction) =>
            oNew(() => Flat.DensityField_LatticeFillAdaptive(pHandle, oUnitCell?.pHandle ?? IntPtr.Zero, fRadius, fScale, fFraction));
        public void SetSlice(uint z, DensitySlice oSlice) =>
            API.Call(() => Flat.DensityField_SetSlice(pHandle, z, oSlice?.pHandle ?? IntPtr.Zero));

        // Single voxels.
        public void SetRawValue(IntVector3 vecVoxel, ushort ushValue) =>
            API.Call(() => Flat.DensityField_SetRawValue(pHandle, vecVoxel, ushValue));
        public void SetValue(IntVector3 vecVoxel, float fValue) => API.Call(() => Flat.DensityField_SetValue(pHandle, vecVoxel, fValue));
        public void BooleanRawValue(IntVector3 vecVoxel, ushort ushValue, int iOp) =>
            API.Call(() => Flat.DensityField_BooleanRawValue(pHandle, vecVoxel, ushValue, iOp));
        public void BooleanValue(IntVector3 vecVoxel, float fValue, int iOp) =>
            API.Call(() => Flat.DensityField_BooleanValue(pHandle, vecVoxel, fValue, iOp));
        public ushort ushGetRawValue(IntVector3 vecVoxel) => API.Call(() => Flat.DensityField_ushGetRawValue(pHandle, vecVoxel));
        public float fGetValue(IntVector3 vecVoxel) => API.Call(() => Flat.DensityField_fGetValue(pHandle, vecVoxel));
        public float fGetValue(Vector3 vecPosition) => API.Call(() => Flat.DensityField_fGetValue2(pHandle, vecPosition));

        // Queries.
        public bool bIsEmpty() => API.Call(() => Flat.DensityField_bIsEmpty(pHandle));
        public bool bGradientsValid() => API.Call(() => Flat.DensityField_bGradientsValid(pHandle));
        public long lnAboveHalfDensityVoxels() => API.Call(() => Flat.DensityField_lnAboveHalfDensityVoxels(pHandle));
        public long lnNumberOfSolids(float fThreshold) => API.Call(() => Flat.DensityField_lnNumberOfSolids(pHandle, fThreshold));
        public IntegerBox oDataWindow() => API.Call(() => Flat.DensityField_oDataWindow(pHandle));
        public IntegerBox oBoundingBox() => API.Call(() => Flat.DensityField_oBoundingBox(pHandle));
        public IntegerBox oIsoBoundingBox() => API.Call(() => Flat.DensityField_oIsoBoundingBox(pHandle));
        public BoundingBox oUnitBoundingBox() => API.Call(() => Flat.DensityField_oUnitBoundingBox(pHandle));
        public VoxelSize oVoxelSize() => new VoxelSize(API.CallHandle(() => Flat.DensityField_oVoxelSize(pHandle)));
        public DensityProperties oCalculateProperties() =>
            new DensityProperties(API.CallHandle(() => Flat.DensityField_oCalculateProperties(pHandle)));
        public DensitySlice oGetSlice(uint z) => new DensitySlice(API.CallHandle(() => Flat.DensityField_oGetSlice(pHandle, z)));
        public DensitySlice oGetSlice(float fHeight) =>
            new DensitySlice(API.CallHandle(() => Flat.DensityField_oGetSlice2(pHandle, fHeight)));
        public DensitySlice oCreateSilhouette(int iAxis) =>
            new DensitySlice(API.CallHandle(() => Flat.DensityField_oCreateSilhouette(pHandle, iAxis)));
        public DensitySlice oCreateSilhouette(Vector3 vecOrigin, Vector3 vecDirection, Vector3 vecUp, IntegerRect rcPixels) =>
            new DensitySlice(API.CallHandle(() => Flat.DensityField_oCreateSilhouette2(pHandle, vecOrigin, vecDirection, vecUp, rcPixels)));

        // Surface searches.
        public SurfacePoint oNearestPointOnSurface(Vector3 vecPosition) =>
            new SurfacePoint(API.CallHandle(() => Flat.DensityField_oNearestPointOnSurface(pHandle, vecPosition)));
        public SurfacePoint oNearestPointOnSurface(IntVector3 vecVoxel) =>
            new SurfacePoint(API.CallHandle(() => Flat.DensityField_oNearestPointOnSurface2(pHandle, vecVoxel)));
        public SurfacePoint oLineSegmentSurfaceIntersection(Vector3 vecStart, Vector3 vecEnd) =>
            new SurfacePoint(API.CallHandle(() => Flat.DensityField_oLineSegmentSurfaceIntersection(pHandle, vecStart, vecEnd)));
        public SurfacePoint oRaySurfaceIntersection(Vector3 vecOrigin, Vector3 vecDirection) =>
            new SurfacePoint(API.CallHandle(() => Flat.DensityField_oRaySurfaceIntersection(pHandle, vecOrigin, vecDirection)));

        // Brings the field's boxes up to date after voxel writes and trims the data window;
        // every instance sharing the field sees the trimmed window.
        public void Simplify() => API.Call(() => Flat.DensityField_Simplify(pHandle));

        private static DensityField oNew(Func<IntPtr> fn) => new DensityField(API.CallHandle(fn));

        // Hides the placement exports' declarations of Geometry.
        internal new static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_DensityField(IntegerBox oDataWindow, IntPtr pVoxelSize);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_DensityField2(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oTransformedCopy(IntPtr pField, Vector3 vecX, Vector3 vecY, Vector3 vecZ, Vector3 vecOrigin);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oFromSlice(IntPtr pField, IntPtr pSlice, uint nVoxels, IntPtr pVoxelSize);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oFromSlice2(IntPtr pField, IntPtr pSlice, float fHeight, IntPtr pVoxelSize,
                                                                   Vector3 vecOrigin, Vector3 vecDirection, Vector3 vecUp);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_AxisAlignedBox(IntPtr pField, IntegerBox oBox, int iOp, [MarshalAs(UnmanagedType.U1)] bool bExpand);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensityField_TrimToSize(IntPtr pField, IntegerBox oBox);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_Sphere(IntPtr pField, Vector3 vecCentre, float fRadius,
                                                            [MarshalAs(UnmanagedType.U1)] bool bAdd, [MarshalAs(UnmanagedType.U1)] bool bExpand);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_ConeSegment(IntPtr pField, Vector3 vecStart, float fStartRadius,
                                                                 [MarshalAs(UnmanagedType.U1)] bool bStart, Vector3 vecEnd, float fEndRadius,
                                                                 [MarshalAs(UnmanagedType.U1)] bool bEnd, int iOp,
                                                                 [MarshalAs(UnmanagedType.U1)] bool bExpand);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_BooleanOperation(IntPtr pField, IntPtr pOperand, int iOp);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_BooleanOperation2(IntPtr pField, IntPtr pOperand, IntVector3 vecOffset, int nQuarterTurns, int iOp);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_Clear(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_SetBorderValue(IntPtr pField, ushort ushValue);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_EnsureGutter(IntPtr pField, IntVector3 vecMargin);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_ExpandToContain(IntPtr pField, IntegerBox oBox);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_Mirror(IntPtr pField, [MarshalAs(UnmanagedType.U1)] bool bX,
                                                            [MarshalAs(UnmanagedType.U1)] bool bY, [MarshalAs(UnmanagedType.U1)] bool bZ);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_Rotate90Degrees(IntPtr pField, IntVector3 vecTurns);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_SetVoxelSize(IntPtr pField, IntPtr pVoxelSize);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_FixGradients(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_LatticeFillAdaptive(IntPtr pField, IntPtr pLattice, float fRadius, float fScale,
                                                                           float fFraction);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_SetSlice(IntPtr pField, uint z, IntPtr pSlice);

            [DllImport("PlexaEngine")]
            internal static extern void DensityField_SetRawValue(IntPtr pField, IntVector3 vecVoxel, ushort ushValue);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_SetValue(IntPtr pField, IntVector3 vecVoxel, float fValue);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_BooleanRawValue(IntPtr pField, IntVector3 vecVoxel, ushort ushValue, int iOp);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_BooleanValue(IntPtr pField, IntVector3 vecVoxel, float fValue, int iOp);
            [DllImport("PlexaEngine")]
            internal static extern ushort DensityField_ushGetRawValue(IntPtr pField, IntVector3 vecVoxel);
            [DllImport("PlexaEngine")]
            internal static extern float DensityField_fGetValue(IntPtr pField, IntVector3 vecVoxel);
            [DllImport("PlexaEngine")]
            internal static extern float DensityField_fGetValue2(IntPtr pField, Vector3 vecPosition);

            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensityField_bIsEmpty(IntPtr pField);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensityField_bGradientsValid(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern long DensityField_lnAboveHalfDensityVoxels(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern long DensityField_lnNumberOfSolids(IntPtr pField, float fThreshold);
            [DllImport("PlexaEngine")]
            internal static extern IntegerBox DensityField_oDataWindow(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern IntegerBox DensityField_oBoundingBox(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern IntegerBox DensityField_oIsoBoundingBox(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern BoundingBox DensityField_oUnitBoundingBox(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oVoxelSize(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oCalculateProperties(IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oGetSlice(IntPtr pField, uint z);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oGetSlice2(IntPtr pField, float fHeight);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oCreateSilhouette(IntPtr pField, int iAxis);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oCreateSilhouette2(IntPtr pField, Vector3 vecOrigin, Vector3 vecDirection,
                                                                          Vector3 vecUp, IntegerRect rcPixels);

            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oNearestPointOnSurface(IntPtr pField, Vector3 vecPosition);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oNearestPointOnSurface2(IntPtr pField, IntVector3 vecVoxel);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oLineSegmentSurfaceIntersection(IntPtr pField, Vector3 vecStart, Vector3 vecEnd);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityField_oRaySurfaceIntersection(IntPtr pField, Vector3 vecOrigin, Vector3 vecDirection);
            [DllImport("PlexaEngine")]
            internal static extern void DensityField_Simplify(IntPtr pField);
        }
    }

    // The ready-made solids, drawn at the voxel size of the project's recipe; sizes in units.
    public static class CreateCube
    {
        public static DensityField Run(Vector3 vecSize) => new DensityField(API.CallHandle(() => Flat.CreateCube_Run(vecSize)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr CreateCube_Run(Vector3 vecSize);
        }
    }

    public static class CreateCylinder
    {
        public static DensityField Run(float fRadius, float fHeight) =>
            new DensityField(API.CallHandle(() => Flat.CreateCylinder_Run(fRadius, fHeight)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr CreateCylinder_Run(float fRadius, float fHeight);
        }
    }

    public static class CreateDrillHole
    {
        public static DensityField Run(float fTipAngle, float fRadius, float fDepth) =>
            new DensityField(API.CallHandle(() => Flat.CreateDrillHole_Run(fTipAngle, fRadius, fDepth)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr CreateDrillHole_Run(float fTipAngle, float fRadius, float fDepth);
        }
    }

    public static class CreateTorus
    {
        public static DensityField Run(float fRingRadius, float fTubeRadius) =>
            new DensityField(API.CallHandle(() => Flat.CreateTorus_Run(fRingRadius, fTubeRadius)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr CreateTorus_Run(float fRingRadius, float fTubeRadius);
        }
    }
}
