// NIfTI label volumes: the voxels whose label is one of the chosen values become a density
// field.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class NiftiFile : Handle
    {
        // Takes over a handle the engine gave.
        public NiftiFile(IntPtr pHandle) : base(pHandle) { }

        // strLabels: label values separated by ","; empty items are dropped. A file that
        // cannot be read still gives an object, whose fields are then empty.
        public NiftiFile(string strPath, string strLabels)
            : base(API.CallHandle(() => Flat.NiftiFile_NiftiFile(strPath, strLabels))) { }

        public void LogNiftiProperties() => API.Call(() => Flat.NiftiFile_LogNiftiProperties(pHandle));
        // As stored in the file, before its voxels were made cubic.
        public Vector3 vecGetOriginalOrigin() => API.Call(() => Flat.NiftiFile_vecGetOriginalOrigin(pHandle));
        public Vector3 vecGetOriginalVoxelSize() => API.Call(() => Flat.NiftiFile_vecGetOriginalVoxelSize(pHandle));
        // A new field on every call.
        public DensityField oLoadIntoDensityField() =>
            new DensityField(API.CallHandle(() => Flat.NiftiFile_oLoadIntoDensityField(pHandle)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr NiftiFile_NiftiFile([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath,
                                                              [MarshalAs(UnmanagedType.LPUTF8Str)] string strLabels);
            [DllImport("PlexaEngine")] internal static extern void NiftiFile_LogNiftiProperties(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 NiftiFile_vecGetOriginalOrigin(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 NiftiFile_vecGetOriginalVoxelSize(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr NiftiFile_oLoadIntoDensityField(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool NiftiFile__bIsObject(IntPtr p);
        }
    }
}
