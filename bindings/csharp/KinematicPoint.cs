// Kinematic points: rigid body elements on an interface surface whose directions (components 0
// to 2) are free, set, elastically supported or loaded; with their coordinate system, elastic
// supports and coupling methods, each copied into the point when set.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class KinematicPoint : Handle
    {
        public KinematicPoint(IntPtr pHandle) : base(pHandle) { }

        public void SetCoordinateSystem(SimulationCoordinateSystem oSystem) =>
            API.Call(() => Flat.KinematicPoint_SetCoordinateSystem(pHandle, oSystem.pHandle));
        public void SetDisplacement(ElasticSupport oSupport, int iComponent) =>
            API.Call(() => Flat.KinematicPoint_SetDisplacement2(pHandle, oSupport.pHandle, iComponent));
        public void SetRotation(ElasticSupport oSupport, int iComponent) =>
            API.Call(() => Flat.KinematicPoint_SetRotation2(pHandle, oSupport.pHandle, iComponent));
        public void SetMethod(PenaltyMethod oMethod) => API.Call(() => Flat.KinematicPoint_SetMethod(pHandle, oMethod.pHandle));
        public void SetMethod(NitscheMethod oMethod) => API.Call(() => Flat.KinematicPoint_SetMethod2(pHandle, oMethod.pHandle));
    }

    // Three axes, kept as given.
    public sealed partial class SimulationCoordinateSystem : Handle
    {
        public SimulationCoordinateSystem(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed partial class ElasticSupport : Handle
    {
        public ElasticSupport(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed partial class PenaltyMethod : Handle
    {
        public PenaltyMethod(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed partial class NitscheMethod : Handle
    {
        public NitscheMethod(IntPtr pHandle) : base(pHandle) { }
    }
}
