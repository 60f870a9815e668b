// Triply periodic surface patterns that fill the box of a density field with graded walls.
// ImplicitPattern estimates the distance to the wall from the function value;
// ImplicitPatternAccurate measures it and takes functions of position for the iso value and
// the wall thickness. Those functions are called from several engine threads at once while a
// field is generated: they must be thread-safe.

using System;
using System.Collections.Generic;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public static class TPMS
    {
        public const int nGyroid = 0;
        public const int nFischerKoch = 1;
        public const int nSSurface = 2;
        public const int nSchwarzD = 3;
        public const int nLidinoid = 4;
        public const int nSchwarzP = 5;
        public const int nFRD = 6;
        public const int nSplitPSurface = 7;
        public const int nSkeletalGyroid = 8;
        public const int nSkeletalPSurface = 9;
        public const int nOctoSurface = 10;

        public const int nCartesian = 0;
        public const int nCylindrical = 1;
        public const int nSpherical = 2;

        public const int nX = 0;
        public const int nY = 1;
        public const int nZ = 2;
    }

    public sealed partial class ImplicitPattern : Handle
    {
        public ImplicitPattern(IntPtr pHandle) : base(pHandle) { }

        // Not available in this engine: always reports an error.
        public void SetConformal(Vector3[] avecPoints) =>
            API.Call(() => Flat.ImplicitPattern_SetConformal(pHandle, avecPoints, (uint)(avecPoints?.Length ?? 0)));

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool ImplicitPattern__bIsObject(IntPtr p);
        }
    }

    public sealed partial class ImplicitPatternAccurate : Handle
    {
        // A function of a position in units; called on engine worker threads, several at once.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate float FPosition(Vector3 vecPosition);

        // The engine keeps the functions for the life of the pattern: they stay referenced here
        // for the rest of the process, so the collector never frees one under the engine.
        private static readonly List<FPosition> s_aKept = new List<FPosition>();

        public ImplicitPatternAccurate(IntPtr pHandle) : base(pHandle) { }

        private static FPosition Keep(FPosition fn)
        {
            lock (s_aKept)
                s_aKept.Add(fn);
            return fn;
        }

        public void SetLocalOrientation(Vector3 vecAngles, Vector3 vecOrigin, bool bMoveToDefaultOrigin) =>
            API.Call(() => Flat.ImplicitPatternAccurate_SetLocalOrientation(pHandle, vecAngles, vecOrigin, bMoveToDefaultOrigin ? 1 : 0));
        public void SetIsovalue(FPosition fn) => API.Call(() => Flat.ImplicitPatternAccurate_SetIsovalue2(pHandle, Keep(fn)));
        public void SetWallThickness(FPosition fn) => API.Call(() => Flat.ImplicitPatternAccurate_SetWallThickness2(pHandle, Keep(fn)));

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool ImplicitPatternAccurate__bIsObject(IntPtr p);
        }
    }
}
