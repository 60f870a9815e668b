// A volumetric source located in a density field.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class SimulationSourceTerm : Handle
    {
        public SimulationSourceTerm(IntPtr pHandle) : base(pHandle) { }

        public void SetOnDensityField(DensityField oField) => API.Call(() => Flat.SimulationSourceTerm_SetOnDensityField(pHandle, oField.pHandle));
        public SourceTermType eGetType() => (SourceTermType)API.Call(() => Flat.SimulationSourceTerm_eGetType(pHandle));
    }
}
