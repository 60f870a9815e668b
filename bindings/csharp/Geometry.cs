// The geometry and operand handles: densities, assemblies, lattices, point clouds, geometry
// of any placed kind, UV maps and operands are one kind of handle in the engine, so any of
// them goes where another is taken (the engine checks the object's class). A Geometry reads
// the placement of whatever placed geometry it holds; the kinds have their own files.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public class Operand : Handle
    {
        public Operand(IntPtr pHandle) : base(pHandle) { }
    }

    public class Geometry : Operand
    {
        public Geometry(IntPtr pHandle) : base(pHandle) { }

        public Vector3 vecPosition() => API.Call(() => Flat.Geometry_vecPosition(pHandle));
        // Degrees about x, y and z.
        public Vector3 vecRotation() => API.Call(() => Flat.Geometry_vecRotation(pHandle));
        public Vector3 vecScale() => API.Call(() => Flat.Geometry_vecScale(pHandle));
        public Vector3 vecShrinkageComp() => API.Call(() => Flat.Geometry_vecShrinkageComp(pHandle));
        public Matrix44 matCustomMatrix() => API.Call(() => Flat.Geometry_matCustomMatrix(pHandle));
        public Matrix44 matObjectToWorld() => API.Call(() => Flat.Geometry_matObjectToWorld(pHandle));
        public Matrix44 matWorldToObject() => API.Call(() => Flat.Geometry_matWorldToObject(pHandle));
        public BoundingBox oUnbiasedBBox() => API.Call(() => Flat.Geometry_oUnbiasedBBox(pHandle));
        public BoundingBox oBiasedBBox() => API.Call(() => Flat.Geometry_oBiasedBBox(pHandle));
        public BoundingBox oFinalBBox() => API.Call(() => Flat.Geometry_oFinalBBox(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern Vector3 Geometry_vecPosition(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 Geometry_vecRotation(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 Geometry_vecScale(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 Geometry_vecShrinkageComp(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Matrix44 Geometry_matCustomMatrix(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Matrix44 Geometry_matObjectToWorld(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Matrix44 Geometry_matWorldToObject(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern BoundingBox Geometry_oUnbiasedBBox(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern BoundingBox Geometry_oBiasedBBox(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern BoundingBox Geometry_oFinalBBox(IntPtr p);
        }
    }
}
