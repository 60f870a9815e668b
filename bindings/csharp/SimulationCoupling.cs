// A coupling of two domains (by their ids) along an interface surface, for a list of fields.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class SimulationCoupling : Handle
    {
        public SimulationCoupling(IntPtr pHandle) : base(pHandle) { }

        // The whole list; each value keeps its lowest byte.
        public void SetCouplingFields(int[] aiFields) =>
            API.Call(() => Flat.SimulationCoupling_SetCouplingFields(pHandle, aiFields, (uint)aiFields.Length));
    }
}
