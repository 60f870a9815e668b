// A region of a density field's surface, selected by boundaries (density fields, shared and
// cut to the base in place; geometry; UV maps), as a thin skin field or binary STL.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class DensitySurface : Handle
    {
        public DensitySurface(IntPtr pHandle) : base(pHandle) { }
        public DensitySurface(DensityField oBase)
            : base(API.CallHandle(() => Flat.DensitySurface_DensitySurface(oBase?.pHandle ?? IntPtr.Zero))) { }

        public void AddSurfaceBoundary(DensityField oField) =>
            API.Call(() => Flat.DensitySurface_AddSurfaceBoundaryFromDensity(pHandle, oField?.pHandle ?? IntPtr.Zero));
        public void AddSurfaceBoundary(Geometry oGeometry) =>
            API.Call(() => Flat.DensitySurface_AddSurfaceBoundaryFromGeometry(pHandle, oGeometry?.pHandle ?? IntPtr.Zero));
        public void AddSurfaceBoundary(UVMap oMap) =>
            API.Call(() => Flat.DensitySurface_AddSurfaceBoundaryFromUVMap(pHandle, oMap?.pHandle ?? IntPtr.Zero));
        // Written beside the file and renamed over it; a failure keeps the old file.
        public void ExportToSTL(string strPath) => API.Call(() => Flat.DensitySurface_ExportToSTL(pHandle, strPath));
        public DensityField oGenerateDensityField() =>
            new DensityField(API.CallHandle(() => Flat.DensitySurface_oGenerateDensityField(pHandle)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySurface_DensitySurface(IntPtr pField);
            [DllImport("PlexaEngine")] internal static extern void DensitySurface_AddSurfaceBoundaryFromDensity(IntPtr p, IntPtr pField);
            [DllImport("PlexaEngine")] internal static extern void DensitySurface_AddSurfaceBoundaryFromGeometry(IntPtr p, IntPtr pGeometry);
            [DllImport("PlexaEngine")] internal static extern void DensitySurface_AddSurfaceBoundaryFromUVMap(IntPtr p, IntPtr pMap);
            [DllImport("PlexaEngine")]
            internal static extern void DensitySurface_ExportToSTL(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] internal static extern IntPtr DensitySurface_oGenerateDensityField(IntPtr p);
        }
    }
}
