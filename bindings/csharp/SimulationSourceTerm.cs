// A volumetric source located in a density field.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class SimulationSourceTerm : Handle
    {
        public SimulationSourceTerm(IntPtr pHandle) : base(pHandle) { }
        // Unset until a value is given.
        public SimulationSourceTerm() : base(API.CallHandle(() => Flat.SimulationSourceTerm_SimulationSourceTerm())) { }

        public void SetCurrentDensity(double d) => API.Call(() => Flat.SimulationSourceTerm_SetCurrentDensity(pHandle, d));
        public void SetCurrentDensity(string strFormula) => API.Call(() => Flat.SimulationSourceTerm_SetCurrentDensity2(pHandle, strFormula));
        public void SetComponent(int iComponent) => API.Call(() => Flat.SimulationSourceTerm_SetComponent(pHandle, iComponent));
        public void SetOnDensityField(DensityField oField) => API.Call(() => Flat.SimulationSourceTerm_SetOnDensityField(pHandle, oField.pHandle));
        public SourceTermType eGetType() => (SourceTermType)API.Call(() => Flat.SimulationSourceTerm_eGetType(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationSourceTerm_SimulationSourceTerm();
            [DllImport("PlexaEngine")] internal static extern void SimulationSourceTerm_SetCurrentDensity(IntPtr p, double d);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationSourceTerm_SetCurrentDensity2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationSourceTerm_SetComponent(IntPtr p, int iComponent);
            [DllImport("PlexaEngine")] internal static extern void SimulationSourceTerm_SetOnDensityField(IntPtr p, IntPtr pField);
            [DllImport("PlexaEngine")] internal static extern int SimulationSourceTerm_eGetType(IntPtr p);
        }
    }
}
