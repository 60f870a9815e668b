// A beam lattice: nodes and beams, a drawing pen, single-node and single-beam access and
// queries. Edits go to this handle's instance only (copy-on-write). Index errors are
// reported and answer (0,0,0), 0, nNone for IDs and node indices, or true for the rounded
// flags.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class Lattice : Geometry
    {
        public const uint nNone = 0xFFFFFFFF;

        // Takes over a handle the engine gave.
        public Lattice(IntPtr pHandle) : base(pHandle) { }
        public Lattice() : base(API.CallHandle(() => Flat.Lattice_Lattice())) { }
        // A lattice or point file (by its suffix).
        public Lattice(string strPath) : base(API.CallHandle(() => Flat.Lattice_Lattice2(strPath))) { }
        // A deep copy without the placement.
        public Lattice(Lattice oSource) : base(API.CallHandle(() => Flat.Lattice_Lattice3(oSource?.pHandle ?? IntPtr.Zero))) { }

        public Geometry oAsGeometry() => new Geometry(API.CallHandle(() => Flat.Lattice_oAsGeometry(pHandle)));

        public void AddNode(Vector3 vecPosition, float fRadius) => API.Call(() => Flat.Lattice_AddNode(pHandle, vecPosition, fRadius));
        public void AddBeam(Vector3 vecStart, float fStartRadius, Vector3 vecEnd, float fEndRadius, bool bStartRounded = true,
                            bool bEndRounded = true) =>
            API.Call(() => Flat.Lattice_AddBeam(pHandle, vecStart, fStartRadius, vecEnd, fEndRadius, bStartRounded, bEndRounded));
        public void Reserve(uint nCount) => API.Call(() => Flat.Lattice_Reserve(pHandle, nCount));
        public void ReserveNodes(uint nCount) => API.Call(() => Flat.Lattice_ReserveNodes(pHandle, nCount));
        public void SetPenDirection(Vector3 vecDirection) => API.Call(() => Flat.Lattice_SetPenDirection(pHandle, vecDirection));
        public void RotatePen(Vector3 vecAxis, float fDegrees) => API.Call(() => Flat.Lattice_RotatePen(pHandle, vecAxis, fDegrees));
        public void MovePen(float fDistance) => API.Call(() => Flat.Lattice_MovePen(pHandle, fDistance));
        public void Draw(float fDistance, float fRadius) => API.Call(() => Flat.Lattice_Draw(pHandle, fDistance, fRadius));
        public void SetRadius(float fRadius) => API.Call(() => Flat.Lattice_SetRadius(pHandle, fRadius));
        public void Weld(float fDistance) => API.Call(() => Flat.Lattice_Weld(pHandle, fDistance));
        public void Prune() => API.Call(() => Flat.Lattice_Prune(pHandle));

        public void SetNodePosition(uint n, Vector3 vec) => API.Call(() => Flat.Lattice_SetNodePosition(pHandle, n, vec));
        public void SetNodeRadius(uint n, float f) => API.Call(() => Flat.Lattice_SetNodeRadius(pHandle, n, f));
        public void SetBeamStartRadius(uint n, float f) => API.Call(() => Flat.Lattice_SetBeamStartRadius(pHandle, n, f));
        public void SetBeamEndRadius(uint n, float f) => API.Call(() => Flat.Lattice_SetBeamEndRadius(pHandle, n, f));
        public void SetNodeNormal(uint n, Vector3 vec) => API.Call(() => Flat.Lattice_SetNodeNormal(pHandle, n, vec));
        public void SetNodeExtra(uint n, Vector3 vec) => API.Call(() => Flat.Lattice_SetNodeExtra(pHandle, n, vec));
        public void SetNodeFlags(uint n, uint nFlags) => API.Call(() => Flat.Lattice_SetNodeFlags(pHandle, n, nFlags));
        public void SetNodeID(uint n, uint nID) => API.Call(() => Flat.Lattice_SetNodeID(pHandle, n, nID));

        public uint nNodes() => API.Call(() => Flat.Lattice_nNodes(pHandle));
        public uint nBeams() => API.Call(() => Flat.Lattice_nBeams(pHandle));
        public Vector3 vecNodePosition(uint n) => API.Call(() => Flat.Lattice_vecNodePosition(pHandle, n));
        public Vector3 vecNodeNormal(uint n) => API.Call(() => Flat.Lattice_vecNodeNormal(pHandle, n));
        public Vector3 vecNodeExtra(uint n) => API.Call(() => Flat.Lattice_vecNodeExtra(pHandle, n));
        public float fNodeRadius(uint n) => API.Call(() => Flat.Lattice_fNodeRadius(pHandle, n));
        public uint nNodeFlags(uint n) => API.Call(() => Flat.Lattice_nNodeFlags(pHandle, n));
        public uint nNodeID(uint n) => API.Call(() => Flat.Lattice_nNodeID(pHandle, n));
        public uint nBeamStartNodeIndex(uint n) => API.Call(() => Flat.Lattice_nBeamStartNodeIndex(pHandle, n));
        public uint nBeamEndNodeIndex(uint n) => API.Call(() => Flat.Lattice_nBeamEndNodeIndex(pHandle, n));
        public float fBeamStartRadius(uint n) => API.Call(() => Flat.Lattice_fBeamStartRadius(pHandle, n));
        public float fBeamEndRadius(uint n) => API.Call(() => Flat.Lattice_fBeamEndRadius(pHandle, n));
        public bool bBeamStartRounded(uint n) => API.Call(() => Flat.Lattice_bBeamStartRounded(pHandle, n));
        public bool bBeamEndRounded(uint n) => API.Call(() => Flat.Lattice_bBeamEndRounded(pHandle, n));

        public uint nNearestNode(Vector3 vec) => API.Call(() => Flat.Lattice_nNearestNode(pHandle, vec));
        public float fInterpolatedRadius(Vector3 vec, float fInfluence) => API.Call(() => Flat.Lattice_fInterpolatedRadius(pHandle, vec, fInfluence));
        public Vector3 vecInterpolatedNormal(Vector3 vec, float fInfluence) => API.Call(() => Flat.Lattice_vecInterpolatedNormal(pHandle, vec, fInfluence));
        public Vector3 vecInterpolatedExtra(Vector3 vec, float fInfluence) => API.Call(() => Flat.Lattice_vecInterpolatedExtra(pHandle, vec, fInfluence));
        public float fVoronoiDistance(Vector3 vec, float fRadius) => API.Call(() => Flat.Lattice_fVoronoiDistance(pHandle, vec, fRadius));

        // Hides the placement exports' declarations of Geometry.
        internal new static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr Lattice_Lattice();
            [DllImport("PlexaEngine")] internal static extern IntPtr Lattice_Lattice2([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] internal static extern IntPtr Lattice_Lattice3(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr Lattice_oAsGeometry(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void Lattice_AddNode(IntPtr p, Vector3 vecPosition, float fRadius);
            [DllImport("PlexaEngine")]
            internal static extern void Lattice_AddBeam(IntPtr p, Vector3 vecStart, float fStartRadius, Vector3 vecEnd, float fEndRadius,
                                                        [MarshalAs(UnmanagedType.U1)] bool bStartRounded,
                                                        [MarshalAs(UnmanagedType.U1)] bool bEndRounded);
            [DllImport("PlexaEngine")] internal static extern void Lattice_Reserve(IntPtr p, uint nCount);
            [DllImport("PlexaEngine")] internal static extern void Lattice_ReserveNodes(IntPtr p, uint nCount);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetPenDirection(IntPtr p, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern void Lattice_RotatePen(IntPtr p, Vector3 vecAxis, float fDegrees);
            [DllImport("PlexaEngine")] internal static extern void Lattice_MovePen(IntPtr p, float fDistance);
            [DllImport("PlexaEngine")] internal static extern void Lattice_Draw(IntPtr p, float fDistance, float fRadius);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetRadius(IntPtr p, float fRadius);
            [DllImport("PlexaEngine")] internal static extern void Lattice_Weld(IntPtr p, float fDistance);
            [DllImport("PlexaEngine")] internal static extern void Lattice_Prune(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetNodePosition(IntPtr p, uint n, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetNodeRadius(IntPtr p, uint n, float f);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetBeamStartRadius(IntPtr p, uint n, float f);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetBeamEndRadius(IntPtr p, uint n, float f);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetNodeNormal(IntPtr p, uint n, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetNodeExtra(IntPtr p, uint n, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetNodeFlags(IntPtr p, uint n, uint nFlags);
            [DllImport("PlexaEngine")] internal static extern void Lattice_SetNodeID(IntPtr p, uint n, uint nID);
            [DllImport("PlexaEngine")] internal static extern uint Lattice_nNodes(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern uint Lattice_nBeams(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3 Lattice_vecNodePosition(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern Vector3 Lattice_vecNodeNormal(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern Vector3 Lattice_vecNodeExtra(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern float Lattice_fNodeRadius(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern uint Lattice_nNodeFlags(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern uint Lattice_nNodeID(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern uint Lattice_nBeamStartNodeIndex(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern uint Lattice_nBeamEndNodeIndex(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern float Lattice_fBeamStartRadius(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern float Lattice_fBeamEndRadius(IntPtr p, uint n);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Lattice_bBeamStartRounded(IntPtr p, uint n);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Lattice_bBeamEndRounded(IntPtr p, uint n);
            [DllImport("PlexaEngine")] internal static extern uint Lattice_nNearestNode(IntPtr p, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern float Lattice_fInterpolatedRadius(IntPtr p, Vector3 vec, float fInfluence);
            [DllImport("PlexaEngine")] internal static extern Vector3 Lattice_vecInterpolatedNormal(IntPtr p, Vector3 vec, float fInfluence);
            [DllImport("PlexaEngine")] internal static extern Vector3 Lattice_vecInterpolatedExtra(IntPtr p, Vector3 vec, float fInfluence);
            [DllImport("PlexaEngine")] internal static extern float Lattice_fVoronoiDistance(IntPtr p, Vector3 vec, float fRadius);
        }
    }
}
