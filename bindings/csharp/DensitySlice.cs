// A density slice: 16-bit densities over a half-open rectangle of voxels (one layer of a
// field, a silhouette, or an image turned into densities). Points outside the rectangle read
// as the outside value. Pixel formats are the engine's codes (nFormat8Bit: 8-bit grey).

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class DensitySlice : Handle
    {
        public const int nFormat1Bit = 0;
        public const int nFormat8Bit = 448;
        public const int nFormat8BitInverted = 449;
        public const int nFormat32BitRGBA = 2032;

        // Takes over a handle the engine gave.
        public DensitySlice(IntPtr pHandle) : base(pHandle) { }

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

        public void SetValue(IntVector2 vecPosition, ushort ushValue) => API.Call(() => Flat.DensitySlice_SetValue(pHandle, ref vecPosition, ushValue));
        public ushort usGetValue(IntVector2 vecPosition) => API.Call(() => Flat.DensitySlice_usGetValue(pHandle, ref vecPosition));
        public ushort usGetValue(Vector2 vecPosition) => API.Call(() => Flat.DensitySlice_usGetValue2(pHandle, ref vecPosition));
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

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensitySlice_DensitySlice2(IntPtr pImage, IntPtr pVoxelSize, [MarshalAs(UnmanagedType.LPUTF8Str)] string strChannel,
                                                                     [MarshalAs(UnmanagedType.U1)] bool bInvert, ref IntVector2 vecOrigin, float fBackground);
            [DllImport("PlexaEngine")] internal static extern void DensitySlice_SetValue(IntPtr p, ref IntVector2 vecPosition, ushort ushValue);
            [DllImport("PlexaEngine")] internal static extern ushort DensitySlice_usGetValue(IntPtr p, ref IntVector2 vecPosition);
            [DllImport("PlexaEngine")] internal static extern ushort DensitySlice_usGetValue2(IntPtr p, ref Vector2 vecPosition);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensitySlice_bWriteToImageFile2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath,
                                                                        ref IntVector2 vecMin, ref IntVector2 vecMax);
        }
    }
}
