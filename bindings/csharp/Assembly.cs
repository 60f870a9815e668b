// Meshes: an assembly of triangle-mesh solids loaded from a file or built from mesh data,
// its solids (read and written; writes give this assembly its own copy first) and snapshots
// of one triangle's normal and area. Index errors are reported (an APIException while
// exceptions are enabled) and answer (0,0,0), 0, -1 for colours or no object.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class Assembly : Geometry
    {
        public const int nOpenMeshStrict = 0, nOpenMeshReject = 1, nOpenMeshClose = 2, nOpenMeshCloseFuzzy = 3,
                         nOpenMeshFuzzy = 4, nOpenMeshKeep = 5;
        public const int nNonManifoldReject = 0, nNonManifoldFuzzy = 1, nNonManifoldKeep = 2;
        public const int nCavityFill = 0, nCavityNormals = 1, nCavityHeuristic = 2;

        // Takes over a handle the engine gave.
        public Assembly(IntPtr pHandle) : base(pHandle) { }

        // An STL or OBJ file; no object when it does not load (the reason is reported).
        public static Assembly oLoad(string strPath, int iOpenMesh, int iNonManifold, int iCavity) =>
            new Assembly(API.CallHandle(() => Flat.Assembly_Assembly(strPath, iOpenMesh, iNonManifold, iCavity)));
        // A deep copy without the placement.
        public Assembly(Assembly oSource) : base(API.CallHandle(() => Flat.Assembly_Assembly2(oSource?.pHandle ?? IntPtr.Zero))) { }
        // From mesh data, which the assembly shares.
        public Assembly(MeshData oMesh, int iOpenMesh, int iNonManifold)
            : base(API.CallHandle(() => Flat.Assembly_Assembly3(oMesh?.pHandle ?? IntPtr.Zero, iOpenMesh, iNonManifold))) { }

        public uint nNumberOfSolids() => API.Call(() => Flat.Assembly_nNumberOfSolids(pHandle));
        public BoundingBox oBBox() => API.Call(() => Flat.Assembly_oBBox(pHandle));
        public Solid oGetSolid(uint nSolid) => new Solid(API.CallHandle(() => Flat.Assembly_oGetSolid(pHandle, nSolid)));
        public Geometry oAsGeometry() => new Geometry(API.CallHandle(() => Flat.Assembly_oAsGeometry(pHandle)));

        // Hides the placement exports' declarations of Geometry.
        internal new static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Assembly_Assembly([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath, int iOpenMesh,
                                                            int iNonManifold, int iCavity);
            [DllImport("PlexaEngine")] internal static extern IntPtr Assembly_Assembly2(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr Assembly_Assembly3(IntPtr pMesh, int iOpenMesh, int iNonManifold);
            [DllImport("PlexaEngine")] internal static extern uint Assembly_nNumberOfSolids(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern BoundingBox Assembly_oBBox(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr Assembly_oGetSolid(IntPtr p, uint nSolid);
            [DllImport("PlexaEngine")] internal static extern IntPtr Assembly_oAsGeometry(IntPtr p);
        }
    }

    public sealed class Solid : Handle
    {
        public Solid(IntPtr pHandle) : base(pHandle) { }

        public uint nNumberOfVertices() => API.Call(() => Flat.Solid_nNumberOfVertices(pHandle));
        public uint nNumberOfTriangles() => API.Call(() => Flat.Solid_nNumberOfTriangles(pHandle));
        public Vector3 vecGetVertex(uint n) => API.Call(() => Flat.Solid_vecGetVertex(pHandle, n));
        public IntVector3 vecGetTriangle(uint n) => API.Call(() => Flat.Solid_vecGetTriangle(pHandle, n));
        public TriangleInfo oGetTriangle(uint n) => new TriangleInfo(API.CallHandle(() => Flat.Solid_oGetTriangle(pHandle, n)));
        public Vector3 vecGetVertexNormal(uint n) => API.Call(() => Flat.Solid_vecGetVertexNormal(pHandle, n));
        public bool bHasVertexColors() => API.Call(() => Flat.Solid_bHasVertexColors(pHandle));
        public Vector3 vecGetVertexColor(uint n) => API.Call(() => Flat.Solid_vecGetVertexColor(pHandle, n));
        public float fGetVertexAlpha(uint n) => API.Call(() => Flat.Solid_fGetVertexAlpha(pHandle, n));
        public bool bHasTriangleColors() => API.Call(() => Flat.Solid_bHasTriangleColors(pHandle));
        public string strGetTriangleColor(uint n) => API.Call(() => Flat.Solid_strGetTriangleColor(pHandle, n));
        public string strGetUsedTriangleColors() => API.Call(() => Flat.Solid_strGetUsedTriangleColors(pHandle));
        public bool bGetVoxelizationError() => API.Call(() => Flat.Solid_bGetVoxelizationError(pHandle));
        public void SetVertex(uint n, Vector3 vecPosition) => API.Call(() => Flat.Solid_SetVertex(pHandle, n, vecPosition));
        public void SetVertexColor(uint n, Vector3 vecColor, float fAlpha) =>
            API.Call(() => Flat.Solid_SetVertexColor(pHandle, n, vecColor, fAlpha));
        public void CalculateNormals() => API.Call(() => Flat.Solid_CalculateNormals(pHandle));
        public void CalculateVertexNormals() => API.Call(() => Flat.Solid_CalculateVertexNormals(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern uint Solid_nNumberOfVertices(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern uint Solid_nNumberOfTriangles(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 Solid_vecGetVertex(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern IntVector3 Solid_vecGetTriangle(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern IntPtr Solid_oGetTriangle(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern Vector3 Solid_vecGetVertexNormal(IntPtr p, uint n);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Solid_bHasVertexColors(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 Solid_vecGetVertexColor(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern float Solid_fGetVertexAlpha(IntPtr p, uint n);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Solid_bHasTriangleColors(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string Solid_strGetTriangleColor(IntPtr p, uint n);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string Solid_strGetUsedTriangleColors(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Solid_bGetVoxelizationError(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void Solid_SetVertex(IntPtr p, uint n, Vector3 vecPosition);
            [DllImport("PlexaEngine")] internal static extern void Solid_SetVertexColor(IntPtr p, uint n, Vector3 vecColor, float fAlpha);
            [DllImport("PlexaEngine")] internal static extern void Solid_CalculateNormals(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void Solid_CalculateVertexNormals(IntPtr p);
        }
    }

    public sealed class TriangleInfo : Handle
    {
        public TriangleInfo(IntPtr pHandle) : base(pHandle) { }

        public Vector3 vecNormal() => API.Call(() => Flat.TriangleInfo_vecNormal(pHandle));
        public float fArea() => API.Call(() => Flat.TriangleInfo_fArea(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern Vector3 TriangleInfo_vecNormal(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float TriangleInfo_fArea(IntPtr p);
        }
    }

    // Raw mesh data: either triangles over a shared vertex list (nAddVertex, nAddTriangle) or
    // separate triangles (nAddTriangle2); an add of the other kind answers nRefused.
    public sealed class MeshData : Handle
    {
        public const uint nRefused = 0xFFFFFFFF;

        public MeshData(uint nVertexCapacity = 0, uint nTriangleCapacity = 0)
            : base(API.CallHandle(() => Flat.MeshData_MeshData(nVertexCapacity, nTriangleCapacity))) { }

        public uint nAddVertex(Vector3 vecPosition) => API.Call(() => Flat.MeshData_nAddVertex(pHandle, vecPosition));
        public uint nAddTriangle(int i0, int i1, int i2) => API.Call(() => Flat.MeshData_nAddTriangle(pHandle, i0, i1, i2));
        public uint nAddTriangle(Vector3 p0, Vector3 p1, Vector3 p2) => API.Call(() => Flat.MeshData_nAddTriangle2(pHandle, p0, p1, p2));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr MeshData_MeshData(uint nVertexCapacity, uint nTriangleCapacity);
            [DllImport("PlexaEngine")] internal static extern uint MeshData_nAddVertex(IntPtr p, Vector3 vecPosition);
            [DllImport("PlexaEngine")] internal static extern uint MeshData_nAddTriangle(IntPtr p, int i0, int i1, int i2);
            [DllImport("PlexaEngine")] internal static extern uint MeshData_nAddTriangle2(IntPtr p, Vector3 p0, Vector3 p1, Vector3 p2);
        }
    }
}
