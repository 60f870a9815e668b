// An example app that runs a finite cell simulation without a window: a cantilever beam of
// 10 x 1 x 1, clamped on its left face and loaded at its tip. It copies its model file and the
// two surfaces it names into "simulation-results" under the folder the program was started in,
// works there (paths in a model are relative to the working directory), runs the model's own
// result outputs, solves it once more for a solution object, writes that as VTK and logs the
// tip displacement beside the beam theory's value.
//
// The engine calls the one entry function below with a block of six pointers: receiver class,
// method, argument kinds, and the float, int and text arguments. A run without a window calls
// NonInteractiveApp.Program once.

using System;
using System.IO;
using System.Numerics;
using Kv;

namespace Korvane
{
    public static class EntryPoint
    {
        public static int CallMethod(IntPtr pBlock, int iSize)
        {
            // An exception must not leave this function: it would end the engine's process.
            try
            {
                var (strClass, strMethod) = EngineCall.oNames(pBlock);
                if (strClass == "NonInteractiveApp" && strMethod == "Program")
                    return Cantilever.iRun();
                return 0;
            }
            catch (APIException e)
            {
                API.Log("Cantilever", "The engine reported: " + e.Message);
                return 1;
            }
            catch (Exception e)
            {
                API.Log("Cantilever", "Failed: " + e.Message);
                return 2;
            }
        }
    }

    internal static class Cantilever
    {
        private static readonly string[] astrInputs = { "cantilever.json", "beam.stl", "tip.stl" };

        // The beam of the model file: length, Young's modulus, Poisson's ratio, tip load; a unit
        // square section.
        private const double dLength = 10.0, dE = 1000.0, dNu = 0.3, dLoad = 1.0;

        public static int iRun()
        {
            API.SetExceptionsEnabled(true);
            // The app's folder holds bin/Main.dll; the inputs lie beside Configuration.xml.
            string strApp = Path.GetDirectoryName(Path.GetDirectoryName(typeof(Cantilever).Assembly.Location));
            string strStart = Directory.GetCurrentDirectory();
            string strWork = Path.Combine(strStart, "simulation-results");
            Directory.CreateDirectory(strWork);
            foreach (string strName in astrInputs)
                File.Copy(Path.Combine(strApp, strName), Path.Combine(strWork, strName), true);

            Directory.SetCurrentDirectory(strWork);
            try
            {
                return iSolve();
            }
            finally
            {
                Directory.SetCurrentDirectory(strStart);
            }
        }

        private static int iSolve()
        {
            using var oModel = new SimulationModel();
            if (!oModel.bLoadModelFromFile("cantilever.json"))
            {
                API.Log("Cantilever", "The model file could not be loaded");
                return 1;
            }
            // The model's own outputs: the displacement on the beam's surface (cantilever.vtu),
            // the tip probes, the ranges, the domain integrals and the solution file.
            if (!oModel.bExecuteSimulation())
            {
                API.Log("Cantilever", "The simulation failed");
                return 1;
            }
            using SimulationSolution oSolution = oModel.oSolve();
            if (!oSolution.bIsValid())
            {
                API.Log("Cantilever", "The solve gave no solution");
                return 1;
            }
            oSolution.WriteToVTK("solution", new[] { SimulationField.Displacement, SimulationField.VonMises });

            float fTip = oSolution.fEvaluate(SimulationField.Displacement, 2, new Vector3(10.0f, 0.5f, 0.5f));
            // Bending plus shear of a beam with a unit square section: P L^3 / (3 E I) + P L / (k G A).
            double dI = 1.0 / 12.0, dG = dE / (2.0 * (1.0 + dNu));
            double dTheory = dLoad * Math.Pow(dLength, 3) / (3.0 * dE * dI) + dLoad * dLength / (5.0 / 6.0 * dG);
            API.Log("Cantilever", $"Tip displacement {fTip:R} (beam theory {dTheory:R})");
            return 0;
        }
    }
}
