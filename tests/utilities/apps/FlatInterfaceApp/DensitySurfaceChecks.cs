// Density surfaces from C#: a region of a block's surface selected by a density boundary
// (shared: cut to the block in place), by a lattice and by a UV map; the STL export written
// beside its file (the test reads it back with an independent mesh checker).

using System;
using System.IO;
using System.Numerics;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class DensitySurfaceChecks
    {
        private static IntegerBox oBox(int x0, int y0, int z0, int x1, int y1, int z1) =>
            new IntegerBox(new IntVector3(x0, y0, z0), new IntVector3(x1, y1, z1));

        public static void Run(Results o)
        {
            float fOldVoxelsPerUnit = DensityTestSupport.FlatTest_fRecipeVoxelsPerUnit();
            DensityTestSupport.FlatTest_SetRecipeVoxelsPerUnit(PatternChecks.fVoxelsPerUnit);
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
            using var oSize = new VoxelSize(PatternChecks.fVoxelsPerUnit);

            o.Case("density-boundary-selects-and-is-shared", () =>
            {
                using DensityField oBase = PatternChecks.oBlock();
                IntegerBox oBlockBox = oBase.oBoundingBox();
                int zCut = (oBlockBox.vecMin.z + oBlockBox.vecMax.z) / 2;
                // A slab over the upper half, wider than the block.
                var oSlab = oBox(oBlockBox.vecMin.x - 8, oBlockBox.vecMin.y - 8, zCut, oBlockBox.vecMax.x + 8, oBlockBox.vecMax.y + 8,
                                 oBlockBox.vecMax.z + 8);
                using var oBoundary = new DensityField(oSlab, oSize);
                oBoundary.AxisAlignedBox(oSlab, DensityField.nUnion, false);
                long nBefore = PatternTestSupport.nSolid(oBoundary);
                using var oSurface = new DensitySurface(oBase);
                oSurface.AddSurfaceBoundary(oBoundary);
                using DensityField oSkin = oSurface.oGenerateDensityField();
                long nSkin = PatternTestSupport.nSolid(oSkin);
                ExpectTrue(nSkin > 0, "a skin");
                var oLower = oBox(oBlockBox.vecMin.x - 4, oBlockBox.vecMin.y - 4, oBlockBox.vecMin.z - 4, oBlockBox.vecMax.x + 4,
                                  oBlockBox.vecMax.y + 4, zCut - 3);
                Expect(0L, PatternTestSupport.nSolidIn(oSkin, oLower, 0, 0, out _), "nothing below the boundary");
                long nAfter = PatternTestSupport.nSolid(oBoundary);
                ExpectTrue(nAfter < nBefore, $"the boundary's own field was cut to the block: {nBefore} then {nAfter}");
                o.Write($"info surface skin {nSkin} boundary {nBefore} then {nAfter}");

                string strPath = Path.Combine(Results.strWorkFolder(), "surface.stl");
                oSurface.ExportToSTL(strPath);
                byte[] ab = File.ReadAllBytes(strPath);
                ExpectTrue(ab.Length >= 84, "a header and a count");
                uint nTriangles = BitConverter.ToUInt32(ab, 80);
                ExpectTrue(nTriangles > 0, "triangles");
                Expect(84L + 50L * nTriangles, (long)ab.Length, "binary STL size");
            });

            o.Case("nothing-selected-keeps-the-old-file", () =>
            {
                using DensityField oBase = PatternChecks.oBlock();
                using var oFar = new DensityField(oBox(200, 200, 200, 220, 220, 220), oSize);
                oFar.AxisAlignedBox(oBox(200, 200, 200, 220, 220, 220), DensityField.nUnion, false);
                using var oSurface = new DensitySurface(oBase);
                oSurface.AddSurfaceBoundary(oFar);
                using DensityField oSkin = oSurface.oGenerateDensityField();
                Expect(0L, PatternTestSupport.nSolid(oSkin), "no skin");
                string strPath = Path.Combine(Results.strWorkFolder(), "kept.stl");
                File.WriteAllText(strPath, "the user's file");
                API.ClearThreadError();
                DensitySurface.Flat.DensitySurface_ExportToSTL(oSurface.pHandle, strPath);
                ExpectTrue(API.strLastError().Contains("The mesh has no triangles."), "reported: " + API.strLastError());
                Expect("the user's file", File.ReadAllText(strPath), "file kept");
            });

            o.Case("lattice-and-map-boundaries", () =>
            {
                using DensityField oBase = PatternChecks.oBlock();
                BoundingBox oUnits = oBase.oUnitBoundingBox();
                using var oLattice = new Lattice();
                oLattice.AddNode(new Vector3(0, 0, oUnits.vecMax.Z), 4);
                using (var oSurface = new DensitySurface(oBase))
                {
                    oSurface.AddSurfaceBoundary((Geometry)oLattice);
                    using DensityField oSkin = oSurface.oGenerateDensityField();
                    long n = PatternTestSupport.nSolid(oSkin);
                    ExpectTrue(n > 0, "a skin where the sphere meets the top");
                    IntegerBox oBlockBox = oBase.oBoundingBox();
                    var oLower = oBox(oBlockBox.vecMin.x - 4, oBlockBox.vecMin.y - 4, oBlockBox.vecMin.z - 4, oBlockBox.vecMax.x + 4,
                                      oBlockBox.vecMax.y + 4, oBlockBox.vecMax.z - 12);
                    Expect(0L, PatternTestSupport.nSolidIn(oSkin, oLower, 0, 0, out _), "only near the sphere");
                }
                using var oImage = new Image(32, 32, Image.nFormatGrayscale8, "#ffffff");
                using var oMap = new UVMap(oImage, "luma", false, 0);
                using (var oSurface = new DensitySurface(oBase))
                {
                    oSurface.AddSurfaceBoundary(oMap);
                    using DensityField oSkin = oSurface.oGenerateDensityField();
                    ExpectTrue(PatternTestSupport.nSolid(oSkin) > 0, "a skin seen through the white map");
                }
            });
        }
    }
}
