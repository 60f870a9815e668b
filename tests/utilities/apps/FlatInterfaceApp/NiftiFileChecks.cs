// NIfTI label volumes from C#. The test writes work/labels.nii with an independent writer
// and compares the voxel counts written here ("info nifti <labels> <count>") with its own.

using System;
using System.IO;
using System.Numerics;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class NiftiFileChecks
    {
        private static long nSolidVoxels(string strPath, string strLabels)
        {
            using var oFile = new NiftiFile(strPath, strLabels);
            using DensityField oField = oFile.oLoadIntoDensityField();
            ExpectTrue(oField.bIsObject(), $"a field for \"{strLabels}\"");
            // The count is brought up to date by simplifying.
            oField.Simplify();
            return oField.lnAboveHalfDensityVoxels();
        }

        public static void Run(Results o)
        {
            string strLabels = Path.Combine(Results.strWorkFolder(), "labels.nii");

            o.Case("labels-split-at-commas-empty-parts-dropped", () =>
            {
                long n3 = nSolidVoxels(strLabels, "3"), n7 = nSolidVoxels(strLabels, "7");
                long n37 = nSolidVoxels(strLabels, "3,,7");
                ExpectTrue(n3 > 0 && n7 > 0, $"labels 3 and 7 present: {n3} {n7}");
                Expect(n3 + n7, n37, "3,,7 keeps 3 and 7");
                Expect(n37, nSolidVoxels(strLabels, ",7,3,"), "order and outer commas");
                o.Write($"info nifti 3 {n3}");
                o.Write($"info nifti 7 {n7}");
                o.Write($"info nifti 3+7 {n37}");
                for (int i = 0; i < 9; ++i)
                    if (i != 3 && i != 7)
                        o.Write($"info nifti {i} {nSolidVoxels(strLabels, i.ToString())}");
            });

            o.Case("empty-list-keeps-none", () =>
            {
                Expect(0L, nSolidVoxels(strLabels, ""), "empty list");
                Expect(0L, nSolidVoxels(strLabels, ",,"), "only commas");
            });

            o.Case("part-that-is-no-number-reads-as-zero", () =>
            {
                long n0 = nSolidVoxels(strLabels, "0");
                ExpectTrue(n0 > 0, "label 0 present");
                Expect(n0, nSolidVoxels(strLabels, "abc"), "abc");
                Expect(n0 + nSolidVoxels(strLabels, "5"), nSolidVoxels(strLabels, "5,x"), "5,x");
            });

            o.Case("original-origin-and-voxel-size", () =>
            {
                // Voxel centres from (2, -3, 4) at 0.5 mm: the first voxel's corner half a
                // voxel before it.
                using var oFile = new NiftiFile(strLabels, "1");
                Expect(new Vector3(0.5f, 0.5f, 0.5f), oFile.vecGetOriginalVoxelSize(), "voxel size");
                Expect(new Vector3(1.75f, -3.25f, 3.75f), oFile.vecGetOriginalOrigin(), "origin");
                oFile.LogNiftiProperties();
            });

            o.Case("each-load-a-new-field", () =>
            {
                using var oFile = new NiftiFile(strLabels, "3");
                using DensityField oA = oFile.oLoadIntoDensityField();
                using DensityField oB = oFile.oLoadIntoDensityField();
                oB.Simplify();
                long n = oB.lnAboveHalfDensityVoxels();
                ExpectTrue(n > 0, "label 3 present");
                oA.Clear();
                oA.Simplify();
                oB.Simplify();
                Expect(0L, oA.lnAboveHalfDensityVoxels(), "cleared");
                Expect(n, oB.lnAboveHalfDensityVoxels(), "the other field");
            });

            o.Case("unreadable-file-gives-a-handle-and-no-field", () =>
            {
                string strJunk = Path.Combine(Results.strWorkFolder(), "junk.nii");
                File.WriteAllText(strJunk, "no volume here");
                foreach (string strPath in new[] { strJunk, Path.Combine(Results.strWorkFolder(), "missing.nii") })
                {
                    IntPtr h = NiftiFile.Flat.NiftiFile_NiftiFile(strPath, "1");
                    using var oFile = new NiftiFile(h);
                    Expect(true, NiftiFile.Flat.NiftiFile__bIsObject(h), "a handle for " + strPath);
                    Expect(Vector3.Zero, oFile.vecGetOriginalVoxelSize(), "no voxel size");
                    API.ClearThreadError();
                    using var oField = new DensityField(NiftiFile.Flat.NiftiFile_oLoadIntoDensityField(h));
                    Expect(false, oField.bIsObject(), "no field");
                    Expect("NiftiFile_oLoadIntoDensityField: the file is no readable NIfTI label volume", API.strLastError());
                }
            });
        }
    }
}
