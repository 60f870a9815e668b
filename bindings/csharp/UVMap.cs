// UV maps: a two-dimensional source (an image, an SVG document or a density slice) projected
// onto geometry. Setters only store; fitting and preparation compute what the lookups read.
// A map that could not be made is a handle without an object (bIsObject false).

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class UVMap : Operand
    {
        public const int nChannelAuto = 0;
        public const int nChannelRed = 1;
        public const int nChannelGreen = 2;
        public const int nChannelBlue = 3;
        public const int nChannelAlpha = 4;
        public const int nChannelLuma = 5;

        // Takes over a handle the engine gave.
        public UVMap(IntPtr pHandle) : base(pHandle) { }

        // The engine answers a pointer into the map: the two floats are copied at once.
        public Vector2 vecSize() => API.Call(() =>
        {
            IntPtr p = Flat.UVMap_vecSize(pHandle);
            return p == IntPtr.Zero ? Vector2.Zero : Marshal.PtrToStructure<Vector2>(p);
        });
    }
}
