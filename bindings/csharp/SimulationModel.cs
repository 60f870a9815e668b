// Finite cell simulation models: a model holds copies of what is added or set to it, and each
// getter answers a new object holding a new copy. Solving runs in the calling thread.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class SimulationModel : Handle
    {
        // Takes over a handle the engine gave.
        public SimulationModel(IntPtr pHandle) : base(pHandle) { }

        public void SetAnalysisType(AnalysisType eType) => API.Call(() => Flat.SimulationModel_setAnalysisType(pHandle, (int)eType));
        public AnalysisType eGetAnalysisType() => (AnalysisType)API.Call(() => Flat.SimulationModel_eGetAnalysisType(pHandle));

        public void SetSimulationDomain(SimulationDomain oDomain) => API.Call(() => Flat.SimulationModel_SetSimulationDomain(pHandle, oDomain.pHandle));
        public int iAddSimulationDomain(SimulationDomain oDomain) => API.Call(() => Flat.SimulationModel_iAddSimulationDomain(pHandle, oDomain.pHandle));

        public int iAddBoundaryCondition(SimulationBoundaryCondition oCondition) =>
            API.Call(() => Flat.SimulationModel_iAddBoundaryCondition(pHandle, oCondition.pHandle));

        public int iAddCoupling(SimulationCoupling oCoupling) => API.Call(() => Flat.SimulationModel_iAddCoupling(pHandle, oCoupling.pHandle));

        public int iAddKinematicPoint(KinematicPoint oPoint) => API.Call(() => Flat.SimulationModel_iAddKinematicPoint(pHandle, oPoint.pHandle));

        public void SetDiscretization(SimulationDiscretization oDiscretization) =>
            API.Call(() => Flat.SimulationModel_SetDiscretization(pHandle, oDiscretization.pHandle));
        public void SetSolver(SimulationSolver oSolver) => API.Call(() => Flat.SimulationModel_SetSolver(pHandle, oSolver.pHandle));
        public void AddPostProcessingField(SimulationField eField) => API.Call(() => Flat.SimulationModel_AddPostProcessingField(pHandle, (int)eField));

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")] internal static extern void SimulationModel__Dispose(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool SimulationModel__bIsObject(IntPtr p);
        }
    }

    // An electro-magnetostatic pair: the currents of a steady-current model drive a
    // magnetostatic one.
    public sealed partial class SimulationMultiphysicsModel : Handle
    {
        public SimulationMultiphysicsModel(IntPtr pHandle) : base(pHandle) { }

        // One solution per analysis of the pair, in ascending analysis type (electrical after
        // magnetostatic); empty when the solve failed.
        public (AnalysisType eType, SimulationSolution oSolution)[] aoSolve()
        {
            var aeTypes = new int[2];
            var apSolutions = new IntPtr[2];
            API.Call(() => Flat.SimulationMultiphysicsModel_oSolve(pHandle, aeTypes, apSolutions));
            int n = 0;
            while (n < apSolutions.Length && apSolutions[n] != IntPtr.Zero)
                ++n;
            var ao = new (AnalysisType, SimulationSolution)[n];
            for (int i = 0; i < n; ++i)
                ao[i] = ((AnalysisType)aeTypes[i], new SimulationSolution(apSolutions[i]));
            return ao;
        }
    }
}
