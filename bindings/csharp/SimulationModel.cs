// Finite cell simulation models: a model holds copies of what is added or set to it, and each
// getter answers a new object holding a new copy. Solving runs in the calling thread.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class SimulationModel : Handle
    {
        // Takes over a handle the engine gave.
        public SimulationModel(IntPtr pHandle) : base(pHandle) { }

        // An empty model (no analysis type yet).
        public SimulationModel() : base(API.CallHandle(() => Flat.SimulationModel_SimulationModel())) { }

        // A model JSON file; false, with the reason reported, when it cannot be read or is not valid.
        public bool bLoadModelFromFile(string strPath) => API.Call(() => Flat.SimulationModel_bLoadModelFromFile(pHandle, strPath));
        public void DumpToJson(string strPath) => API.Call(() => Flat.SimulationModel_DumpToJson(pHandle, strPath));
        public void SetAnalysisType(AnalysisType eType) => API.Call(() => Flat.SimulationModel_setAnalysisType(pHandle, (int)eType));
        public AnalysisType eGetAnalysisType() => (AnalysisType)API.Call(() => Flat.SimulationModel_eGetAnalysisType(pHandle));

        public void SetSimulationDomain(SimulationDomain oDomain) => API.Call(() => Flat.SimulationModel_SetSimulationDomain(pHandle, oDomain.pHandle));
        public int iAddSimulationDomain(SimulationDomain oDomain) => API.Call(() => Flat.SimulationModel_iAddSimulationDomain(pHandle, oDomain.pHandle));
        public int nGetNumberOfDomains() => API.Call(() => Flat.SimulationModel_nGetNumberOfDomains(pHandle));
        public SimulationDomain oGetSimulationDomain() =>
            new SimulationDomain(API.CallHandle(() => Flat.SimulationModel_oGetSimulationDomain(pHandle)));
        public SimulationDomain oGetSimulationDomain(int iIndex) =>
            new SimulationDomain(API.CallHandle(() => Flat.SimulationModel_oGetSimulationDomain2(pHandle, iIndex)));
        public void ClearDomains() => API.Call(() => Flat.SimulationModel_ClearDomains(pHandle));

        public int iAddBoundaryCondition(SimulationBoundaryCondition oCondition) =>
            API.Call(() => Flat.SimulationModel_iAddBoundaryCondition(pHandle, oCondition.pHandle));
        public int nGetNumberOfBoundaryConditions() => API.Call(() => Flat.SimulationModel_nGetNumberOfBoundaryConditions(pHandle));
        public SimulationBoundaryCondition oGetBoundaryCondition(int iIndex) =>
            new SimulationBoundaryCondition(API.CallHandle(() => Flat.SimulationModel_oGetBoundaryCondition(pHandle, iIndex)));
        public void ClearBoundaryConditions() => API.Call(() => Flat.SimulationModel_ClearBoundaryConditions(pHandle));

        // -1 when the term is unset or missing.
        public int iAddSourceTerm(SimulationSourceTerm oTerm) =>
            API.Call(() => Flat.SimulationModel_iAddSourceTerm(pHandle, oTerm?.pHandle ?? IntPtr.Zero));
        public int iGetNumberOfSourceTerms() => API.Call(() => Flat.SimulationModel_iGetNumberOfSourceTerms(pHandle));
        public void ClearSourceTerms() => API.Call(() => Flat.SimulationModel_ClearSourceTerms(pHandle));

        public int iAddCoupling(SimulationCoupling oCoupling) => API.Call(() => Flat.SimulationModel_iAddCoupling(pHandle, oCoupling.pHandle));
        public int iGetNumberOfCouplings() => API.Call(() => Flat.SimulationModel_iGetNumberOfCouplings(pHandle));
        public SimulationCoupling oGetCoupling(int iIndex) =>
            new SimulationCoupling(API.CallHandle(() => Flat.SimulationModel_oGetCoupling(pHandle, iIndex)));
        public void ClearCouplings() => API.Call(() => Flat.SimulationModel_ClearCouplings(pHandle));

        public int iAddKinematicPoint(KinematicPoint oPoint) => API.Call(() => Flat.SimulationModel_iAddKinematicPoint(pHandle, oPoint.pHandle));

        public void SetDiscretization(SimulationDiscretization oDiscretization) =>
            API.Call(() => Flat.SimulationModel_SetDiscretization(pHandle, oDiscretization.pHandle));
        public SimulationDiscretization oGetDiscretization() =>
            new SimulationDiscretization(API.CallHandle(() => Flat.SimulationModel_oGetDiscretization(pHandle)));
        public void SetSolver(SimulationSolver oSolver) => API.Call(() => Flat.SimulationModel_SetSolver(pHandle, oSolver.pHandle));
        public void SetGravity(Vector3d vecGravity) => API.Call(() => Flat.SimulationModel_SetGravity(pHandle, vecGravity));
        public Vector3d vecGetGravity() => API.Call(() => Flat.SimulationModel_vecGetGravity(pHandle));
        public void SetInertiaRelief(bool bOn) => API.Call(() => Flat.SimulationModel_SetInertiaRelief(pHandle, bOn));
        public void AddPostProcessingField(SimulationField eField) => API.Call(() => Flat.SimulationModel_AddPostProcessingField(pHandle, (int)eField));
        public void ClearPostProcessingFields() => API.Call(() => Flat.SimulationModel_ClearPostProcessingFields(pHandle));
        public void SetPostprocessingGeometry(string strPath) => API.Call(() => Flat.SimulationModel_SetPostprocessingGeometry(pHandle, strPath));

        // Solves and writes the model's own outputs; false when the simulation failed.
        public bool bExecuteSimulation() => API.Call(() => Flat.SimulationModel_bExecuteSimulation(pHandle));
        // A solution that is invalid (bIsValid false) when the solve failed.
        public SimulationSolution oSolve() => new SimulationSolution(API.CallHandle(() => Flat.SimulationModel_oSolve(pHandle)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationModel_SimulationModel();
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool SimulationModel_bLoadModelFromFile(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_DumpToJson(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_setAnalysisType(IntPtr p, int eType);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_eGetAnalysisType(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_SetSimulationDomain(IntPtr p, IntPtr pDomain);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_iAddSimulationDomain(IntPtr p, IntPtr pDomain);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_nGetNumberOfDomains(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationModel_oGetSimulationDomain(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationModel_oGetSimulationDomain2(IntPtr p, int iIndex);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_ClearDomains(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_iAddBoundaryCondition(IntPtr p, IntPtr pCondition);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_nGetNumberOfBoundaryConditions(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationModel_oGetBoundaryCondition(IntPtr p, int iIndex);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_ClearBoundaryConditions(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_iAddSourceTerm(IntPtr p, IntPtr pTerm);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_iGetNumberOfSourceTerms(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_ClearSourceTerms(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_iAddCoupling(IntPtr p, IntPtr pCoupling);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_iGetNumberOfCouplings(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationModel_oGetCoupling(IntPtr p, int iIndex);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_ClearCouplings(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern int SimulationModel_iAddKinematicPoint(IntPtr p, IntPtr pPoint);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_SetDiscretization(IntPtr p, IntPtr pDiscretization);
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationModel_oGetDiscretization(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_SetSolver(IntPtr p, IntPtr pSolver);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_SetGravity(IntPtr p, Vector3d vecGravity);
            [DllImport("PlexaEngine")] internal static extern Vector3d SimulationModel_vecGetGravity(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_SetInertiaRelief(IntPtr p, [MarshalAs(UnmanagedType.U1)] bool bOn);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_AddPostProcessingField(IntPtr p, int eField);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel_ClearPostProcessingFields(IntPtr p);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationModel_SetPostprocessingGeometry(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool SimulationModel_bExecuteSimulation(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationModel_oSolve(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationModel__Dispose(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool SimulationModel__bIsObject(IntPtr p);
        }
    }

    // An electro-magnetostatic pair: the currents of a steady-current model drive a
    // magnetostatic one.
    public sealed class SimulationMultiphysicsModel : Handle
    {
        public SimulationMultiphysicsModel(IntPtr pHandle) : base(pHandle) { }
        public SimulationMultiphysicsModel()
            : base(API.CallHandle(() => Flat.SimulationMultiphysicsModel_SimulationMultiphysicsModel())) { }

        public void SetMagnetostatics(SimulationModel oElectric, SimulationModel oMagnetic) =>
            API.Call(() => Flat.SimulationMultiphysicsModel_SetMagnetostatics(pHandle, oElectric?.pHandle ?? IntPtr.Zero,
                                                                              oMagnetic?.pHandle ?? IntPtr.Zero));
        public void DumpToJson(string strPath) => API.Call(() => Flat.SimulationMultiphysicsModel_DumpToJson(pHandle, strPath));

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

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationMultiphysicsModel_SimulationMultiphysicsModel();
            [DllImport("PlexaEngine")]
            internal static extern void SimulationMultiphysicsModel_SetMagnetostatics(IntPtr p, IntPtr pElectric, IntPtr pMagnetic);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationMultiphysicsModel_DumpToJson(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationMultiphysicsModel_oSolve(IntPtr p, [Out] int[] aeTypes, [Out] IntPtr[] apSolutions);
        }
    }
}
