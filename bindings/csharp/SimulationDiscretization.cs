// Cell and voxel resolution of an analysis, and its linear solver.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class SimulationDiscretization : Handle
    {
        public SimulationDiscretization(IntPtr pHandle) : base(pHandle) { }
        public SimulationDiscretization(SimulationDiscretization oSource)
            : base(API.CallHandle(() => Flat.SimulationDiscretization_SimulationDiscretization2(oSource.pHandle))) { }
    }

    // The direct solver by default.
    public sealed partial class SimulationSolver : Handle
    {
        public SimulationSolver(IntPtr pHandle) : base(pHandle) { }
        public SimulationSolver(SimulationSolver oSource) : base(API.CallHandle(() => Flat.SimulationSolver_SimulationSolver2(oSource.pHandle))) { }
    }
}
