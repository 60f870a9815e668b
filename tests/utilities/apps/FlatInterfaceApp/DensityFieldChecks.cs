// Density fields, their voxel values, copy-on-write, queries and hostile arguments. Expected
// values come from the value rule (raw = (d - value) * 32767.5 / d + 0.5, clamped, truncated)
// and from voxel reads, never from the export under test.

using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Numerics;
using System.Runtime.InteropServices;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    // What the density checks need of C++ beside the exports.
    internal static class DensityTestSupport
    {
        private const string strLibrary = "PlexaFlatTestSupport";

        [DllImport(strLibrary)] public static extern IntPtr FlatTest_pSharedDensity(IntPtr pField);
        [DllImport(strLibrary)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool FlatTest_bSameField(IntPtr pA, IntPtr pB);
        [DllImport(strLibrary)] public static extern void FlatTest_SetRecipeVoxelsPerUnit(float fVoxelsPerUnit);
        [DllImport(strLibrary)] public static extern float FlatTest_fRecipeVoxelsPerUnit();
        [DllImport(strLibrary)] public static extern long FlatTest_nSliceMismatches(IntPtr pField, int z, IntPtr pSlice);

        public static DensityField oShared(DensityField oField)
        {
            TestSupport.Touch();
            return new DensityField(FlatTest_pSharedDensity(oField.pHandle));
        }
    }

    internal static class DensityFieldChecks
    {
        private static IntegerBox oBox(int x0, int y0, int z0, int x1, int y1, int z1) =>
            new IntegerBox(new IntVector3(x0, y0, z0), new IntVector3(x1, y1, z1));

        // An empty field of 32^3 voxels at one voxel per unit.
        private static DensityField oSmallField()
        {
            using var oSize = new VoxelSize(1.0f);
            return new DensityField(oBox(0, 0, 0, 32, 32, 32), oSize);
        }

        // The value rule, in double as the engine computes it.
        private static ushort ushExpectedRaw(double dValue, double dDiagonal)
        {
            double d = (dDiagonal - dValue) * (32767.5 / dDiagonal) + 0.5;
            return (ushort)Math.Clamp(d, 0.0, 65535.0);
        }

        // Within the float rounding of the two ways to write the rule.
        private static void ExpectNear(double dExpected, float fGot, string strWhat) =>
            ExpectTrue(Math.Abs(fGot - dExpected) <= 1e-6 * Math.Max(1.0, Math.Abs(dExpected)), $"{strWhat}: expected {dExpected} got {fGot}");

        public static void Run(Results o)
        {
            TestSupport.Touch();

            o.Case("set-value-rule", () =>
            {
                using DensityField oField = oSmallField();
                using VoxelSize oSize = oField.oVoxelSize();
                float d = oSize.fDiagonal();
                Expect((float)Math.Sqrt(3.0), d, "diagonal at one voxel per unit");
                var aCases = new (float fValue, ushort ushRaw)[]
                {
                    (0, 0x8000), (d, 0), (2 * d, 0), (1e30f, 0), (-d, 65535), (-3 * d, 65535), (-1e30f, 65535),
                };
                foreach (var (fValue, ushRaw) in aCases)
                {
                    var vec = new IntVector3(3, 4, 5);
                    oField.SetValue(vec, fValue);
                    Expect(ushRaw, oField.ushGetRawValue(vec), $"value {fValue}");
                }
                // Values between: the nearest raw value.
                foreach (float fValue in new[] { 0.25f * d, -0.6f * d, 0.001f })
                {
                    var vec = new IntVector3(1, 2, 3);
                    oField.SetValue(vec, fValue);
                    int iGot = oField.ushGetRawValue(vec), iExpected = ushExpectedRaw(fValue, d);
                    ExpectTrue(Math.Abs(iGot - iExpected) <= 1, $"value {fValue}: expected {iExpected} got {iGot}");
                }
                // The boolean writers convert the same way: a union with 0 raises 0 to the surface.
                oField.SetRawValue(new IntVector3(7, 7, 7), 0);
                oField.BooleanValue(new IntVector3(7, 7, 7), 0, DensityField.nUnion);
                Expect((ushort)0x8000, oField.ushGetRawValue(new IntVector3(7, 7, 7)), "boolean value");
                oField.BooleanRawValue(new IntVector3(7, 7, 7), 0x9000, DensityField.nIntersection);
                Expect((ushort)0x8000, oField.ushGetRawValue(new IntVector3(7, 7, 7)), "boolean raw value");
                Expect(false, oField.bGradientsValid(), "gradients after voxel writes");
            });

            o.Case("get-value-saturated-between-and-outside", () =>
            {
                using DensityField oField = oSmallField();
                using VoxelSize oSize = oField.oVoxelSize();
                double d = oSize.fDiagonal();
                oField.SetRawValue(new IntVector3(1, 1, 1), 65535);
                oField.SetRawValue(new IntVector3(2, 1, 1), 16384);
                Expect(float.MaxValue, oField.fGetValue(new IntVector3(0, 0, 0)), "raw 0");
                Expect(-float.MaxValue, oField.fGetValue(new IntVector3(1, 1, 1)), "raw 65535");
                ExpectNear(d - 16384 * (d / 32767.5), oField.fGetValue(new IntVector3(2, 1, 1)), "raw 16384");
                // Outside the window: the border value, converted.
                Expect((ushort)0, oField.ushGetRawValue(new IntVector3(-5, 0, 0)), "border raw");
                Expect(float.MaxValue, oField.fGetValue(new IntVector3(-5, 0, 0)), "border 0");
                oField.SetBorderValue(65535);
                Expect(-float.MaxValue, oField.fGetValue(new IntVector3(1000, 0, 0)), "border 65535");
                Expect((ushort)0, oField.ushGetRawValue(new IntVector3(0, 0, 0)), "inside after the border");
            });

            o.Case("get-value-at-a-position", () =>
            {
                using var oSize = new VoxelSize(2.0f);
                using var oField = new DensityField(oBox(0, 0, 0, 16, 16, 16), oSize);
                double d = oSize.fDiagonal();
                oField.SetRawValue(new IntVector3(4, 5, 6), 40000);
                // The centre of voxel (4, 5, 6) at 2 voxels per unit: ((i + 0.5) / 2).
                float fGot = oField.fGetValue(new Vector3(2.25f, 2.75f, 3.25f));
                ExpectNear(d - 40000 * (d / 32767.5), fGot, "voxel centre");
                // Half way to the empty neighbour in x: half the density.
                float fHalf = oField.fGetValue(new Vector3(2.5f, 2.75f, 3.25f));
                ExpectTrue(Math.Abs(fHalf - (d - 20000 * (d / 32767.5))) < 1e-3, $"half way: {fHalf}");
            });

            o.Case("copy-edited-leaves-the-source", () =>
            {
                using DensityField oField = oSmallField();
                oField.SetRawValue(new IntVector3(1, 1, 1), 1000);
                using var oCopy = new DensityField(oField);
                Expect(false, DensityTestSupport.FlatTest_bSameField(oField.pHandle, oCopy.pHandle), "own field");
                Expect((ushort)1000, oCopy.ushGetRawValue(new IntVector3(1, 1, 1)));
                oCopy.SetRawValue(new IntVector3(1, 1, 1), 2000);
                oCopy.Sphere(new Vector3(10, 10, 10), 4, true, false);
                Expect((ushort)1000, oField.ushGetRawValue(new IntVector3(1, 1, 1)), "source voxel");
                Expect((ushort)0, oField.ushGetRawValue(new IntVector3(10, 10, 10)), "source after the sphere");
                Expect((ushort)2000, oCopy.ushGetRawValue(new IntVector3(1, 1, 1)), "copy voxel");
            });

            // Every changing export gives the edited instance a field of its own; the other
            // instance keeps the field it shared.
            o.Case("shared-field-edited-through-one-handle", () =>
            {
                using var oHalf = new VoxelSize(0.5f);
                using DensityField oOperand = oSmallField();
                oOperand.AxisAlignedBox(oBox(0, 0, 0, 8, 8, 8), DensityField.nUnion, false);
                using DensitySlice oLayer = oOperand.oGetSlice(2u);
                var aEdits = new (string, Action<DensityField>)[]
                {
                    ("SetRawValue", f => f.SetRawValue(new IntVector3(2, 2, 2), 3000)),
                    ("SetValue", f => f.SetValue(new IntVector3(2, 2, 2), 0)),
                    ("BooleanRawValue", f => f.BooleanRawValue(new IntVector3(2, 2, 2), 3000, DensityField.nUnion)),
                    ("BooleanValue", f => f.BooleanValue(new IntVector3(2, 2, 2), 0, DensityField.nUnion)),
                    ("AxisAlignedBox", f => f.AxisAlignedBox(oBox(1, 1, 1, 4, 4, 4), DensityField.nUnion, false)),
                    ("TrimToSize", f => f.TrimToSize(oBox(0, 0, 0, 1, 1, 1))),
                    ("Sphere", f => f.Sphere(new Vector3(3, 3, 3), 2, true, false)),
                    ("ConeSegment", f => f.ConeSegment(new Vector3(1, 2, 2), 1, false, new Vector3(6, 2, 2), 1, false, DensityField.nUnion, false)),
                    ("BooleanOperation", f => f.BooleanOperation(oOperand, DensityField.nUnion)),
                    ("BooleanOperation2", f => f.BooleanOperation(oOperand, new IntVector3(1, 0, 0), 1, DensityField.nUnion)),
                    ("Clear", f => f.Clear()),
                    ("SetBorderValue", f => f.SetBorderValue(65535)),
                    ("EnsureGutter", f => f.EnsureGutter(new IntVector3(300, 0, 0))),
                    ("ExpandToContain", f => f.ExpandToContain(oBox(-300, 0, 0, 5, 5, 5))),
                    ("Mirror", f => f.Mirror(true, false, false)),
                    ("Rotate90Degrees", f => f.Rotate90Degrees(new IntVector3(0, 0, 1))),
                    ("SetVoxelSize", f => f.SetVoxelSize(oHalf)),
                    ("SetSlice", f => f.SetSlice(2u, oLayer)),
                };
                foreach (var (strEdit, fnEdit) in aEdits)
                {
                    using DensityField oField = oSmallField();
                    oField.SetRawValue(new IntVector3(30, 30, 30), 777);
                    oField.Simplify();
                    using DensityField oOther = DensityTestSupport.oShared(oField);
                    Expect(true, DensityTestSupport.FlatTest_bSameField(oField.pHandle, oOther.pHandle), strEdit + ": shared before");
                    IntegerBox oWindow = oOther.oDataWindow();
                    fnEdit(oField);
                    Expect(false, DensityTestSupport.FlatTest_bSameField(oField.pHandle, oOther.pHandle), strEdit + ": shared after");
                    Expect((ushort)0, oOther.ushGetRawValue(new IntVector3(2, 2, 2)), strEdit + ": other's voxel");
                    Expect((ushort)777, oOther.ushGetRawValue(new IntVector3(30, 30, 30)), strEdit + ": other's marked voxel");
                    Expect((ushort)0, oOther.ushGetRawValue(new IntVector3(-1, 0, 0)), strEdit + ": other's border");
                    Expect(oWindow, oOther.oDataWindow(), strEdit + ": other's window");
                    using VoxelSize oOtherSize = oOther.oVoxelSize();
                    Expect(1.0f, oOtherSize.fVoxelsPerUnit(), strEdit + ": other's voxel size");
                }
            });

            o.Case("set-voxel-size-keeps-the-window", () =>
            {
                using DensityField oField = oSmallField();
                oField.AxisAlignedBox(oBox(2, 2, 2, 10, 6, 4), DensityField.nUnion, false);
                oField.Simplify();
                IntegerBox oWindow = oField.oDataWindow();
                BoundingBox oUnits = oField.oUnitBoundingBox();
                using var oDouble = new VoxelSize(2.0f);
                oField.SetVoxelSize(oDouble);
                Expect(oWindow, oField.oDataWindow(), "window");
                BoundingBox oHalved = oField.oUnitBoundingBox();
                Expect(oUnits.vecMin / 2, oHalved.vecMin, "unit box minimum");
                Expect(oUnits.vecMax / 2, oHalved.vecMax, "unit box maximum");
            });

            o.Case("trim-to-size-answers-without-error", () =>
            {
                using DensityField oField = oSmallField();
                oField.AxisAlignedBox(oBox(0, 0, 0, 20, 20, 20), DensityField.nUnion, false);
                API.ClearThreadError();
                Expect(true, DensityField.Flat.DensityField_TrimToSize(oField.pHandle, oBox(5, 5, 5, 10, 10, 10)));
                Expect("", API.strLastError(), "error text");
                Expect((ushort)65535, oField.ushGetRawValue(new IntVector3(7, 7, 7)), "inside the box");
                Expect((ushort)0, oField.ushGetRawValue(new IntVector3(12, 7, 7)), "outside the box");
            });

            o.Case("simplify-trims-the-window-keeps-the-values", () =>
            {
                using var oSize = new VoxelSize(1.0f);
                using var oField = new DensityField(oBox(-256, -256, -256, 512, 512, 512), oSize);
                for (int z = 10; z < 20; ++z)
                    for (int y = 10; y < 20; ++y)
                        for (int x = 10; x < 20; ++x)
                            oField.SetRawValue(new IntVector3(x, y, z), (ushort)(40000 + x + y + z));
                var aProbe = new[] { new IntVector3(10, 10, 10), new IntVector3(19, 19, 19), new IntVector3(9, 15, 15),
                                     new IntVector3(20, 15, 15), new IntVector3(15, 15, 15), new IntVector3(-100, 3, 3) };
                var aBefore = Array.ConvertAll(aProbe, v => oField.ushGetRawValue(v));
                oField.Simplify();
                Expect(oBox(10, 10, 10, 20, 20, 20).ToString(), oField.oBoundingBox().ToString(), "bounding box");
                Expect(oBox(0, 0, 0, 256, 256, 256).ToString(), oField.oDataWindow().ToString(), "data window");
                ExpectSequence(aBefore, Array.ConvertAll(aProbe, v => oField.ushGetRawValue(v)), "values");
                Expect(1000L, oField.lnAboveHalfDensityVoxels(), "inside voxels");
            });

            o.Case("fix-gradients", () =>
            {
                using DensityField oField = oSmallField();
                oField.Sphere(new Vector3(16, 16, 16), 6, true, false);
                oField.SetRawValue(new IntVector3(16, 16, 16), 65535);
                Expect(false, oField.bGradientsValid(), "after a voxel write");
                oField.FixGradients();
                Expect(true, oField.bGradientsValid(), "after the repair");
                Expect(false, oField.bIsEmpty(), "content kept");
            });

            o.Case("hostile-windows-and-sizes", () =>
            {
                using var oSize = new VoxelSize(1.0f);
                API.SetExceptionsEnabled(false);
                try
                {
                    var aCases = new (IntegerBox, string)[]
                    {
                        (oBox(10, 0, 0, 0, 10, 10), "maximum lies below its minimum"),
                        (oBox(0, 0, 0, 30000, 10, 10), "Object exceeds maximum size of 20480 voxels in one or more axes"),
                        (oBox(0, 0, 0, 20480, 20480, 2816), "Object exceeds maximum volume of 1099511627776 voxels"),
                        (oBox(int.MinValue, 0, 0, int.MaxValue, 1, 1), "Object exceeds maximum size"),
                    };
                    foreach (var (oWindow, strText) in aCases)
                    {
                        API.ClearThreadError();
                        using var oField = new DensityField(oWindow, oSize);
                        Expect(false, oField.bIsObject(), $"{oWindow} handle");
                        ExpectTrue(API.strLastError().Contains(strText), $"{oWindow}: \"{API.strLastError()}\"");
                    }
                    // No voxel size.
                    API.ClearThreadError();
                    using var oNone = new DensityField(oBox(0, 0, 0, 1, 1, 1), null);
                    Expect("DensityField_DensityField: invalid handle", API.strLastError());
                }
                finally
                {
                    API.SetExceptionsEnabled(true);
                }
            });

            o.Case("index-far-outside", () =>
            {
                using DensityField oField = oSmallField();
                oField.SetRawValue(new IntVector3(1, 1, 1), 500);
                var vecFar = new IntVector3(int.MaxValue, int.MinValue, 1 << 30);
                ExpectAPIException(() => oField.SetRawValue(vecFar, 1000),
                                   "SetRawValue: Voxel coordinates out of range, or out of memory.");
                ExpectAPIException(() => oField.SetValue(vecFar, 0), "SetValue: Voxel coordinates out of range, or out of memory.");
                ExpectAPIException(() => oField.BooleanRawValue(vecFar, 1, 0),
                                   "BooleanRawValue: Voxel coordinates out of range, or out of memory.");
                ExpectAPIException(() => oField.BooleanValue(vecFar, 0, 0),
                                   "BooleanValue: Voxel coordinates out of range, or out of memory.");
                Expect((ushort)0, oField.ushGetRawValue(vecFar), "read outside");
                Expect((ushort)500, oField.ushGetRawValue(new IntVector3(1, 1, 1)), "field kept");
                Expect(oBox(0, 0, 0, 256, 256, 256).ToString(), oField.oDataWindow().ToString(), "window kept");
                ExpectAPIException(() => oField.oCreateSilhouette(3), "CreateSilhouette: Unknown axis");
                ExpectAPIException(() => oField.oGetSlice(float.NaN), "DensityField_oGetSlice2: height");
                // A handle of another kind.
                using var oSize = new VoxelSize(1.0f);
                API.ClearThreadError();
                DensityField.Flat.DensityField_Clear(oSize.pHandle);
                Expect("DensityField_Clear: invalid handle", API.strLastError());
            });

            o.Case("surface-point-without-a-precise-location", () =>
            {
                using DensityField oField = oSmallField();
                oField.Sphere(new Vector3(16, 16, 16), 5, true, false);
                oField.Simplify();
                // A ray that passes the sphere.
                using SurfacePoint oMiss = oField.oRaySurfaceIntersection(new Vector3(0, 0, 30), new Vector3(1, 0, 0));
                Expect(false, oMiss.bHasPreciseLocation());
                Expect(Vector3.Zero, oMiss.vecPreciseLocation());
                Expect(true, oMiss.bOnRay(), "on ray");
                Expect(new Vector3(0, 0, 30), oMiss.vecRayOrigin(), "ray origin");
                Expect(new Vector3(1, 0, 0), oMiss.vecRayDirection(), "ray direction");
                // An empty field has no surface near any point.
                using DensityField oEmpty = oSmallField();
                using SurfacePoint oNone = oEmpty.oNearestPointOnSurface(new Vector3(3, 3, 3));
                Expect(false, oNone.bHasPreciseLocation(), "empty field");
                Expect(false, oNone.bHasApproximateLocation(), "empty field, approximate");
                BoundingBox oBoxNone = oNone.oApproximateLocation();
                Expect(new Vector3(float.MaxValue), oBoxNone.vecMin, "empty box minimum");
                Expect(new Vector3(-float.MaxValue), oBoxNone.vecMax, "empty box maximum");
                Expect(new Vector3(3, 3, 3), oNone.vecSearchOrigin(), "search origin");
            });

            o.Case("surface-point-outlives-the-field-handle", () =>
            {
                SurfacePoint oPoint;
                using (DensityField oField = oSmallField())
                {
                    oField.Sphere(new Vector3(16, 16, 16), 5, true, false);
                    oField.Simplify();
                    oPoint = oField.oNearestPointOnSurface(new Vector3(16, 16, 30));
                }
                using (oPoint)
                {
                    Expect(true, oPoint.bHasPreciseLocation());
                    ExpectTrue(Math.Abs(oPoint.vecPreciseLocation().Z - 21) < 1.0f, $"location {oPoint.vecPreciseLocation()}");
                }
            });

            o.Case("raw-read-rate", () =>
            {
                using DensityField oField = oSmallField();
                oField.SetRawValue(new IntVector3(5, 5, 5), 1234);
                var vec = new IntVector3(5, 5, 5);
                IntPtr p = oField.pHandle;
                const int nCalls = 1000000;
                long nSum = 0;
                var oWatch = Stopwatch.StartNew();
                for (int i = 0; i < nCalls; ++i)
                    nSum += DensityField.Flat.DensityField_ushGetRawValue(p, vec);
                oWatch.Stop();
                Expect(1234L * nCalls, nSum);
                o.Write($"info DensityField ushGetRawValue: {nCalls / oWatch.Elapsed.TotalSeconds / 1e6:F1} million calls per second");
            });
        }
    }
}
