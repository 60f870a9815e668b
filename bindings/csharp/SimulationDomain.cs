// One body of a simulation: its geometry (a surface file or a density field), an optional
// segmentation geometry and its material (copied in; the getter answers a new copy).

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class SimulationDomain : Handle
    {
        public SimulationDomain(IntPtr pHandle) : base(pHandle) { }
        // A copy.
        public SimulationDomain(SimulationDomain oSource)
            : base(API.CallHandle(() => Flat.SimulationDomain_SimulationDomain2(oSource.pHandle))) { }

        // An empty id is replaced by a new random one.
        public void SetDensityField(DensityField oField, string strId = "") =>
            API.Call(() => Flat.SimulationDomain_SetDensityField(pHandle, oField.pHandle, strId));
        public void SetSegmentationGeometry(DensityField oField) =>
            API.Call(() => Flat.SimulationDomain_SetSegmentationGeometry(pHandle, oField.pHandle));
        public void SetDomainMaterial(SimulationMaterial oMaterial) =>
            API.Call(() => Flat.SimulationDomain_SetDomainMaterial(pHandle, oMaterial.pHandle));
    }

    // A domain's material: one of four kinds with its coefficient and density.
    public sealed partial class SimulationMaterial : Handle
    {
        public SimulationMaterial(IntPtr pHandle) : base(pHandle) { }
        public SimulationMaterial(SimulationMaterial oSource)
            : base(API.CallHandle(() => Flat.SimulationMaterial_SimulationMaterial2(oSource.pHandle))) { }

        public MaterialType eGetType() => (MaterialType)API.Call(() => Flat.SimulationMaterial_eGetType(pHandle));
    }
}
