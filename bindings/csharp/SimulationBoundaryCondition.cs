// One boundary condition: where it applies (a face of the analysis box, a surface file, a density
// field or the outer surface of a region) and what it prescribes, as a number or as a formula.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class SimulationBoundaryCondition : Handle
    {
        public SimulationBoundaryCondition(IntPtr pHandle) : base(pHandle) { }
        public SimulationBoundaryCondition(SimulationBoundaryCondition oSource)
            : base(API.CallHandle(() => Flat.SimulationBoundaryCondition_SimulationBoundaryCondition2(oSource.pHandle))) { }

        public BoundaryConditionType eGetType() => (BoundaryConditionType)API.Call(() => Flat.SimulationBoundaryCondition_eGetType(pHandle));
        public void SetOnFace(BoundaryConditionFace eFace) => API.Call(() => Flat.SimulationBoundaryCondition_SetOnFace(pHandle, (int)eFace));
        public void SetOnDensityField(DensityField oField) =>
            API.Call(() => Flat.SimulationBoundaryCondition_SetOnDensityField(pHandle, oField.pHandle));
        public void SetOnExternalRegionSurface(Vector3d vecSeed, DensityField oField) =>
            API.Call(() => Flat.SimulationBoundaryCondition_SetOnExternalRegionSurface2(pHandle, vecSeed, oField.pHandle));
    }
}
