// Zipped volume textures. The test reads the archives back with Python's zipfile and compares
// the first with the one the engine writes for the same field.

using System;
using System.IO;
using System.Numerics;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class DensityTextureGeneratorChecks
    {
        // A sphere of radius 3 units at (4, 4, 4) in a field of 10 voxels per unit.
        private static DensityField oSphere(VoxelSize oSize)
        {
            var oField = new DensityField(new IntegerBox(new IntVector3(0, 0, 0), new IntVector3(80, 80, 80)), oSize);
            oField.Sphere(new Vector3(4, 4, 4), 3, true, false);
            return oField;
        }

        public static void Run(Results o)
        {
            string strWork = strWorkFolder();

            o.Case("sphere-texture", () =>
            {
                using var oSize = new VoxelSize(10.0f);
                using DensityField oField = oSphere(oSize);
                Expect(true, DensityTextureGenerator.bGenerate(oField, 2048, 8, 0, Path.Combine(strWork, "texture.zip")));
            });

            o.Case("random-colours-at-five-bits", () =>
            {
                using var oSize = new VoxelSize(10.0f);
                using DensityField oField = oSphere(oSize);
                Expect(true, DensityTextureGenerator.bGenerateWithRandomColor(oField, 2048, 5, 0, Path.Combine(strWork, "random.zip")));
            });

            o.Case("invalid-precision-refused", () =>
            {
                using var oSize = new VoxelSize(10.0f);
                using DensityField oField = oSphere(oSize);
                string strPath = Path.Combine(strWork, "refused.zip");
                bool bExceptions = API.bExceptionsEnabled();
                API.SetExceptionsEnabled(false);
                Expect(false, DensityTextureGenerator.bGenerate(oField, 2048, 6, 0, strPath));
                Expect("Error building texture - invalid precision", API.strLastError(true));
                Expect(false, DensityTextureGenerator.bGenerateWithRandomColor(null, 2048, 8, 0, strPath));
                API.SetExceptionsEnabled(bExceptions);
                Expect(false, File.Exists(strPath));
            });
        }
    }
}
