// A plane polygon: points in order (closing from the last to the first), a pivot, a bounding
// rectangle and a cached area.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class Polygon : Handle
    {
        public const uint nNoPoint = 0xFFFFFFFF;

        // Degrees counter-clockwise about the centre, or about the pivot without one.
        public void Rotate(float fDegrees, Vector2? vecCentre = null)
        {
            if (vecCentre is Vector2 vec)
                API.Call(() => Flat.Polygon_Rotate(pHandle, fDegrees, ref vec));
            else
                API.Call(() => Flat.Polygon_Rotate2(pHandle, fDegrees, IntPtr.Zero));
        }

        internal static partial class Flat
        {
            // The point by address, which may be null.
            [DllImport("PlexaEngine", EntryPoint = "Polygon_AddPoint")]
            internal static extern void Polygon_AddPointAt(IntPtr p, IntPtr pPoint);
            [DllImport("PlexaEngine", EntryPoint = "Polygon_Rotate")]
            internal static extern void Polygon_Rotate2(IntPtr p, float fDegrees, IntPtr pCentre);
        }
    }
}
