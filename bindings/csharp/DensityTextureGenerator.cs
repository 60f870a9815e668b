// The zipped volume texture of a density field: the largest 3D texture edge, the bits per
// density voxel (4, 5 or 8) and the halvings of the field pass to the engine unchanged.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public static class DensityTextureGenerator
    {
        // With the colour field the instance carries, if any.
        public static bool bGenerate(DensityField oField, uint nMaxTextureSize, uint nPrecision, uint nLevel, string strPath) =>
            API.Call(() => Flat.DensityTextureGenerator_Generate(oField?.pHandle ?? IntPtr.Zero, nMaxTextureSize, nPrecision, nLevel, strPath));

        // The solid voxels coloured at random, the same colours on every run.
        public static bool bGenerateWithRandomColor(DensityField oField, uint nMaxTextureSize, uint nPrecision, uint nLevel, string strPath) =>
            API.Call(() => Flat.DensityTextureGenerator_GenerateWithRandomColor(oField?.pHandle ?? IntPtr.Zero, nMaxTextureSize, nPrecision,
                                                                                nLevel, strPath));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensityTextureGenerator_Generate(IntPtr pField, uint nMaxTextureSize, uint nPrecision, uint nLevel,
                                                                         [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool DensityTextureGenerator_GenerateWithRandomColor(IntPtr pField, uint nMaxTextureSize, uint nPrecision,
                                                                                        uint nLevel,
                                                                                        [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
        }
    }
}
