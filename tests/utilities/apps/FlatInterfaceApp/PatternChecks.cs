// Implicit patterns from C#: the grading shorthand, the conformal refusal, the accurate
// pattern's callbacks and modulation check, and a gyroid compared voxel by voxel with the
// pattern shaper's (the test support library compares the two fields).

using System;
using System.Collections.Concurrent;
using System.Numerics;
using System.Runtime.InteropServices;
using System.Threading;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    // What the pattern, voxelizer and surface checks need of C++ beside the exports.
    internal static class PatternTestSupport
    {
        private const string strLibrary = "PlexaFlatTestSupport";

        [DllImport(strLibrary)]
        private static extern long FlatTest_nFieldMismatches(IntPtr pA, IntPtr pB, out int iMaxDifference, out long nSolidity);
        [DllImport(strLibrary)] private static extern long FlatTest_nSolidVoxels(IntPtr pField, int iBandLow, int iBandHigh, out long nBand);
        [DllImport(strLibrary)]
        private static extern long FlatTest_nSolidVoxelsIn(IntPtr pField, IntegerBox oBox, int iBandLow, int iBandHigh, out long nBand);

        public static long nMismatches(DensityField oA, DensityField oB, out int iMaxDifference)
        {
            TestSupport.Touch();
            return FlatTest_nFieldMismatches(oA.pHandle, oB.pHandle, out iMaxDifference, out _);
        }

        // Voxels at or above half density in one field and below it in the other.
        public static long nSolidityMismatches(DensityField oA, DensityField oB)
        {
            TestSupport.Touch();
            FlatTest_nFieldMismatches(oA.pHandle, oB.pHandle, out _, out long n);
            return n;
        }

        // Voxels at or above half density, and those whose value lies strictly between the
        // two raw values.
        public static long nSolid(DensityField oField, int iBandLow, int iBandHigh, out long nBand)
        {
            TestSupport.Touch();
            return FlatTest_nSolidVoxels(oField.pHandle, iBandLow, iBandHigh, out nBand);
        }

        public static long nSolid(DensityField oField) => nSolid(oField, 0, 0, out _);

        public static long nSolidIn(DensityField oField, IntegerBox oBox, int iBandLow, int iBandHigh, out long nBand)
        {
            TestSupport.Touch();
            return FlatTest_nSolidVoxelsIn(oField.pHandle, oBox, iBandLow, iBandHigh, out nBand);
        }
    }

    internal static class PatternChecks
    {
        public const float fVoxelsPerUnit = 2.0f;
        public const float fCell = 6.0f;
        public const float fWall = 1.0f;

        // A solid block of 20 units (40 voxels) a side at the project's voxel size.
        public static DensityField oBlock() => CreateCube.Run(new Vector3(20, 20, 20));

        public static DensityField oGyroid(DensityField oBase, Action<ImplicitPattern> fnSet = null)
        {
            using var oPattern = new ImplicitPattern(oBase);
            oPattern.AddTPMS(TPMS.nGyroid);
            oPattern.SetCellSize(new Vector3(fCell, fCell, fCell));
            oPattern.SetWallThickness(fWall);
            fnSet?.Invoke(oPattern);
            return oPattern.oGenerateDensityField();
        }

        private static DensityField oAccurate(DensityField oBase, Action<ImplicitPatternAccurate> fnSet)
        {
            using var oPattern = new ImplicitPatternAccurate(oBase);
            oPattern.AddTPMS(TPMS.nGyroid);
            oPattern.SetCellSize(new Vector3(fCell, fCell, fCell));
            fnSet(oPattern);
            return oPattern.oGenerateDensityField();
        }

        public static void Run(Results o)
        {
            float fOldVoxelsPerUnit = DensityTestSupport.FlatTest_fRecipeVoxelsPerUnit();
            DensityTestSupport.FlatTest_SetRecipeVoxelsPerUnit(fVoxelsPerUnit);
            try
            {
                RunCases(o);
            }
            finally
            {
                DensityTestSupport.FlatTest_SetRecipeVoxelsPerUnit(fOldVoxelsPerUnit);
            }
        }

        private static void RunCases(Results o)
        {
            o.Case("grading-equals-modulation-0-1", () =>
            {
                using DensityField oBase = oBlock();
                using DensityField oGraded = oGyroid(oBase, p => p.SetGrading(TPMS.nZ, 2.0f));
                using DensityField oModulated = oGyroid(oBase, p => p.SetModulation(TPMS.nZ, 2.0f, 0, 1));
                using DensityField oOther = oGyroid(oBase, p => p.SetModulation(TPMS.nZ, 2.0f, 0.25f, 0.75f));
                using DensityField oPlain = oGyroid(oBase);
                Expect(0L, PatternTestSupport.nMismatches(oGraded, oModulated, out _), "grading and modulation (0, 1)");
                ExpectTrue(PatternTestSupport.nMismatches(oGraded, oOther, out _) > 0, "another interval differs");
                ExpectTrue(PatternTestSupport.nMismatches(oGraded, oPlain, out _) > 0, "the grading changes the pattern");
            });

            o.Case("conformal-always-reported", () =>
            {
                using DensityField oBase = oBlock();
                using var oPattern = new ImplicitPattern(oBase);
                oPattern.AddTPMS(TPMS.nSchwarzP);
                oPattern.SetIsovalue(0.25f);
                oPattern.SetWallThickness(0.75f);
                const string strError = "Cannot set control points for conformal spline: an internal error occurred";
                var avecPoints = new[] { new Vector3(0, 0, 0), new Vector3(5, 0, 0), new Vector3(5, 5, 0) };
                foreach (Vector3[] a in new[] { avecPoints, null, Array.Empty<Vector3>() })
                {
                    API.ClearThreadError();
                    ImplicitPattern.Flat.ImplicitPattern_SetConformal(oPattern.pHandle, a, (uint)(a?.Length ?? 0));
                    Expect(strError, API.strLastError(), $"{a?.Length.ToString() ?? "null"} points");
                }
                API.ClearThreadError();
                ImplicitPattern.Flat.ImplicitPattern_SetConformal(IntPtr.Zero, avecPoints, 3);
                Expect(strError, API.strLastError(), "no pattern");
                Expect(TPMS.nSchwarzP, oPattern.eGetPatternType(0), "kind kept");
                Expect(0.25f, oPattern.fGetIsovalue(), "iso value kept");
                Expect(0.75f, oPattern.fGetWallThickness(), "wall kept");
            });

            o.Case("gyroid-equal-to-the-pattern-shaper", () =>
            {
                using DensityField oBase = oBlock();
                using DensityField oFlat = oGyroid(oBase);
                using ShaperInstance oShaper = ShaperInterface.oGetShaperInstance("PeriodicPattern");
                Expect(true, oShaper.bSetParameterValue(0, oBase), "input");
                Expect(true, oShaper.bSetParameterValue(1, $"PATTERN(Gyroid, {fCell}, {fWall})"), "pattern");
                Expect(true, oShaper.bProduceResult(), "shaper ran");
                using DensityField oShaped = oShaper.oGetDensityReturn(0);
                long nSolid = PatternTestSupport.nSolid(oFlat);
                ExpectTrue(nSolid > 1000 && nSolid < 40 * 40 * 40, $"a pattern: {nSolid} solid voxels");
                long n = PatternTestSupport.nMismatches(oFlat, oShaped, out int iMax);
                o.Write($"info pattern gyroid solid {nSolid} mismatches {n} largest difference {iMax}");
                // The two evaluate the same formula in a different order of float operations: a
                // voxel may differ by the last density step, never in whether it is solid.
                ExpectTrue(iMax <= 1, $"voxels that differ by more than one step: {n} (largest difference {iMax})");
                Expect(0L, PatternTestSupport.nSolidityMismatches(oFlat, oShaped), "voxels solid in one only");
            });

            o.Case("accurate-callbacks-on-engine-threads", () =>
            {
                using DensityField oBase = oBlock();
                var aThreads = new ConcurrentDictionary<int, bool>();
                long nCalls = 0;
                using DensityField oConstant = oAccurate(oBase, p => p.SetWallThickness(fWall));
                using DensityField oCalled = oAccurate(oBase, p => p.SetWallThickness(vec =>
                {
                    aThreads[Environment.CurrentManagedThreadId] = true;
                    Interlocked.Increment(ref nCalls);
                    return fWall;
                }));
                ExpectTrue(nCalls > 0, "the wall function was called");
                o.Write($"info pattern accurate wall calls {nCalls} on {aThreads.Count} threads");
                Expect(0L, PatternTestSupport.nMismatches(oConstant, oCalled, out _), "a constant function gives the constant's field");
                using DensityField oIso = oAccurate(oBase, p => { p.SetWallThickness(fWall); p.SetIsovalue(vec => 0.0f); });
                Expect(0L, PatternTestSupport.nMismatches(oConstant, oIso, out _), "iso value 0 as a function");
                using DensityField oThick = oAccurate(oBase, p => p.SetWallThickness(vec => vec.Z < 10 ? fWall : 2 * fWall));
                ExpectTrue(PatternTestSupport.nSolid(oThick) > PatternTestSupport.nSolid(oConstant), "thicker walls in the upper half");
            });

            o.Case("wall-modulation-end-must-exceed-start", () =>
            {
                using DensityField oBase = oBlock();
                using var oPattern = new ImplicitPatternAccurate(oBase);
                oPattern.AddTPMS(TPMS.nGyroid);
                foreach ((float fStart, float fEnd) in new[] { (0.5f, 0.5f), (0.6f, 0.2f), (0.5f, 0.5000005f) })
                {
                    API.ClearThreadError();
                    ImplicitPatternAccurate.Flat.ImplicitPatternAccurate_AddWallThicknessModulation(oPattern.pHandle, TPMS.nX, 2, fStart, fEnd);
                    Expect("Implicit Pattern Modulation: End must be larger than start.", API.strLastError(), $"{fStart} .. {fEnd}");
                }
                API.ClearThreadError();
                ImplicitPatternAccurate.Flat.ImplicitPatternAccurate_AddWallThicknessModulation(oPattern.pHandle, TPMS.nX, 2, 0.2f, 0.6f);
                Expect("", API.strLastError(), "a usable interval");
            });

            o.Case("kinds-of-handle-kept-apart", () =>
            {
                using DensityField oBase = oBlock();
                using var oAccuratePattern = new ImplicitPatternAccurate(oBase);
                API.ClearThreadError();
                Expect(0.0f, ImplicitPattern.Flat.ImplicitPattern_fGetIsovalue(oAccuratePattern.pHandle), "neutral value");
                Expect("ImplicitPattern_fGetIsovalue: invalid handle", API.strLastError());
                Expect(true, ImplicitPatternAccurate.Flat.ImplicitPatternAccurate__bIsObject(oAccuratePattern.pHandle), "an object");
            });
        }
    }
}
