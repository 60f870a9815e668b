// A plane polygon: points in order (closing from the last to the first), a pivot, a bounding
// rectangle and a cached area.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class Polygon : Handle
    {
        public const uint nNoPoint = 0xFFFFFFFF;

        public Polygon() : base(API.CallHandle(() => Flat.Polygon_Polygon())) { }

        public void Reserve(uint nCount) => API.Call(() => Flat.Polygon_Reserve(pHandle, nCount));
        public void AddPoint(Vector2 vecPoint) => API.Call(() => Flat.Polygon_AddPoint(pHandle, ref vecPoint));
        public void InsertPoint(int iIndex, Vector2 vecPoint) => API.Call(() => Flat.Polygon_InsertPoint(pHandle, iIndex, ref vecPoint));
        public void Translate(Vector2 vecOffset) => API.Call(() => Flat.Polygon_Translate(pHandle, ref vecOffset));
        // Degrees counter-clockwise about the centre, or about the pivot without one.
        public void Rotate(float fDegrees, Vector2? vecCentre = null)
        {
            if (vecCentre is Vector2 vec)
                API.Call(() => Flat.Polygon_Rotate(pHandle, fDegrees, ref vec));
            else
                API.Call(() => Flat.Polygon_Rotate2(pHandle, fDegrees, IntPtr.Zero));
        }
        public float fArea() => API.Call(() => Flat.Polygon_fArea(pHandle));
        public bool bIsPointInside(Vector2 vecPoint) => API.Call(() => Flat.Polygon_bIsPointInside(pHandle, ref vecPoint));
        public float fSignedDistance(Vector2 vecPoint) => API.Call(() => Flat.Polygon_fSignedDistance(pHandle, ref vecPoint));
        public uint nNearestPoint(Vector2 vecPoint) => API.Call(() => Flat.Polygon_nNearestPoint(pHandle, ref vecPoint));
        public long nPoints() => API.Call(() => Flat.Polygon_nPoints(pHandle));
        public BoundingRect oBRect() => API.Call(() => Flat.Polygon_oBRect(pHandle));
        public Vector2 vecGetPoint(uint nIndex) => API.Call(() => Flat.Polygon_vecGetPoint(pHandle, nIndex));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr Polygon_Polygon();
            [DllImport("PlexaEngine")] internal static extern void Polygon_Reserve(IntPtr p, uint nCount);
            [DllImport("PlexaEngine")] internal static extern void Polygon_AddPoint(IntPtr p, ref Vector2 vecPoint);
            // The point by address, which may be null.
            [DllImport("PlexaEngine", EntryPoint = "Polygon_AddPoint")]
            internal static extern void Polygon_AddPointAt(IntPtr p, IntPtr pPoint);
            [DllImport("PlexaEngine")] internal static extern void Polygon_InsertPoint(IntPtr p, int iIndex, ref Vector2 vecPoint);
            [DllImport("PlexaEngine")] internal static extern void Polygon_Translate(IntPtr p, ref Vector2 vecOffset);
            [DllImport("PlexaEngine")] internal static extern void Polygon_Rotate(IntPtr p, float fDegrees, ref Vector2 vecCentre);
            [DllImport("PlexaEngine", EntryPoint = "Polygon_Rotate")]
            internal static extern void Polygon_Rotate2(IntPtr p, float fDegrees, IntPtr pCentre);
            [DllImport("PlexaEngine")] internal static extern float Polygon_fArea(IntPtr p);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Polygon_bIsPointInside(IntPtr p, ref Vector2 vecPoint);
            [DllImport("PlexaEngine")] internal static extern float Polygon_fSignedDistance(IntPtr p, ref Vector2 vecPoint);
            [DllImport("PlexaEngine")] internal static extern uint Polygon_nNearestPoint(IntPtr p, ref Vector2 vecPoint);
            [DllImport("PlexaEngine")] internal static extern long Polygon_nPoints(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern BoundingRect Polygon_oBRect(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector2 Polygon_vecGetPoint(IntPtr p, uint nIndex);
        }
    }
}
