// Oriented point clouds (points with a normal and a surface ID) and the parametric sampler
// that samples an app's surfaces into one.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class OrientedPointCloud : Geometry
    {
        public const uint nNone = 0xFFFFFFFF;

        // Takes over a handle the engine gave.
        public OrientedPointCloud(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed partial class ParametricSampler : Handle
    {
        // The surface at (u, v) in the unit square; false where the surface does not exist.
        // Called on the caller's thread while AddSurface runs.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public delegate bool FSurface(Vector2 vecUV, out Vector3 vecPoint);

        public void AddSurface(FSurface fnSurface, int nU, int nV, int iDepth)
        {
            // The engine calls the surface only during this call: keeping the delegate alive
            // until it returns is enough.
            API.Call(() => Flat.ParametricSampler_AddSurface(pHandle, fnSurface, nU, nV, iDepth));
            GC.KeepAlive(fnSurface);
        }
    }
}
