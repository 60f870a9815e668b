// The project, its printer and its material from C#: recipes with custom data, temporary
// recipes, the resolution as the project, its recipe and an app shaper see it, material
// overrides, printer and material handles across a change of printer, returns, asset
// counts, previews, the recipe thread with an app shaper's density previewed, and a wait for
// the recipe thread from inside a shaper's body.

using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Numerics;
using System.Threading;
using Kv;
using static Korvane.GeometryTestSupport;
using static Korvane.Results;

namespace Korvane
{
    internal static class ProjectChecks
    {
        private const string strProfile =
            "<PrinterFamily family=\"Flat Family\" manufacturer=\"Korvane Test\" tray=\"wide\">" +
            "<Printer model=\"A\" voxelsPerUnit=\"20\" nozzle=\"0.4\">" +
            "<Material name=\"Resin\" density=\"1.1\"><Profile name=\"Fast\" speed=\"9\"/></Material></Printer>" +
            "<Printer model=\"B\"><Material name=\"Plain\"/></Printer></PrinterFamily>";

        private static float s_fBodyVoxelsPerUnit;
        private static string s_strWaitError;
        private static bool s_bRunningInBody;
        private static int s_nCounted;

        private static byte[] abyCustomData()
        {
            using ByteArray o = Project.oGetCustomData();
            return o.abyToArray();
        }

        private static void SetRecipe(string strRecipe, byte[] aby, bool bTemporary)
        {
            using var oData = new ByteArray();
            oData.SetBytes(aby);
            if (bTemporary)
                Project.SetTemporaryRecipe(strRecipe, oData);
            else
                Project.SetRecipe(strRecipe, oData);
            // Not running: returns once the action stack is idle.
            Project.WaitForRecipeThread();
        }

        // Runs the recipe on the recipe thread and waits for its end by polling, so that a
        // hang fails the check instead of the run.
        private static void RunRecipe(string strRecipe)
        {
            Project.SetRecipe(strRecipe);
            Project.WaitForRecipeThread();
            FlatTest_StartRecipeThread();
            var oWatch = Stopwatch.StartNew();
            while (Project.bRecipeThreadRunning() && oWatch.Elapsed < TimeSpan.FromSeconds(120))
                Thread.Sleep(5);
            ExpectTrue(!Project.bRecipeThreadRunning(), "the recipe thread ended");
            Project.WaitForRecipeThread();
        }

        private static void RegisterShapers()
        {
            ShaperInterface.RegisterShaper("CsProjectSphere", "pattern", "A sphere of radius 4 at the origin", () =>
            {
                using VoxelSize oSize = ShaperInterface.oVoxelSize();
                s_fBodyVoxelsPerUnit = oSize.fVoxelsPerUnit();
                int n = (int)Math.Ceiling(5 * s_fBodyVoxelsPerUnit);
                using var oField = new DensityField(new IntegerBox(new IntVector3(-n, -n, -n), new IntVector3(n, n, n)), oSize);
                oField.Sphere(new Vector3(0, 0, 0), 4, true, false);
                ShaperInterface.Return(0, oField);
                return true;
            });
            using (var oReturn = new DensityParameter(""))
                ShaperInterface.RegisterReturn("CsProjectSphere", oReturn);
            ShaperInterface.RegisterShaper("CsProjectWaits", "output", "Waits for the recipe thread it runs on", () =>
            {
                s_strWaitError = Reported(() => Project.WaitForRecipeThread());
                s_bRunningInBody = Project.bRecipeThreadRunning();
                return true;
            });
            ShaperInterface.RegisterShaper("CsProjectAbort", "output", "Aborts the running recipe", () =>
            {
                Project.AbortCurrentRecipe();
                return true;
            });
            ShaperInterface.RegisterShaper("CsProjectCount", "output", "Counts its runs", () =>
            {
                ++s_nCounted;
                return true;
            });
        }

