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

    public sealed class ImplicitPattern : Handle
    {
        public ImplicitPattern(IntPtr pHandle) : base(pHandle) { }
        // Fills the box of the field (shared, not copied).
        public ImplicitPattern(DensityField oField)
            : base(API.CallHandle(() => Flat.ImplicitPattern_ImplicitPattern(oField?.pHandle ?? IntPtr.Zero))) { }

        public void AddTPMS(int iPattern) => API.Call(() => Flat.ImplicitPattern_AddTPMS(pHandle, iPattern));
        public void AddTPMS(int iPattern, float fStart, float fEnd) => API.Call(() => Flat.ImplicitPattern_AddTPMS2(pHandle, iPattern, fStart, fEnd));
        public void SetCellSize(Vector3 vec) => API.Call(() => Flat.ImplicitPattern_SetCellSize(pHandle, vec));
        public void SetSize(Vector3 vecMin, Vector3 vecMax) => API.Call(() => Flat.ImplicitPattern_SetSize(pHandle, vecMin, vecMax));
        public void SetCoordinateSystem(int iSystem, int iDirection) =>
            API.Call(() => Flat.ImplicitPattern_SetCoordinateSystem(pHandle, iSystem, iDirection));
        public void SetTransitionDirection(int iDirection) => API.Call(() => Flat.ImplicitPattern_SetTransitionDirection(pHandle, iDirection));
        public void SetIsovalue(float f) => API.Call(() => Flat.ImplicitPattern_SetIsovalue(pHandle, f));
        public void SetWallThickness(float f) => API.Call(() => Flat.ImplicitPattern_SetWallThickness(pHandle, f));
        public void SetGrading(int iDirection, float fValue) => API.Call(() => Flat.ImplicitPattern_SetGrading(pHandle, iDirection, fValue));
        public void SetModulation(int iDirection, float fValue, float fStart, float fEnd) =>
            API.Call(() => Flat.ImplicitPattern_SetModulation(pHandle, iDirection, fValue, fStart, fEnd));
        public void SetWallThicknessModulation(int iDirection, float fValue, float fStart, float fEnd) =>
            API.Call(() => Flat.ImplicitPattern_SetWallThicknessModulation(pHandle, iDirection, fValue, fStart, fEnd));
        // Not available in this engine: always reports an error.
        public void SetConformal(Vector3[] avecPoints) =>
            API.Call(() => Flat.ImplicitPattern_SetConformal(pHandle, avecPoints, (uint)(avecPoints?.Length ?? 0)));
        public int eGetPatternType(uint nIndex) => API.Call(() => Flat.ImplicitPattern_eGetPatternType(pHandle, nIndex));
        public float fGetIsovalue() => API.Call(() => Flat.ImplicitPattern_fGetIsovalue(pHandle));
        public float fGetWallThickness() => API.Call(() => Flat.ImplicitPattern_fGetWallThickness(pHandle));
        public DensityField oGenerateDensityField() =>
            new DensityField(API.CallHandle(() => Flat.ImplicitPattern_oGenerateDensityField(pHandle)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr ImplicitPattern_ImplicitPattern(IntPtr pField);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_AddTPMS(IntPtr p, int i);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_AddTPMS2(IntPtr p, int i, float fStart, float fEnd);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_SetCellSize(IntPtr p, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_SetSize(IntPtr p, Vector3 vecMin, Vector3 vecMax);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_SetCoordinateSystem(IntPtr p, int iSystem, int iDirection);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_SetTransitionDirection(IntPtr p, int iDirection);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_SetIsovalue(IntPtr p, float f);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_SetWallThickness(IntPtr p, float f);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_SetGrading(IntPtr p, int iDirection, float fValue);
            [DllImport("PlexaEngine")]
            internal static extern void ImplicitPattern_SetModulation(IntPtr p, int iDirection, float fValue, float fStart, float fEnd);
            [DllImport("PlexaEngine")]
            internal static extern void ImplicitPattern_SetWallThicknessModulation(IntPtr p, int iDirection, float fValue, float fStart, float fEnd);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPattern_SetConformal(IntPtr p, Vector3[] avecPoints, uint nCount);
            [DllImport("PlexaEngine")] internal static extern int ImplicitPattern_eGetPatternType(IntPtr p, uint nIndex);
            [DllImport("PlexaEngine")] internal static extern float ImplicitPattern_fGetIsovalue(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern float ImplicitPattern_fGetWallThickness(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr ImplicitPattern_oGenerateDensityField(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool ImplicitPattern__bIsObject(IntPtr p);
        }
    }

    public sealed class ImplicitPatternAccurate : Handle
    {
        // A function of a position in units; called on engine worker threads, several at once.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate float FPosition(Vector3 vecPosition);

        // The engine keeps the functions for the life of the pattern: they stay referenced here
        // for the rest of the process, so the collector never frees one under the engine.
        private static readonly List<FPosition> s_aKept = new List<FPosition>();

        public ImplicitPatternAccurate(IntPtr pHandle) : base(pHandle) { }
        public ImplicitPatternAccurate(DensityField oField)
            : base(API.CallHandle(() => Flat.ImplicitPatternAccurate_ImplicitPatternAccurate(oField?.pHandle ?? IntPtr.Zero))) { }

        private static FPosition Keep(FPosition fn)
        {
            lock (s_aKept)
                s_aKept.Add(fn);
            return fn;
        }

        public void AddTPMS(int iPattern) => API.Call(() => Flat.ImplicitPatternAccurate_AddTPMS(pHandle, iPattern));
        public void AddTPMS(int iPattern, float fStart, float fEnd) =>
            API.Call(() => Flat.ImplicitPatternAccurate_AddTPMS2(pHandle, iPattern, fStart, fEnd));
        public void SetCellSize(Vector3 vec) => API.Call(() => Flat.ImplicitPatternAccurate_SetCellSize(pHandle, vec));
        public void SetCoordinateSystem(int iSystem, int iDirection) =>
            API.Call(() => Flat.ImplicitPatternAccurate_SetCoordinateSystem(pHandle, iSystem, iDirection));
        public void SetTransitionDirection(int iDirection) =>
            API.Call(() => Flat.ImplicitPatternAccurate_SetTransitionDirection(pHandle, iDirection));
        public void SetLocalOrientation(Vector3 vecAngles, Vector3 vecOrigin, bool bMoveToDefaultOrigin) =>
            API.Call(() => Flat.ImplicitPatternAccurate_SetLocalOrientation(pHandle, vecAngles, vecOrigin, bMoveToDefaultOrigin ? 1 : 0));
        public void SetIsovalue(float f) => API.Call(() => Flat.ImplicitPatternAccurate_SetIsovalue(pHandle, f));
        public void SetIsovalue(FPosition fn) => API.Call(() => Flat.ImplicitPatternAccurate_SetIsovalue2(pHandle, Keep(fn)));
        public void SetWallThickness(float f) => API.Call(() => Flat.ImplicitPatternAccurate_SetWallThickness(pHandle, f));
        public void SetWallThickness(FPosition fn) => API.Call(() => Flat.ImplicitPatternAccurate_SetWallThickness2(pHandle, Keep(fn)));
        public void AddIsovalueTransition(int iDirection, float fValue, float fStart, float fEnd) =>
            API.Call(() => Flat.ImplicitPatternAccurate_AddIsovalueTransition(pHandle, iDirection, fValue, fStart, fEnd));
        public void AddCellSizeXModulation(int iDirection, float fValue, float fStart, float fEnd) =>
            API.Call(() => Flat.ImplicitPatternAccurate_AddCellSizeXModulation(pHandle, iDirection, fValue, fStart, fEnd));
        public void AddCellSizeYModulation(int iDirection, float fValue, float fStart, float fEnd) =>
            API.Call(() => Flat.ImplicitPatternAccurate_AddCellSizeYModulation(pHandle, iDirection, fValue, fStart, fEnd));
        public void AddCellSizeZModulation(int iDirection, float fValue, float fStart, float fEnd) =>
            API.Call(() => Flat.ImplicitPatternAccurate_AddCellSizeZModulation(pHandle, iDirection, fValue, fStart, fEnd));
        public void AddWallThicknessModulation(int iDirection, float fValue, float fStart, float fEnd) =>
            API.Call(() => Flat.ImplicitPatternAccurate_AddWallThicknessModulation(pHandle, iDirection, fValue, fStart, fEnd));
        public DensityField oGenerateDensityField() =>
            new DensityField(API.CallHandle(() => Flat.ImplicitPatternAccurate_oGenerateDensityField(pHandle)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr ImplicitPatternAccurate_ImplicitPatternAccurate(IntPtr pField);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPatternAccurate_AddTPMS(IntPtr p, int i);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPatternAccurate_AddTPMS2(IntPtr p, int i, float fStart, float fEnd);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPatternAccurate_SetCellSize(IntPtr p, Vector3 vec);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPatternAccurate_SetCoordinateSystem(IntPtr p, int iSystem, int iDirection);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPatternAccurate_SetTransitionDirection(IntPtr p, int iDirection);
            [DllImport("PlexaEngine")]
            internal static extern void ImplicitPatternAccurate_SetLocalOrientation(IntPtr p, Vector3 vecAngles, Vector3 vecOrigin, int iFlag);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPatternAccurate_SetIsovalue(IntPtr p, float f);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPatternAccurate_SetIsovalue2(IntPtr p, FPosition fn);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPatternAccurate_SetWallThickness(IntPtr p, float f);
            [DllImport("PlexaEngine")] internal static extern void ImplicitPatternAccurate_SetWallThickness2(IntPtr p, FPosition fn);
            [DllImport("PlexaEngine")]
            internal static extern void ImplicitPatternAccurate_AddIsovalueTransition(IntPtr p, int iDirection, float fValue, float fStart, float fEnd);
            [DllImport("PlexaEngine")]
            internal static extern void ImplicitPatternAccurate_AddCellSizeXModulation(IntPtr p, int iDirection, float fValue, float fStart, float fEnd);
            [DllImport("PlexaEngine")]
            internal static extern void ImplicitPatternAccurate_AddCellSizeYModulation(IntPtr p, int iDirection, float fValue, float fStart, float fEnd);
            [DllImport("PlexaEngine")]
            internal static extern void ImplicitPatternAccurate_AddCellSizeZModulation(IntPtr p, int iDirection, float fValue, float fStart, float fEnd);
            [DllImport("PlexaEngine")]
            internal static extern void ImplicitPatternAccurate_AddWallThicknessModulation(IntPtr p, int iDirection, float fValue, float fStart,
                                                                                           float fEnd);
            [DllImport("PlexaEngine")] internal static extern IntPtr ImplicitPatternAccurate_oGenerateDensityField(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool ImplicitPatternAccurate__bIsObject(IntPtr p);
        }
    }
}
