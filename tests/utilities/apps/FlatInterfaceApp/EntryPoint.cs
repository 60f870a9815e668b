// The flat interface's test app. The engine runs NonInteractiveApp.Program, which runs the
// checks of the families named in PLEXA_FLAT_FAMILIES (comma-separated) and writes one line
// per check to the file PLEXA_FLAT_RESULTS: "ok <family> <case>" or
// "FAIL <family> <case>: expected ... got ...". Files the checks write go below
// PLEXA_FLAT_WORK. What the checks need of C++ beyond the exports (structures, handles no
// export makes, engine state) comes from the native test library beside the assembly.
//
// Adding a family: a file <Family>Checks.cs with a static Run(Results) and a line in
// s_mapFamilies.

using System;
using System.Collections.Generic;

namespace Korvane
{
    public static class EntryPoint
    {
        private static readonly Dictionary<string, Action<Results>> s_mapFamilies = new Dictionary<string, Action<Results>>
        {
            ["Conventions"] = ConventionChecks.Run,
            ["Structures"] = StructureChecks.Run,
            ["API"] = APIChecks.Run,
            ["CoreConfiguration"] = CoreConfigurationChecks.Run,
            ["ActionProgress"] = ActionProgressChecks.Run,
            ["Image"] = ImageChecks.Run,
            ["ByteArray"] = ByteArrayChecks.Run,
            ["ShaperInstance"] = ShaperChecks.RunInstances,
            ["ShaperParameter"] = ShaperChecks.RunParameters,
            ["AppShapers"] = ShaperChecks.RunAppShapers,
            ["OperandCache"] = ShaperChecks.RunOperandCache,
            ["ShaperWrappers"] = ShaperChecks.RunWrappers,
            ["DensityField"] = DensityFieldChecks.Run,
            ["DensityGeometry"] = DensityGeometryChecks.Run,
            ["VoxelSize"] = VoxelSizeChecks.Run,
            ["DensitySlice"] = DensitySliceChecks.Run,
            ["DensityTextureGenerator"] = DensityTextureGeneratorChecks.Run,
            ["Mesh"] = MeshChecks.Run,
            ["Lattice"] = LatticeChecks.Run,
            ["Project"] = ProjectChecks.Run,
            ["UVMap"] = MapChecks.Run,
            ["ImplicitPattern"] = PatternChecks.Run,
            ["ImplicitVoxelizer"] = VoxelizerChecks.Run,
            ["DensitySurface"] = DensitySurfaceChecks.Run,
            ["LatticeFillAndPoints"] = LatticeFillChecks.Run,
            ["Optimizer"] = OptimizerChecks.Run,
            ["NiftiFile"] = NiftiFileChecks.Run,
            ["ZippedFormat"] = ZippedFormatChecks.Run,
            ["SimulationModel"] = SimulationModelChecks.Run,
            ["SimulationSolution"] = SimulationSolutionChecks.Run,
            ["UserInterface"] = UserInterfaceChecks.Run,
            ["UserInterfaceWithoutWindow"] = UserInterfaceChecks.RunWithoutWindow,
        };

        // The families PLEXA_FLAT_FAMILIES names, in its order.
        private static void RunFamilies(Results oResults)
        {
            string strFamilies = Environment.GetEnvironmentVariable("PLEXA_FLAT_FAMILIES") ?? "";
            foreach (string strFamily in strFamilies.Split(',', StringSplitOptions.RemoveEmptyEntries))
            {
                if (s_mapFamilies.TryGetValue(strFamily, out Action<Results> fnRun))
                    oResults.RunFamily(strFamily, fnRun);
                else
                    oResults.Write($"FAIL {strFamily} family: no checks for it");
            }
        }

        // The engine's call block: six pointers (class, method, kinds, floats, ints, texts); the
        // program call has no arguments.
        public static int CallMethod(IntPtr pBlock, int iSize)
        {
            // An exception leaving this function ends the engine's process: answer a code.
            try
            {
                if (iSize != 6 * IntPtr.Size)
                    return 98;
                var (strClass, strMethod) = Kv.EngineCall.oNames(pBlock);

                var oResults = new Results(Environment.GetEnvironmentVariable("PLEXA_FLAT_RESULTS"));
                if (strClass == "NonInteractiveApp" && strMethod == "Program")
                {
                    RunFamilies(oResults);
                    return 0;
                }
                // With a window: the UI's onCreate asks for the checks, which run on this
                // thread while the main thread paints; the program ends after them.
                if (strClass == "Program" && strMethod == "RunChecks")
                {
                    RunFamilies(oResults);
                    oResults.Write("end of checks");
                    Kv.API.ExecuteCommand("Application.Exit()");
                    return 0;
                }
                if (strClass == "CallbacksInternal" && strMethod == "CloseApp")
                    Kv.API.ExecuteCommand("Application.Exit()");
                return 0;
            }
            catch (Exception)
            {
                return 99;
            }
        }
    }
}
