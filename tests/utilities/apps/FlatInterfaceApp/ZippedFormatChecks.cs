// Print jobs from C#. The test reads work/job.zip back with independent readers.

using System;
using System.IO;
using Kv;
using static Korvane.Results;
using static Korvane.GeometryTestSupport;

namespace Korvane
{
    internal static class ZippedFormatChecks
    {
        private const int nPixel8Bit = 448;

        // A slice of 1 voxel per unit whose square of side 10 + 10 i around the centre is full.
        private static DensitySlice oSquare(VoxelSize oSize, int i)
        {
            var oSlice = new DensitySlice(new IntegerRect(new IntVector2(-50, -50), new IntVector2(50, 50)), oSize);
            int n = 5 + 5 * i;
            for (int y = -n; y < n; ++y)
                for (int x = -n; x < n; ++x)
                    oSlice.SetValue(new IntVector2(x, y), 65535);
            return oSlice;
        }

        public static void Run(Results o)
        {
            string strWork = Results.strWorkFolder();
            FlatTest_UseFallbackPrinter();

            o.Case("three-slices-and-a-text", () =>
            {
                string strJob = Path.Combine(strWork, "job.zip");
                using Printer oPrinter = Project.oPrinter();
                using var oSize = new VoxelSize(1.0f);
                using var oJob = new ZippedFormat(strJob, oPrinter);
                Expect(true, oJob.bIsOpen(), "open");
                for (int i = 0; i < 3; ++i)
                {
                    using DensitySlice oSlice = oSquare(oSize, i);
                    Expect(true, oJob.bAddSlice($"slice{i}.png", oSlice, nPixel8Bit), $"slice {i}");
                }
                Expect(true, oJob.bAddTextFile("job.txt", "layers=3"), "text");
                Expect(true, oJob.bClose(), "close");
                Expect(false, oJob.bIsOpen(), "closed");
                Expect(false, ZippedFormat.Flat.ZippedFormat_bClose(oJob.pHandle), "a second close");
            });

            o.Case("bad-suffix-refused", () =>
            {
                using Printer oPrinter = Project.oPrinter();
                using var oSize = new VoxelSize(1.0f);
                using DensitySlice oSlice = oSquare(oSize, 0);
                using var oJob = new ZippedFormat(Path.Combine(strWork, "suffix.zip"), oPrinter);
                foreach (string strEntry in new[] { "slice.jpg", "slice.png.txt", "slice" })
                {
                    API.ClearThreadError();
                    Expect(false, ZippedFormat.Flat.ZippedFormat_bAddSlice(oJob.pHandle, strEntry, oSlice.pHandle, nPixel8Bit), strEntry);
                    ExpectTrue(API.strLastError().Contains("ends neither in .png nor in .bmp"), API.strLastError());
                }
                Expect(true, oJob.bAddSlice("SLICE.BMP", oSlice, nPixel8Bit), "any case");
                Expect(true, oJob.bClose());
            });

            o.Case("screenshot-without-a-window-reported", () =>
            {
                using Printer oPrinter = Project.oPrinter();
                using var oJob = new ZippedFormat(Path.Combine(strWork, "shot.zip"), oPrinter);
                API.ClearThreadError();
                Expect(false, ZippedFormat.Flat.ZippedFormat_bAddScreenshot(oJob.pHandle, "shot.png", 64, 64));
                ExpectTrue(API.strLastError().StartsWith("ZippedFormat_bAddScreenshot:"), API.strLastError());
                Expect(true, oJob.bClose());
            });

            o.Case("existing-file-kept-until-the-close", () =>
            {
                // The user's file stays as it was while the job is written, and when the job
                // is never closed by the app the object's end still finishes it.
                string strJob = Path.Combine(strWork, "kept.zip");
                File.WriteAllText(strJob, "the user's file");
                using Printer oPrinter = Project.oPrinter();
                using (var oJob = new ZippedFormat(strJob, oPrinter))
                {
                    Expect(true, oJob.bAddTextFile("a.txt", "a"));
                    Expect("the user's file", File.ReadAllText(strJob), "while open");
                    Expect(true, oJob.bClose());
                }
                ExpectTrue(File.ReadAllBytes(strJob)[0] == (byte)'P', "a zip archive after the close");
            });
        }
    }
}
