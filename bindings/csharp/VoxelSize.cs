// The voxel size of a field or slice: the edge of a voxel in units (millimetres) and the
// conversions between units and voxel coordinates (a voxel's centre at (index + 0.5) x size).

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class VoxelSize : Handle
    {
        // Takes over a handle the engine gave.
        public VoxelSize(IntPtr pHandle) : base(pHandle) { }

        public VoxelSize(float fVoxelsPerUnit) : base(API.CallHandle(() => Flat.VoxelSize_VoxelSize(fVoxelsPerUnit))) { }

        public float fVoxelsPerUnit() => API.Call(() => Flat.VoxelSize_fVoxelsPerUnit(pHandle));
        public float fSize() => API.Call(() => Flat.VoxelSize_fSize(pHandle));
        public float fDiagonal() => API.Call(() => Flat.VoxelSize_fDiagonal(pHandle));
        public float fSqrDiagonal() => API.Call(() => Flat.VoxelSize_fSqrDiagonal(pHandle));
        public float fInvDiagonal() => API.Call(() => Flat.VoxelSize_fInvDiagonal(pHandle));
        public float fVoxelVolume() => API.Call(() => Flat.VoxelSize_fVoxelVolume(pHandle));
        public float fVoxelsToMM3(long nVoxels) => API.Call(() => Flat.VoxelSize_fVoxelsToMM3(pHandle, nVoxels));
        public float fUnitsToVoxels(float fUnits) => API.Call(() => Flat.VoxelSize_fUnitsToVoxels(pHandle, fUnits));
        public int iUnitsToVoxels(float fUnits) => API.Call(() => Flat.VoxelSize_iUnitsToVoxels(pHandle, fUnits));
        public float fVoxelsToUnits(int iVoxel) => API.Call(() => Flat.VoxelSize_fVoxelsToUnits(pHandle, iVoxel));
        public float fVoxelsToUnits(float fVoxel) => API.Call(() => Flat.VoxelSize_fVoxelsToUnits2(pHandle, fVoxel));
        public Vector3 vecSize() => API.Call(() => Flat.VoxelSize_vecSize(pHandle));
        public Vector3 vecUnitsToVoxels(Vector3 vecPosition) => API.Call(() => Flat.VoxelSize_vecUnitsToVoxels(pHandle, vecPosition));
        public Vector3 vecUnitsToVoxelsRel(Vector3 vecVector) => API.Call(() => Flat.VoxelSize_vecUnitsToVoxelsRel(pHandle, vecVector));
        public Vector3 vecVoxelsToUnits(Vector3 vecPosition) => API.Call(() => Flat.VoxelSize_vecVoxelsToUnits(pHandle, vecPosition));
        public Vector3 vecVoxelsToUnitsRel(Vector3 vecVector) => API.Call(() => Flat.VoxelSize_vecVoxelsToUnitsRel(pHandle, vecVector));

        // Grown outward to whole bricks (256 voxels) or grains (16).
        public static IntegerBox oExpandToBricks(IntegerBox oBox) => API.Call(() => Flat.VoxelSize_oExpandToBricks(oBox));
        public static IntegerBox oExpandToGrains(IntegerBox oBox) => API.Call(() => Flat.VoxelSize_oExpandToGrains(oBox));
        public static IntegerRect rcExpandToBricks(IntegerRect rc) => API.Call(() => Flat.VoxelSize_rcExpandToBricks(rc));
        public static IntegerRect rcExpandToGrains(IntegerRect rc) => API.Call(() => Flat.VoxelSize_rcExpandToGrains(rc));
        // False, with the reason as the error, for a window no field may have.
        public static bool bIsSaneDataWindow(IntegerBox oBox) => Flat.VoxelSize_bIsSaneDataWindow(oBox);

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr VoxelSize_VoxelSize(float fVoxelsPerUnit);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fVoxelsPerUnit(IntPtr pSize);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fSize(IntPtr pSize);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fDiagonal(IntPtr pSize);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fSqrDiagonal(IntPtr pSize);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fInvDiagonal(IntPtr pSize);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fVoxelVolume(IntPtr pSize);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fVoxelsToMM3(IntPtr pSize, long nVoxels);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fUnitsToVoxels(IntPtr pSize, float fUnits);
            [DllImport("PlexaEngine")] internal static extern int VoxelSize_iUnitsToVoxels(IntPtr pSize, float fUnits);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fVoxelsToUnits(IntPtr pSize, int iVoxel);
            [DllImport("PlexaEngine")] internal static extern float VoxelSize_fVoxelsToUnits2(IntPtr pSize, float fVoxel);
            [DllImport("PlexaEngine")] internal static extern Vector3 VoxelSize_vecSize(IntPtr pSize);
            [DllImport("PlexaEngine")] internal static extern Vector3 VoxelSize_vecUnitsToVoxels(IntPtr pSize, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern Vector3 VoxelSize_vecUnitsToVoxelsRel(IntPtr pSize, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern Vector3 VoxelSize_vecVoxelsToUnits(IntPtr pSize, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern Vector3 VoxelSize_vecVoxelsToUnitsRel(IntPtr pSize, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern IntegerBox VoxelSize_oExpandToBricks(IntegerBox oBox);
            [DllImport("PlexaEngine")] internal static extern IntegerBox VoxelSize_oExpandToGrains(IntegerBox oBox);
            [DllImport("PlexaEngine")] internal static extern IntegerRect VoxelSize_rcExpandToBricks(IntegerRect rc);
            [DllImport("PlexaEngine")] internal static extern IntegerRect VoxelSize_rcExpandToGrains(IntegerRect rc);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool VoxelSize_bIsSaneDataWindow(IntegerBox oBox);
        }
    }

    // The measured figures of a field: with millimetres, cubic and square centimetres.
    public sealed class DensityProperties : Handle
    {
        public DensityProperties(IntPtr pHandle) : base(pHandle) { }

        public double dVolume() => API.Call(() => Flat.DensityProperties_dVolume(pHandle));
        public double dIsosurfaceArea() => API.Call(() => Flat.DensityProperties_dIsosurfaceArea(pHandle));
        public double dFootprintArea() => API.Call(() => Flat.DensityProperties_dFootprintArea(pHandle));
        public long lnUniformMeshTriangles() => API.Call(() => Flat.DensityProperties_lnUniformMeshTriangles(pHandle));
        public Vector3d vecCenterOfMass() => API.Call(() => Flat.DensityProperties_vecCenterOfMass(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern double DensityProperties_dVolume(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern double DensityProperties_dIsosurfaceArea(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern double DensityProperties_dFootprintArea(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern long DensityProperties_lnUniformMeshTriangles(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3d DensityProperties_vecCenterOfMass(IntPtr p);
        }
    }

    // The answer of a surface search; each part may be absent (the Has calls tell), and then
    // reads as zero. Keeps the searched field alive.
    public sealed class SurfacePoint : Handle
    {
        public SurfacePoint(IntPtr pHandle) : base(pHandle) { }

        public bool bHasApproximateLocation() => API.Call(() => Flat.SurfacePoint_bHasApproximateLocation(pHandle));
        public BoundingBox oApproximateLocation() => API.Call(() => Flat.SurfacePoint_oApproximateLocation(pHandle));
        public bool bHasPreciseLocation() => API.Call(() => Flat.SurfacePoint_bHasPreciseLocation(pHandle));
        public Vector3 vecPreciseLocation() => API.Call(() => Flat.SurfacePoint_vecPreciseLocation(pHandle));
        public Vector3 vecGradientNormal() => API.Call(() => Flat.SurfacePoint_vecGradientNormal(pHandle));
        public Vector3 vecLocalNormal() => API.Call(() => Flat.SurfacePoint_vecLocalNormal(pHandle));
        public Vector3 vecSmoothNormal() => API.Call(() => Flat.SurfacePoint_vecSmoothNormal(pHandle));
        public Vector3 vecSearchOrigin() => API.Call(() => Flat.SurfacePoint_vecSearchOrigin(pHandle));
        public Vector3 vecRayOrigin() => API.Call(() => Flat.SurfacePoint_vecRayOrigin(pHandle));
        public Vector3 vecRayDirection() => API.Call(() => Flat.SurfacePoint_vecRayDirection(pHandle));
        public bool bOnRay() => API.Call(() => Flat.SurfacePoint_bOnRay(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool SurfacePoint_bHasApproximateLocation(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern BoundingBox SurfacePoint_oApproximateLocation(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool SurfacePoint_bHasPreciseLocation(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 SurfacePoint_vecPreciseLocation(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 SurfacePoint_vecGradientNormal(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 SurfacePoint_vecLocalNormal(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 SurfacePoint_vecSmoothNormal(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 SurfacePoint_vecSearchOrigin(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 SurfacePoint_vecRayOrigin(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 SurfacePoint_vecRayDirection(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool SurfacePoint_bOnRay(IntPtr p);
        }
    }
}
