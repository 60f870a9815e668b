// Oriented point clouds (points with a normal and a surface ID) and the parametric sampler
// that samples an app's surfaces into one.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class OrientedPointCloud : Geometry
    {
        public const uint nNone = 0xFFFFFFFF;

        // Takes over a handle the engine gave.
        public OrientedPointCloud(IntPtr pHandle) : base(pHandle) { }
        public OrientedPointCloud() : base(API.CallHandle(() => Flat.OrientedPointCloud_OrientedPointCloud())) { }
        // Read from a text file of points with normals (and surface IDs); an empty cloud, with
        // the reader's error, when the file cannot be read.
        public OrientedPointCloud(string strPath)
            : base(API.CallHandle(() => Flat.OrientedPointCloud_OrientedPointCloud2(strPath))) { }
        // A deep copy without the placement.
        public OrientedPointCloud(OrientedPointCloud oSource)
            : base(API.CallHandle(() => Flat.OrientedPointCloud_OrientedPointCloud3(oSource?.pHandle ?? IntPtr.Zero))) { }

        public Geometry oAsGeometry() => new Geometry(API.CallHandle(() => Flat.OrientedPointCloud_oAsGeometry(pHandle)));
        public void Reserve(uint nCount) => API.Call(() => Flat.OrientedPointCloud_Reserve(pHandle, nCount));
        public void AddPoint(Vector3 vecPosition, Vector3 vecNormal, uint nSurfaceID) =>
            API.Call(() => Flat.OrientedPointCloud_AddPoint(pHandle, vecPosition, vecNormal, nSurfaceID));
        public uint nPoints() => API.Call(() => Flat.OrientedPointCloud_nPoints(pHandle));
        public Vector3 vecPointPosition(uint n) => API.Call(() => Flat.OrientedPointCloud_vecPointPosition(pHandle, n));
        public Vector3 vecPointNormal(uint n) => API.Call(() => Flat.OrientedPointCloud_vecPointNormal(pHandle, n));
        public uint nPointSurfaceID(uint n) => API.Call(() => Flat.OrientedPointCloud_nPointSurfaceID(pHandle, n));

        // Hides the placement exports' declarations of Geometry.
        internal new static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr OrientedPointCloud_OrientedPointCloud();
            [DllImport("PlexaEngine")]
            internal static extern IntPtr OrientedPointCloud_OrientedPointCloud2([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] internal static extern IntPtr OrientedPointCloud_OrientedPointCloud3(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr OrientedPointCloud_oAsGeometry(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void OrientedPointCloud_Reserve(IntPtr p, uint nCount);
            [DllImport("PlexaEngine")]
            internal static extern void OrientedPointCloud_AddPoint(IntPtr p, Vector3 vecPosition, Vector3 vecNormal, uint nSurfaceID);
            [DllImport("PlexaEngine")] internal static extern uint OrientedPointCloud_nPoints(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 OrientedPointCloud_vecPointPosition(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern Vector3 OrientedPointCloud_vecPointNormal(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern uint OrientedPointCloud_nPointSurfaceID(IntPtr p, uint n);
        }
    }

    public sealed class ParametricSampler : Handle
    {
        // The surface at (u, v) in the unit square; false where the surface does not exist.
        // Called on the caller's thread while AddSurface runs.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public delegate bool FSurface(Vector2 vecUV, out Vector3 vecPoint);

        public ParametricSampler(VoxelSize oVoxelSize)
            : base(API.CallHandle(() => Flat.ParametricSampler_ParametricSampler(oVoxelSize?.pHandle ?? IntPtr.Zero))) { }

        public void AddSurface(FSurface fnSurface, int nU, int nV, int iDepth)
        {
            // The engine calls the surface only during this call: keeping the delegate alive
            // until it returns is enough.
            API.Call(() => Flat.ParametricSampler_AddSurface(pHandle, fnSurface, nU, nV, iDepth));
            GC.KeepAlive(fnSurface);
        }

        // The points of all surfaces added, their normals made to agree across the seams; an
        // empty cloud without surfaces. The sampler then starts a new cloud.
        public OrientedPointCloud oProduceResult() =>
            new OrientedPointCloud(API.CallHandle(() => Flat.ParametricSampler_oProduceResult(pHandle)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr ParametricSampler_ParametricSampler(IntPtr pVoxelSize);
            [DllImport("PlexaEngine")] internal static extern IntPtr ParametricSampler_oProduceResult(IntPtr p);
            [DllImport("PlexaEngine")]
            internal static extern void ParametricSampler_AddSurface(IntPtr p, FSurface fnSurface, int nU, int nV, int iDepth);
        }
    }
}