        public static void Run(Results o)
        {
            TestSupport.Touch();
            RegisterShapers();

            o.Case("return-index-3-leaves-empty-entries", () =>
            {
                Expect(0, FlatTest_nProjectReturns(), "a recipe without returns");
                using var oLattice = new Lattice();
                oLattice.AddNode(new Vector3(1, 2, 3), 1);
                Project.Return(3, (Geometry)oLattice);
                Expect(4, FlatTest_nProjectReturns());
                ExpectSequence(new[] { 0, 0, 0, 1 }, Enumerable.Range(0, 4).Select(FlatTest_nProjectReturnItems));
                // The numbered forms take only their own kind.
                using var oCloud = new OrientedPointCloud();
                Expect("Project_Return2: invalid handle", Reported(() => Project.Flat.Project_Return2(1, oCloud.pHandle)));
                Project.Return(1, oCloud);
                Expect(1, FlatTest_nProjectReturnItems(1));
            });

            o.Case("recipe-with-custom-data", () =>
            {
                var aby = new byte[] { 1, 2, 3, 0, 255 };
                SetRecipe("", aby, false);
                ExpectSequence(aby, abyCustomData());
                // The copy is the app's: changing it leaves the recipe's.
                using (ByteArray oCopy = Project.oGetCustomData())
                    oCopy.SetBytes(new byte[] { 9 });
                ExpectSequence(aby, abyCustomData());
            });

            o.Case("temporary-recipe-purged", () =>
            {
                var abyA = new byte[] { 0xA };
                var abyB = new byte[] { 0xB, 0xB };
                SetRecipe("", abyA, false);
                SetRecipe("", abyB, true);
                ExpectSequence(abyB, abyCustomData());
                // Undone, the temporary step waits to be redone or purged; undo stops at it.
                FlatTest_UndoProject();
                ExpectSequence(abyA, abyCustomData(), "undo of the temporary step");
                FlatTest_UndoProject();
                ExpectSequence(abyA, abyCustomData(), "no undo past the temporary step");
                Expect(0, Project.Flat.Project_PurgeTemporaryRecipe());
                ExpectSequence(abyA, abyCustomData(), "purging restores nothing");
                FlatTest_RedoProject();
                ExpectSequence(abyA, abyCustomData(), "nothing left to redo");
                // Without the purge the temporary step comes back.
                SetRecipe("", abyB, true);
                FlatTest_UndoProject();
                FlatTest_RedoProject();
                ExpectSequence(abyB, abyCustomData(), "redo without a purge");
            });

            o.Case("voxels-per-unit-everywhere", () =>
            {
                float fBefore = Project.fVoxelsPerUnit();
                using (VoxelSize oSize = ShaperInterface.oVoxelSize())
                    oSize.fVoxelsPerUnit();
                try
                {
                    Project.SetVoxelsPerUnit(7.5f);
                    Expect(7.5f, Project.fVoxelsPerUnit());
                    Expect(7.5f, DensityTestSupport.FlatTest_fRecipeVoxelsPerUnit(), "the recipe");
                    using (VoxelSize oSize = ShaperInterface.oVoxelSize())
                        Expect(7.5f, oSize.fVoxelsPerUnit(), "an app shaper outside a run");
                    Project.SetVoxelSize(0.25f);
                    Expect(4.0f, Project.fVoxelsPerUnit());
                    using (VoxelSize oSize = ShaperInterface.oVoxelSize())
                        Expect(4.0f, oSize.fVoxelsPerUnit(), "an app shaper after SetVoxelSize");
                    Project.SetVoxelsPerUnit(7.5f);
                    Expect("7.5", Project.strGetProperty("VoxelsPerUnit", ""), "the property");
                }
                finally
                {
                    Project.SetVoxelsPerUnit(fBefore > 0 ? fBefore : 10);
                }
            });

            o.Case("properties", () =>
            {
                Project.SetProperty("FlatKey", "2.5");
                Expect("2.5", Project.strGetProperty("flatkey", "none"));
                Expect(2.5, Project.dGetProperty("FLATKEY", 0));
                Expect(true, Project.bGetProperty("flatkey", false));
                Expect("none", Project.strGetProperty("flat-missing", "none"));
                Expect(-1.0, Project.dGetProperty("flat-missing", -1));
                Expect(false, Project.bGetProperty("flat-missing", false));
                Expect("", Project.strFileName(), "never saved");
            });

            o.Case("material-override-and-clear", () =>
            {
                Project.OverrideMaterialProperty("Speed", "fast");
                Expect(true, FlatTest_bOverrideIs("speed", "fast"));
                Project.ClearOverriddenProperty("SPEED");
                Expect(true, FlatTest_bOverrideIs("speed", ""), "cleared");
                Project.OverrideMaterialProperty("speed", "slow");
                Expect(true, FlatTest_bOverrideIs("Speed", "slow"));
                Project.OverrideMaterialProperty("speed", "");
                Expect(true, FlatTest_bOverrideIs("speed", ""), "an empty value removes it");
            });

            o.Case("printer-handles-across-a-change", () =>
            {
                string strPath = Path.Combine(Results.strWorkFolder(), "FlatFamily.xml");
                File.WriteAllText(strPath, strProfile);
                Expect(true, FlatTest_bUsePrinterFromFile(strPath, 0));
                Printer oFirst = Project.oPrinter();
                using Printer oSecond = Project.oPrinter();
                Expect("A", oFirst.strModel());
                oFirst.Dispose();
                Expect("A", oSecond.strModel(), "the other handle after one was disposed");
                Expect("Flat Family", oSecond.strFamily());
                Expect("Korvane Test", oSecond.strManufacturer());
                Expect("A,B", oSecond.strPrinterList());
                using (VoxelSize oSize = oSecond.oDefaultVoxelSize())
                    Expect(20.0f, oSize.fVoxelsPerUnit());
                Expect("wide", oSecond.strGetProperty("Tray", "x"), "the family's value");
                Expect(0.4, oSecond.dGetProperty("nozzle", 0));
                Expect(true, oSecond.bGetProperty("flat-missing", true));
                oSecond.SetProperty("nozzle", "0.6");
                Expect(0.6, oSecond.dGetProperty("NOZZLE", 0));

                using Material oMaterial = Project.oMaterial();
                Expect(true, oMaterial.bIsObject());
                Expect(1.1, oMaterial.dGetProperty("density", 0));
                // Defined only in a profile: not found without one.
                Expect(-1.0, oMaterial.dGetProperty("speed", -1));
                Expect("9", oMaterial.strGetProperty("speed", "none", "Fast", 0));
                Expect("Fast", oMaterial.strPrintingProfiles());
                oMaterial.SetProperty("speed", "11", "Fast", 0);
                Expect("11", oMaterial.strGetProperty("speed", "none", "Fast", 0));

                Expect(true, FlatTest_bUsePrinterFromFile(strPath, 1));
                Expect("A", oSecond.strModel(), "the old handle after a change of printer");
                Expect(1.1, oMaterial.dGetProperty("density", 0), "the old material handle");
                using (Printer oNow = Project.oPrinter())
                    Expect("B", oNow.strModel());
            });

            o.Case("fallback-family-printer-list-empty", () =>
            {
                FlatTest_UseFallbackPrinter();
                using Printer oPrinter = Project.oPrinter();
                Expect("Generic FDM Printer", oPrinter.strModel());
                Expect("", oPrinter.strPrinterList());
                Expect(new Vector3(200, 200, 200), oPrinter.vecPrintVolumeSize());
            });

            o.Case("ref-count-decrease-at-zero", () =>
            {
                const string strAsset = "Flat/asset.png";
                Expect(0, Project.nGetRefCount(strAsset));
                Expect(0, Project.nDecreaseRefCount(strAsset), "at 0 it stays 0");
                Expect(1, Project.nIncreaseRefCount(strAsset));
                Expect(2, Project.nIncreaseRefCount(strAsset));
                Expect(1, Project.nDecreaseRefCount(strAsset));
                Project.SetRefCount(strAsset, 5);
                Expect(5, Project.nGetRefCount(strAsset));
            });

            o.Case("preview-clearing-false-and-true", () =>
            {
                Project.ClearPreviewGeometry(true);
                Expect(0, FlatTest_nPreviews());
                using var oLattice = new Lattice();
                oLattice.AddNode(new Vector3(0, 0, 0), 1);
                using var oCloud = new OrientedPointCloud();
                oCloud.AddPoint(new Vector3(0, 0, 0), new Vector3(0, 0, 1), 0);
                Project.AddPreviewGeometry(oLattice, "red", true, false);
                using (Geometry oCloudGeometry = oCloud.oAsGeometry())
                    Project.AddPreviewGeometry(oCloudGeometry, "#00ff00", false, false);
                Expect(2, FlatTest_nPreviews());
                Project.ClearPreviewGeometry(false);
                Expect(2, FlatTest_nPreviews(), "removed at the next update only");
                Project.ClearPreviewGeometry(true);
                Expect(0, FlatTest_nPreviews(), "removed at once");
                Project.AddPreviewGeometry(oLattice, "", false, false);
                Project.ClearSpecificPreviewGeometry(oLattice, false);
                Expect(1, FlatTest_nPreviews());
                Project.RestorePreviewGeometry();
                Project.ClearSpecificPreviewGeometry(oLattice, true);
                Expect(0, FlatTest_nPreviews());
            });

            o.Case("variables-joined", () =>
            {
                API.SetVariable("FlatZeta", "1");
                API.SetVariable("flatalpha", "2");
                string str = Project.strGetVariables();
                string[] astr = str.Split(',');
                ExpectTrue(astr.All(s => s.Length > 0), $"no empty names in \"{str}\"");
                ExpectTrue(astr.Contains("flatzeta") && astr.Contains("flatalpha"), $"both names in \"{str}\"");
                ExpectSequence(astr.OrderBy(s => s, StringComparer.Ordinal), astr, "in name order");
            });

            o.Case("recipe-thread-run-and-density-previewed", () =>
            {
                float fBefore = Project.fVoxelsPerUnit();
                try
                {
                    Expect(false, Project.bHasPreviewedDensity());
                    (IntPtr p, string strError) = Reported(() => Project.Flat.Project_oGetPreviewedDensity());
                    Expect("oGetPreviewedDensity: No density is previewed", strError);
                    Handle.Shared.ShaperInstance__Dispose(p);

                    Project.SetVoxelsPerUnit(5);
                    RunRecipe("a = CsProjectSphere(); PreviewDensity(a);");
                    Expect(5.0f, s_fBodyVoxelsPerUnit, "the app shaper's voxel size");
                    Expect(true, Project.bHasPreviewedDensity());
                    using DensityField oField = Project.oGetPreviewedDensity();
                    using DensityProperties oProperties = oField.oCalculateProperties();
                    double dExact = 4.0 / 3 * Math.PI * 64, dTolerance = 0.5 * 4 * Math.PI * 16 / 5;
                    double dGot = oProperties.dVolume() * 1000;
                    ExpectTrue(Math.Abs(dGot - dExact) <= dTolerance, $"previewed sphere: {dGot} mm3, exact {dExact}");
                }
                finally
                {
                    Project.SetVoxelsPerUnit(fBefore > 0 ? fBefore : 10);
                }
            });

            o.Case("abort-stops-before-the-next-step", () =>
            {
                s_nCounted = 0;
                RunRecipe("CsProjectCount(); CsProjectAbort(); CsProjectCount();");
                Expect(1, s_nCounted);
            });

            o.Case("wait-from-a-shaper-body-reported", () =>
            {
                s_strWaitError = null;
                RunRecipe("CsProjectWaits();");
                ExpectTrue(s_strWaitError != null && s_strWaitError.Contains("called on the recipe thread"),
                           $"reported in the body: {s_strWaitError}");
                Expect(true, s_bRunningInBody, "the thread was running meanwhile");
            });
        }
    }
}
