// A density slice: 16-bit densities over a half-open rectangle of voxels (one layer of a
// field, a silhouette, or an image turned into densities). Points outside the rectangle read
// as the outside value. Pixel formats are the engine's codes (nFormat8Bit: 8-bit grey).

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class DensitySlice : Handle
    {
        public const int nFormat1Bit = 0;
        public const int nFormat8Bit = 448;
        public const int nFormat8BitInverted = 449;
        public const int nFormat32BitRGBA = 2032;

        // Takes over a handle the engine gave.
        public DensitySlice(IntPtr pHandle) : base(pHandle) { }

        // Every value 0.
        public DensitySlice(IntegerRect rc, VoxelSize oVoxelSize)
            : base(API.CallHandle(() => Flat.DensitySlice_DensitySlice(rc, oVoxelSize?.pHandle ?? IntPtr.Zero))) { }

        // The image's channel ("red", "green", "blue", "alpha", "luma", "auto") from the origin
        // (null: centred), grown to whole bricks and filled around with the background (0..1).
        public DensitySlice(Image oImage, VoxelSize oVoxelSize, string strChannel, bool bInvert, IntVector2? vecOrigin,
                            float fBackground)
            : base(API.CallHandle(() => pFromImage(oImage, oVoxelSize, strChannel, bInvert, vecOrigin, fBackground))) { }

        private static IntPtr pFromImage(Image oImage, VoxelSize oVoxelSize, string strChannel, bool bInvert,
                                         IntVector2? vecOrigin, float fBackground)
        {
            IntPtr pImage = oImage?.pHandle ?? IntPtr.Zero, pSize = oVoxelSize?.pHandle ?? IntPtr.Zero;
            if (vecOrigin is IntVector2 vec)
                return Flat.DensitySlice_DensitySlice2(pImage, pSize, strChannel, bInvert, ref vec, fBackground);
            return Flat.DensitySlice_DensitySlice2(pImage, pSize, strChannel, bInvert, IntPtr.Zero, fBackground);
        }

        public void Fill(ushort ushValue) => API.Call(() => Flat.DensitySlice_Fill(pHandle, ushValue));
        public void SetValue(IntVector2 vecPosition, ushort ushValue) => API.Call(() => Flat.DensitySlice_SetValue(pHandle, ref vecPosition, ushValue));
        public ushort usGetValue(IntVector2 vecPosition) => API.Call(() => Flat.DensitySlice_usGetValue(pHandle, ref vecPosition));
        public ushort usGetValue(Vector2 vecPosition) => API.Call(() => Flat.DensitySlice_usGetValue2(pHandle, ref vecPosition));
        public void GaussianBlur(int iRadius) => API.Call(() => Flat.DensitySlice_GaussianBlur(pHandle, iRadius));
        public void NormalizeLevels() => API.Call(() => Flat.DensitySlice_NormalizeLevels(pHandle));
        public bool bIsEmpty() => API.Call(() => Flat.DensitySlice_bIsEmpty(pHandle));
        public uint nAboveHalfDensityVoxels() => API.Call(() => Flat.DensitySlice_nAboveHalfDensityVoxels(pHandle));
        public uint nLargestIslandAreaVoxels() => API.Call(() => Flat.DensitySlice_nLargestIslandAreaVoxels(pHandle));
        public uint nSmallestIslandAreaVoxels() => API.Call(() => Flat.DensitySlice_nSmallestIslandAreaVoxels(pHandle));
        public int iWidthVoxels() => API.Call(() => Flat.DensitySlice_iWidthVoxels(pHandle));
        public float fHeightVoxels() => API.Call(() => Flat.DensitySlice_fHeightVoxels(pHandle));
        public float fWidthUnits() => API.Call(() => Flat.DensitySlice_fWidthUnits(pHandle));
        public float fHeightUnits() => API.Call(() => Flat.DensitySlice_fHeightUnits(pHandle));
        public Vector2 vecMinDistancesToCenter() => API.Call(() => Flat.DensitySlice_vecMinDistancesToCenter(pHandle));
        public long liMaxSqrDistanceToCenter() => API.Call(() => Flat.DensitySlice_liMaxSqrDistanceToCenter(pHandle));
        public IntegerRect oDataWindow() => API.Call(() => Flat.DensitySlice_oDataWindow(pHandle));
        public VoxelSize oVoxelSize() => new VoxelSize(API.CallHandle(() => Flat.DensitySlice_oVoxelSize(pHandle)));
        public Image oAsImage(int iPixelFormat) => new Image(API.CallHandle(() => Flat.DensitySlice_oAsImage(pHandle, iPixelFormat)));
        public Image oAsImage(IntVector2 vecMin, IntVector2 vecMax, int iPixelFormat) =>
            new Image(API.CallHandle(() => Flat.DensitySlice_oAsImage2(pHandle, vecMin, vecMax, iPixelFormat)));
        public bool bWriteToImageFile(string strPath) => API.Call(() => Flat.DensitySlice_bWriteToImageFile(pHandle, strPath));
        public bool bWriteToImageFile(string strPath, IntVector2 vecMin, IntVector2 vecMax) =>
            API.Call(() => Flat.DensitySlice_bWriteToImageFile2(pHandle, strPath, ref vecMin, ref vecMax));
        // In the named format ("PNG", "BMP"), centred on a canvas of (width, height) pixels and
        // scaled to the target's size, each when given.
        public bool bWriteToImageFile(string strPath, string strFormat, int[] aiCanvas, IntegerRect? rcTarget, int iPixelFormat)
        {
            IntPtr prc = IntPtr.Zero;
            try
            {
                if (rcTarget is IntegerRect rc)
                {
                    prc = Marshal.AllocHGlobal(Marshal.SizeOf<IntegerRect>());
                    Marshal.StructureToPtr(rc, prc, false);
                }
                return API.Call(() => Flat.DensitySlice_bWriteToImageFile3(pHandle, strPath, strFormat, aiCanvas, prc, iPixelFormat));
            }
            finally
            {
                if (prc != IntPtr.Zero)
                    Marshal.FreeHGlobal(prc);
            }
        }
        public DensitySlice poExpandedCopy(IntVector2 vecMin, IntVector2 vecMax, bool bExtend) =>
            new DensitySlice(API.CallHandle(() => Flat.DensitySlice_poExpandedCopy(pHandle, vecMin, vecMax, bExtend)));
        public DensitySlice poResampledCopy(IntVector2 vecSize) =>
            new DensitySlice(API.CallHandle(() => Flat.DensitySlice_poResampledCopy(pHandle, vecSize)));
        public DensitySlice poResampledCopy(IntVector2 vecSize, IntVector2 vecOrigin) =>
            new DensitySlice(API.CallHandle(() => Flat.DensitySlice_poResampledCopy2(pHandle, vecSize, vecOrigin)));
        public DensitySlice poRotatedCopy(float fAngle) => new DensitySlice(API.CallHandle(() => Flat.DensitySlice_poRotatedCopy(pHandle, fAngle)));
        public DensitySlice poRotatedCopy(float fAngle, Vector2 vecCentre) =>
            new DensitySlice(API.CallHandle(() => Flat.DensitySlice_poRotatedCopy2(pHandle, fAngle, vecCentre)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySlice_DensitySlice(IntegerRect rc, IntPtr pVoxelSize);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensitySlice_DensitySlice2(IntPtr pImage, IntPtr pVoxelSize, [MarshalAs(UnmanagedType.LPUTF8Str)] string strChannel,
                                                                     [MarshalAs(UnmanagedType.U1)] bool bInvert, ref IntVector2 vecOrigin, float fBackground);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensitySlice_DensitySlice2(IntPtr pImage, IntPtr pVoxelSize, [MarshalAs(UnmanagedType.LPUTF8Str)] string strChannel,
                                                                     [MarshalAs(UnmanagedType.U1)] bool bInvert, IntPtr pvecOrigin, float fBackground);
            [DllImport("PlexaEngine")] internal static extern void DensitySlice_Fill(IntPtr p, ushort ushValue);
            [DllImport("PlexaEngine")] internal static extern void DensitySlice_SetValue(IntPtr p, ref IntVector2 vecPosition, ushort ushValue);
            [DllImport("PlexaEngine")] internal static extern void DensitySlice_SetValue(IntPtr p, IntPtr pvecPosition, ushort ushValue);
            [DllImport("PlexaEngine")] internal static extern ushort DensitySlice_usGetValue(IntPtr p, ref IntVector2 vecPosition);
            [DllImport("PlexaEngine")] internal static extern ushort DensitySlice_usGetValue(IntPtr p, IntPtr pvecPosition);
            [DllImport("PlexaEngine")] internal static extern ushort DensitySlice_usGetValue2(IntPtr p, ref Vector2 vecPosition);
            [DllImport("PlexaEngine")] internal static extern ushort DensitySlice_usGetValue2(IntPtr p, IntPtr pvecPosition);
            [DllImport("PlexaEngine")] internal static extern void DensitySlice_GaussianBlur(IntPtr p, int iRadius);
            [DllImport("PlexaEngine")] internal static extern void DensitySlice_NormalizeLevels(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensitySlice_bIsEmpty(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern uint DensitySlice_nAboveHalfDensityVoxels(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern uint DensitySlice_nLargestIslandAreaVoxels(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern uint DensitySlice_nSmallestIslandAreaVoxels(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern int DensitySlice_iWidthVoxels(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float DensitySlice_fHeightVoxels(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float DensitySlice_fWidthUnits(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float DensitySlice_fHeightUnits(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector2 DensitySlice_vecMinDistancesToCenter(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern long DensitySlice_liMaxSqrDistanceToCenter(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntegerRect DensitySlice_oDataWindow(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySlice_oVoxelSize(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySlice_oAsImage(IntPtr p, int iPixelFormat);
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySlice_oAsImage2(IntPtr p, IntVector2 vecMin, IntVector2 vecMax, int iPixelFormat);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensitySlice_bWriteToImageFile(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensitySlice_bWriteToImageFile2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath,
                                                                        ref IntVector2 vecMin, ref IntVector2 vecMax);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensitySlice_bWriteToImageFile2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath,
                                                                        IntPtr pvecMin, IntPtr pvecMax);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensitySlice_bWriteToImageFile3(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath,
                                                                        [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormat,
                                                                        int[] aiCanvas, IntPtr prcTarget, int iPixelFormat);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensitySlice_poExpandedCopy(IntPtr p, IntVector2 vecMin, IntVector2 vecMax, [MarshalAs(UnmanagedType.U1)] bool bExtend);
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySlice_poResampledCopy(IntPtr p, IntVector2 vecSize);
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySlice_poResampledCopy2(IntPtr p, IntVector2 vecSize, IntVector2 vecOrigin);
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySlice_poRotatedCopy(IntPtr p, float fAngle);
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySlice_poRotatedCopy2(IntPtr p, float fAngle, Vector2 vecCentre);
        }
    }
}
