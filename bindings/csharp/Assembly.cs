// Meshes: an assembly of triangle-mesh solids loaded from a file or built from mesh data,
// its solids (read and written; writes give this assembly its own copy first) and snapshots
// of one triangle's normal and area. Index errors are reported (an APIException while
// exceptions are enabled) and answer (0,0,0), 0, -1 for colours or no object.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class Assembly : Geometry
    {
        public const int nOpenMeshStrict = 0, nOpenMeshReject = 1, nOpenMeshClose = 2, nOpenMeshCloseFuzzy = 3,
                         nOpenMeshFuzzy = 4, nOpenMeshKeep = 5;
        public const int nNonManifoldReject = 0, nNonManifoldFuzzy = 1, nNonManifoldKeep = 2;
        public const int nCavityFill = 0, nCavityNormals = 1, nCavityHeuristic = 2;

        // Takes over a handle the engine gave.
        public Assembly(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed partial class Solid : Handle
    {
        public Solid(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed partial class TriangleInfo : Handle
    {
        public TriangleInfo(IntPtr pHandle) : base(pHandle) { }
    }

    // Raw mesh data: either triangles over a shared vertex list (nAddVertex, nAddTriangle) or
    // separate triangles (nAddTriangle2); an add of the other kind answers nRefused.
    public sealed partial class MeshData : Handle
    {
        public const uint nRefused = 0xFFFFFFFF;

        public MeshData(uint nVertexCapacity = 0, uint nTriangleCapacity = 0)
            : base(API.CallHandle(() => Flat.MeshData_MeshData(nVertexCapacity, nTriangleCapacity))) { }
    }
}
