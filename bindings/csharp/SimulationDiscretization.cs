// Cell and voxel resolution of an analysis, and its linear solver.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class SimulationDiscretization : Handle
    {
        public SimulationDiscretization(IntPtr pHandle) : base(pHandle) { }
        public SimulationDiscretization() : base(API.CallHandle(() => Flat.SimulationDiscretization_SimulationDiscretization())) { }
        public SimulationDiscretization(SimulationDiscretization oSource)
            : base(API.CallHandle(() => Flat.SimulationDiscretization_SimulationDiscretization2(oSource.pHandle))) { }

        // Finite cells per axis; (0, 0, 0) while the simulation chooses them.
        public void SetNumberOfElements(IntVector3 vecCount) => API.Call(() => Flat.SimulationDiscretization_SetNumberOfElements(pHandle, vecCount));
        public IntVector3 vecGetNumberOfElements() => API.Call(() => Flat.SimulationDiscretization_vecGetNumberOfElements(pHandle));
        public void SetNumberOfVoxelsPerElement(IntVector3 vecCount) =>
            API.Call(() => Flat.SimulationDiscretization_SetNumberOfVoxelsPerElement(pHandle, vecCount));
        public IntVector3 vecGetNumberOfVoxelsPerElement() => API.Call(() => Flat.SimulationDiscretization_vecGetNumberOfVoxelsPerElement(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationDiscretization_SimulationDiscretization();
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationDiscretization_SimulationDiscretization2(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationDiscretization_SetNumberOfElements(IntPtr p, IntVector3 vecCount);
            [DllImport("PlexaEngine")] internal static extern IntVector3 SimulationDiscretization_vecGetNumberOfElements(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationDiscretization_SetNumberOfVoxelsPerElement(IntPtr p, IntVector3 vecCount);
            [DllImport("PlexaEngine")] internal static extern IntVector3 SimulationDiscretization_vecGetNumberOfVoxelsPerElement(IntPtr p);
        }
    }

    // The direct solver by default.
    public sealed class SimulationSolver : Handle
    {
        public SimulationSolver(IntPtr pHandle) : base(pHandle) { }
        public SimulationSolver() : base(API.CallHandle(() => Flat.SimulationSolver_SimulationSolver())) { }
        public SimulationSolver(SimulationSolver oSource) : base(API.CallHandle(() => Flat.SimulationSolver_SimulationSolver2(oSource.pHandle))) { }

        public void SetConjugateGradient(double dTolerance, int iMaxIterations) =>
            API.Call(() => Flat.SimulationSolver_SetConjugateGradient(pHandle, dTolerance, iMaxIterations));
        public void SetPardiso() => API.Call(() => Flat.SimulationSolver_SetPardiso(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationSolver_SimulationSolver();
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationSolver_SimulationSolver2(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationSolver_SetConjugateGradient(IntPtr p, double dTolerance, int iMaxIterations);
            [DllImport("PlexaEngine")] internal static extern void SimulationSolver_SetPardiso(IntPtr p);
        }
    }
}
