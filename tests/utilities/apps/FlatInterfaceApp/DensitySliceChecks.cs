// Voxel sizes and density slices. The written PNG is read back by the test with an
// independent reader; its pixels follow SlicePatternLevel.

using System;
using System.IO;
using System.Numerics;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class VoxelSizeChecks
    {
        public static void Run(Results o)
        {
            o.Case("figures-at-ten-per-unit", () =>
            {
                using var oSize = new VoxelSize(10.0f);
                double s = 1.0 / 10.0f, d = Math.Sqrt(3 * s * s);
                Expect(10.0f, oSize.fVoxelsPerUnit());
                Expect((float)s, oSize.fSize(), "size");
                Expect((float)d, oSize.fDiagonal(), "diagonal");
                Expect((float)(3 * s * s), oSize.fSqrDiagonal(), "squared diagonal");
                Expect((float)(1 / d), oSize.fInvDiagonal(), "inverse diagonal");
                float fSize = (float)s;
                Expect(fSize * fSize * fSize, oSize.fVoxelVolume(), "voxel volume");
                Expect((float)(3000000000.0 * (fSize * fSize * fSize)), oSize.fVoxelsToMM3(3000000000L), "voxels to mm3");
                Expect(new Vector3(fSize), oSize.vecSize(), "size vector");
            });

            o.Case("conversions", () =>
            {
                using var oSize = new VoxelSize(10.0f);
                Expect(10, oSize.iUnitsToVoxels(1.0f), "1.0 unit: 9.5 rounds away from zero");
                Expect(-11, oSize.iUnitsToVoxels(-1.0f), "-1.0 unit: -10.5 rounds away from zero");
                Expect(9.5f, oSize.fUnitsToVoxels(1.0f), "float units to voxels");
                Expect(int.MaxValue, oSize.iUnitsToVoxels(1e30f), "beyond int");
                Expect(0, oSize.iUnitsToVoxels(float.NaN), "no number");
                float s = oSize.fSize();
                Expect((10 + 0.5f) * s, oSize.fVoxelsToUnits(10), "voxel 10");
                Expect((2.5f + 0.5f) * s, oSize.fVoxelsToUnits(2.5f), "voxel 2.5");
                Expect(new Vector3(9.5f, -0.5f, 19.5f), oSize.vecUnitsToVoxels(new Vector3(1, 0, 2)), "position");
                Expect(new Vector3(10, 0, 20), oSize.vecUnitsToVoxelsRel(new Vector3(1, 0, 2)), "vector");
                Expect(new Vector3(0.5f * s, 1.5f * s, 10.5f * s), oSize.vecVoxelsToUnits(new Vector3(0, 1, 10)), "voxel position");
                Expect(new Vector3(0, s, 10 * s), oSize.vecVoxelsToUnitsRel(new Vector3(0, 1, 10)), "voxel vector");
            });

            o.Case("expansions-and-sane-windows", () =>
            {
                var oBox = new IntegerBox(new IntVector3(-1, 0, 17), new IntVector3(1, 256, 257));
                Expect(new IntegerBox(new IntVector3(-256, 0, 0), new IntVector3(256, 256, 512)).ToString(),
                       VoxelSize.oExpandToBricks(oBox).ToString(), "bricks");
                Expect(new IntegerBox(new IntVector3(-16, 0, 16), new IntVector3(16, 256, 272)).ToString(),
                       VoxelSize.oExpandToGrains(oBox).ToString(), "grains");
                var rc = new IntegerRect(new IntVector2(-300, 5), new IntVector2(3, 40));
                Expect(new IntegerRect(new IntVector2(-512, 0), new IntVector2(256, 256)).ToString(),
                       VoxelSize.rcExpandToBricks(rc).ToString(), "rect bricks");
                Expect(new IntegerRect(new IntVector2(-304, 0), new IntVector2(16, 48)).ToString(),
                       VoxelSize.rcExpandToGrains(rc).ToString(), "rect grains");
                Expect(true, VoxelSize.bIsSaneDataWindow(oBox), "small window");
                API.ClearThreadError();
                Expect(false, VoxelSize.bIsSaneDataWindow(new IntegerBox(new IntVector3(0, 0, 0), new IntVector3(81 * 256, 1, 1))));
                Expect("Object exceeds maximum size of 20480 voxels in one or more axes", API.strLastError());
            });

            o.Case("zero-voxels-per-unit", () =>
            {
                API.ClearThreadError();
                using var oSize = new VoxelSize(VoxelSize.Flat.VoxelSize_VoxelSize(0));
                Expect("VoxelSize: Constructing a VoxelSize object with zero voxels per unit", API.strLastError());
                Expect(true, oSize.bIsObject(), "a handle");
                Expect(0.0f, oSize.fSize(), "size");
                Expect(0.0f, oSize.fDiagonal(), "diagonal");
                Expect(0.0f, oSize.fInvDiagonal(), "inverse diagonal");
                // 5 x 0 - 0.5 rounds away from zero.
                Expect(-1, oSize.iUnitsToVoxels(5), "units to voxels");
                // A field at that size: the value rule gives no density, nothing divides by zero.
                using var oField = new DensityField(new IntegerBox(new IntVector3(0, 0, 0), new IntVector3(4, 4, 4)), oSize);
                oField.SetValue(new IntVector3(1, 1, 1), -5);
                Expect((ushort)0, oField.ushGetRawValue(new IntVector3(1, 1, 1)), "raw value");
                oField.SetRawValue(new IntVector3(1, 1, 1), 100);
                Expect(0.0f, oField.fGetValue(new IntVector3(1, 1, 1)), "value");
            });
        }
    }

    internal static class DensitySliceChecks
    {
        // The written slice: 4 x 3 values whose high bytes are these levels.
        public const int iPatternWidth = 4, iPatternHeight = 3;
        public static int SlicePatternLevel(int x, int y) => x * 60 + y * 20;

        private static IntegerRect rcOf(int x0, int y0, int x1, int y1) =>
            new IntegerRect(new IntVector2(x0, y0), new IntVector2(x1, y1));

        public static void Run(Results o)
        {
            TestSupport.Touch();
            string strWork = Results.strWorkFolder();

            o.Case("values-inside-and-outside", () =>
            {
                using var oSize = new VoxelSize(1.0f);
                using var oSlice = new DensitySlice(rcOf(-2, -3, 5, 4), oSize);
                Expect(rcOf(-2, -3, 5, 4).ToString(), oSlice.oDataWindow().ToString());
                Expect((ushort)0, oSlice.usGetValue(new IntVector2(4, 3)), "a new slice holds 0");
                Expect((ushort)0, oSlice.usGetValue(new IntVector2(5, 0)), "outside");
                oSlice.SetValue(new IntVector2(-2, -3), 40000);
                oSlice.SetValue(new IntVector2(100, 100), 50000);
                Expect((ushort)40000, oSlice.usGetValue(new IntVector2(-2, -3)), "written");
                Expect((ushort)0, oSlice.usGetValue(new IntVector2(100, 100)), "outside stays the outside value");
                oSlice.Fill(1000);
                foreach (var vec in new[] { new IntVector2(0, 0), new IntVector2(-2, -3), new IntVector2(-50, 7), new IntVector2(5, 4) })
                    Expect((ushort)1000, oSlice.usGetValue(vec), $"after Fill at {vec}");
                Expect((ushort)1000, oSlice.usGetValue(new Vector2(0.5f, 0.5f)), "bilinear");
            });

            o.Case("statistics-follow-writes", () =>
            {
                using var oSize = new VoxelSize(2.0f);
                using var oSlice = new DensitySlice(rcOf(0, 0, 10, 10), oSize);
                Expect(true, oSlice.bIsEmpty(), "empty");
                // Two islands: 3 x 2 at (1, 1) and one voxel at (8, 8).
                for (int y = 1; y < 3; ++y)
                    for (int x = 1; x < 4; ++x)
                        oSlice.SetValue(new IntVector2(x, y), 65535);
                oSlice.SetValue(new IntVector2(8, 8), 0x8000);
                Expect(false, oSlice.bIsEmpty(), "not empty");
                Expect(7u, oSlice.nAboveHalfDensityVoxels(), "above half");
                Expect(6u, oSlice.nLargestIslandAreaVoxels(), "largest island");
                Expect(1u, oSlice.nSmallestIslandAreaVoxels(), "smallest island");
                Expect(8, oSlice.iWidthVoxels(), "width");
                Expect(8.0f, oSlice.fHeightVoxels(), "height");
                Expect(4.0f, oSlice.fWidthUnits(), "width in units");
                oSlice.Fill(0);
                Expect(true, oSlice.bIsEmpty(), "empty after Fill");
                Expect(0, oSlice.iWidthVoxels(), "no content");
            });

            o.Case("from-an-image", () =>
            {
                using var oSize = new VoxelSize(1.0f);
                // 4 x 3, black but for a white top-left pixel.
                using var oImage = new Image(4, 3, Image.nFormatRGB32, "black");
                oImage.SetColor(0, 0, 255, 255, 255);
                using (var oSlice = new DensitySlice(oImage, oSize, "red", false, new IntVector2(0, 0), 0))
                {
                    Expect(rcOf(0, 0, 256, 256).ToString(), oSlice.oDataWindow().ToString(), "whole bricks");
                    Expect((ushort)65535, oSlice.usGetValue(new IntVector2(0, 2)), "top-left pixel in the last row");
                    Expect((ushort)0, oSlice.usGetValue(new IntVector2(0, 0)), "bottom-left pixel");
                }
                using (var oInverted = new DensitySlice(oImage, oSize, "luma", true, new IntVector2(0, 0), 0))
                {
                    Expect((ushort)0, oInverted.usGetValue(new IntVector2(0, 2)), "white inverted");
                    Expect((ushort)65535, oInverted.usGetValue(new IntVector2(1, 2)), "black inverted");
                }
                foreach (var (fBackground, ushExpected) in new[] { (1.5f, (ushort)65535), (-1f, (ushort)0), (0.5f, (ushort)32768), (float.NaN, (ushort)0) })
                {
                    using var oSlice = new DensitySlice(oImage, oSize, "green", false, null, fBackground);
                    Expect((ushort)ushExpected, oSlice.usGetValue(new IntVector2(100, 100)), $"background {fBackground}");
                    Expect((ushort)ushExpected, oSlice.usGetValue(new IntVector2(-10000, 0)), $"outside value {fBackground}");
                    // Centred: the image starts at (-2, -1).
                    Expect((ushort)65535, oSlice.usGetValue(new IntVector2(-2, 1)), $"top-left pixel, background {fBackground}");
                }
                ExpectAPIException(() => new DensitySlice(oImage, oSize, "purple", false, null, 0), "unknown channel");
                using var oNoAlpha = new DensitySlice(oImage, oSize, "alpha", false, new IntVector2(0, 0), 0);
                Expect((ushort)65535, oNoAlpha.usGetValue(new IntVector2(0, 2)), "alpha without alpha: luminance");
            });

            o.Case("write-png", () =>
            {
                using var oSize = new VoxelSize(1.0f);
                using var oSlice = new DensitySlice(rcOf(0, 0, iPatternWidth, iPatternHeight), oSize);
                for (int y = 0; y < iPatternHeight; ++y)
                    for (int x = 0; x < iPatternWidth; ++x)
                        oSlice.SetValue(new IntVector2(x, y), (ushort)(SlicePatternLevel(x, y) * 257));
                Expect(true, oSlice.bWriteToImageFile(Path.Combine(strWork, "slice.png")));
                using Image oImage = oSlice.oAsImage(DensitySlice.nFormat8Bit);
                Expect((iPatternWidth, iPatternHeight), (oImage.iWidth(), oImage.iHeight()), "image size");
                Expect(SlicePatternLevel(3, 0), oImage.byGray(3, iPatternHeight - 1), "bottom-right pixel");
                Expect(false, oSlice.bWriteToImageFile(Path.Combine(strWork, "no-such-folder", "slice.png")), "unwritable path");
            });

            o.Case("copies", () =>
            {
                using var oSize = new VoxelSize(1.0f);
                using var oSlice = new DensitySlice(rcOf(0, 0, 8, 4), oSize);
                oSlice.Fill(0);
                oSlice.SetValue(new IntVector2(0, 0), 65535);
                oSlice.SetValue(new IntVector2(7, 3), 65535);
                using (var oExtended = oSlice.poExpandedCopy(new IntVector2(-4, 0), new IntVector2(12, 4), true))
                {
                    Expect(rcOf(-4, 0, 12, 4).ToString(), oExtended.oDataWindow().ToString(), "expanded rectangle");
                    Expect((ushort)65535, oExtended.usGetValue(new IntVector2(-3, 0)), "edge extended");
                    Expect((ushort)65535, oExtended.usGetValue(new IntVector2(11, 3)), "edge extended right");
                }
                using (var oPlain = oSlice.poExpandedCopy(new IntVector2(-4, 0), new IntVector2(12, 4), false))
                    Expect((ushort)0, oPlain.usGetValue(new IntVector2(-3, 0)), "edge filled with the outside value");
                using (var oResampled = oSlice.poResampledCopy(new IntVector2(16, 8)))
                    Expect(rcOf(-8, -4, 8, 4).ToString(), oResampled.oDataWindow().ToString(), "centred resample");
                using (var oMoved = oSlice.poResampledCopy(new IntVector2(8, 4), new IntVector2(10, 20)))
                {
                    Expect(rcOf(10, 20, 18, 24).ToString(), oMoved.oDataWindow().ToString(), "moved copy");
                    Expect((ushort)65535, oMoved.usGetValue(new IntVector2(10, 20)), "moved value");
                }
                using (var oTurned = oSlice.poRotatedCopy(180, new Vector2(4, 2)))
                    Expect(false, oTurned.bIsEmpty(), "rotated copy");
                using (VoxelSize oCopySize = oSlice.oVoxelSize())
                    Expect(1.0f, oCopySize.fVoxelsPerUnit(), "voxel size");
            });

            o.Case("hostile-rectangles-and-pointers", () =>
            {
                using var oSize = new VoxelSize(1.0f);
                API.SetExceptionsEnabled(false);
                try
                {
                    foreach (IntegerRect rc in new[] { rcOf(5, 0, 0, 5), rcOf(-2000000000, 0, 2000000000, 1), rcOf(0, int.MinValue, 1, int.MaxValue) })
                    {
                        API.ClearThreadError();
                        using var oSlice = new DensitySlice(rc, oSize);
                        Expect(false, oSlice.bIsObject(), $"{rc}");
                        ExpectTrue(API.strLastError().Contains("unusable rectangle"), $"{rc}: \"{API.strLastError()}\"");
                    }
                }
                finally
                {
                    API.SetExceptionsEnabled(true);
                }
                using var oSmall = new DensitySlice(rcOf(0, 0, 4, 4), oSize);
                oSmall.SetValue(new IntVector2(1, 1), 9);
                API.ClearThreadError();
                DensitySlice.Flat.DensitySlice_SetValue(oSmall.pHandle, IntPtr.Zero, 5);
                Expect("DensitySlice_SetValue: no position", API.strLastError());
                API.ClearThreadError();
                Expect((ushort)0, DensitySlice.Flat.DensitySlice_usGetValue(oSmall.pHandle, IntPtr.Zero));
                Expect("DensitySlice_usGetValue: no position", API.strLastError());
                API.ClearThreadError();
                Expect((ushort)0, DensitySlice.Flat.DensitySlice_usGetValue2(oSmall.pHandle, IntPtr.Zero));
                Expect("DensitySlice_usGetValue2: no position", API.strLastError());
                API.ClearThreadError();
                Expect(false, DensitySlice.Flat.DensitySlice_bWriteToImageFile2(oSmall.pHandle, Path.Combine(strWork, "x.png"), IntPtr.Zero, IntPtr.Zero));
                Expect("DensitySlice_bWriteToImageFile2: no minimum corner", API.strLastError());
                ExpectAPIException(() => oSmall.poResampledCopy(new IntVector2(-5, 4)), "unusable rectangle");
                ExpectAPIException(() => oSmall.poResampledCopy(new IntVector2(8, 8), new IntVector2(int.MaxValue - 2, 0)), "unusable rectangle");
                ExpectAPIException(() => oSmall.poExpandedCopy(new IntVector2(int.MinValue, 0), new IntVector2(int.MaxValue, 4), false),
                                   "unusable rectangle");
                Expect((ushort)9, oSmall.usGetValue(new IntVector2(1, 1)), "slice kept");
            });

            // The layer of a voxelized mesh read through the export, against the field's
            // voxels and the engine's own slice.
            o.Case("slice-of-the-voxelized-bunny", () =>
            {
                string strMesh = Path.Combine(Environment.GetEnvironmentVariable("PLEXA_TEST_DATA") ?? "", "mesh", "bunny-closed.stl");
                using ShaperInstance oOpen = ShaperInterface.oGetShaperInstance("OpenModelFile");
                Expect(true, oOpen.bSetParameterValue(oOpen.nParameterIndex("strFileName"), strMesh), "file name");
                Expect(true, oOpen.bProduceResult(), "opened: " + API.strLastError());
                using Geometry oMetres = oOpen.oGetGeometryReturn(0);
                // The file is in metres: scaled to millimetres, at one voxel per millimetre.
                using ShaperInstance oScale = ShaperInterface.oGetShaperInstance("SetScale");
                Expect(true, oScale.bSetParameterValue(oScale.nParameterIndex("geoInput"), oMetres), "scale input");
                Expect(true, oScale.bSetParameterValue(oScale.nParameterIndex("vecScale"), new Vector3(1000)), "scale");
                Expect(true, oScale.bProduceResult(), "scaled: " + API.strLastError());
                using Geometry oMesh = oScale.oGetGeometryReturn(0);
                float fBefore = DensityTestSupport.FlatTest_fRecipeVoxelsPerUnit();
                DensityTestSupport.FlatTest_SetRecipeVoxelsPerUnit(1);
                using ShaperInstance oVoxelize = ShaperInterface.oGetShaperInstance("Voxelize");
                Expect(true, oVoxelize.bSetParameterValue(oVoxelize.nParameterIndex("geoInput"), oMesh), "input");
                bool bVoxelized = oVoxelize.bProduceResult();
                DensityTestSupport.FlatTest_SetRecipeVoxelsPerUnit(fBefore);
                Expect(true, bVoxelized, "voxelized: " + API.strLastError());
                using DensityField oBunny = oVoxelize.oGetDensityReturn(0);
                Expect(false, oBunny.bIsEmpty(), $"bunny voxels ({strMesh}, window {oBunny.oDataWindow()}, {DensityTestSupport.FlatTest_fRecipeVoxelsPerUnit()} per unit)");
                IntegerBox oIso = oBunny.oIsoBoundingBox();
                int z = (oIso.vecMin.z + oIso.vecMax.z) / 2;
                using DensitySlice oSlice = oBunny.oGetSlice((uint)z);
                Expect(false, oSlice.bIsEmpty(), "middle layer");
                Expect(0L, DensityTestSupport.FlatTest_nSliceMismatches(oBunny.pHandle, z, oSlice.pHandle), "values that differ");
                // The same through the app: a few voxels read one by one.
                IntegerRect rc = oSlice.oDataWindow();
                for (int y = rc.vecMin.y; y < rc.vecMax.y; y += 7)
                    for (int x = rc.vecMin.x; x < rc.vecMax.x; x += 5)
                        Expect(oBunny.ushGetRawValue(new IntVector3(x, y, z)), oSlice.usGetValue(new IntVector2(x, y)), $"({x}, {y})");
                // Extruded back: the layer's inside voxels, two layers high.
                using VoxelSize oSliceSize = oSlice.oVoxelSize();
                using DensityField oExtruded = oBunny.oFromSlice(oSlice, 2u, oSliceSize);
                Expect(false, oExtruded.bIsEmpty(), "extruded layer");
            });
        }
    }
}
