// Kinematic points: rigid body elements on an interface surface whose directions (components 0
// to 2) are free, set, elastically supported or loaded; with their coordinate system, elastic
// supports and coupling methods, each copied into the point when set.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class KinematicPoint : Handle
    {
        public KinematicPoint(IntPtr pHandle) : base(pHandle) { }
        // Identity axes, a penalty method, every direction free.
        public KinematicPoint(string strId, Vector3d vecLocation, string strInterfacePath)
            : base(API.CallHandle(() => Flat.KinematicPoint_KinematicPoint(strId, vecLocation, strInterfacePath))) { }

        public void SetCoordinateSystem(SimulationCoordinateSystem oSystem) =>
            API.Call(() => Flat.KinematicPoint_SetCoordinateSystem(pHandle, oSystem.pHandle));
        public void SetDisplacement(double dValue, int iComponent) => API.Call(() => Flat.KinematicPoint_SetDisplacement(pHandle, dValue, iComponent));
        public void SetDisplacement(ElasticSupport oSupport, int iComponent) =>
            API.Call(() => Flat.KinematicPoint_SetDisplacement2(pHandle, oSupport.pHandle, iComponent));
        public void UnsetDisplacement(int iComponent) => API.Call(() => Flat.KinematicPoint_UnsetDisplacement(pHandle, iComponent));
        public void SetRotation(double dValue, int iComponent) => API.Call(() => Flat.KinematicPoint_SetRotation(pHandle, dValue, iComponent));
        public void SetRotation(ElasticSupport oSupport, int iComponent) =>
            API.Call(() => Flat.KinematicPoint_SetRotation2(pHandle, oSupport.pHandle, iComponent));
        public void UnsetRotation(int iComponent) => API.Call(() => Flat.KinematicPoint_UnsetRotation(pHandle, iComponent));
        public void SetForce(double dValue, int iComponent) => API.Call(() => Flat.KinematicPoint_SetForce(pHandle, dValue, iComponent));
        public void SetForce(Vector3d vecForce) => API.Call(() => Flat.KinematicPoint_SetForce2(pHandle, vecForce));
        public void SetMoment(double dValue, int iComponent) => API.Call(() => Flat.KinematicPoint_SetMoment(pHandle, dValue, iComponent));
        public void SetMoment(Vector3d vecMoment) => API.Call(() => Flat.KinematicPoint_SetMoment2(pHandle, vecMoment));
        public void SetMethod(PenaltyMethod oMethod) => API.Call(() => Flat.KinematicPoint_SetMethod(pHandle, oMethod.pHandle));
        public void SetMethod(NitscheMethod oMethod) => API.Call(() => Flat.KinematicPoint_SetMethod2(pHandle, oMethod.pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr KinematicPoint_KinematicPoint([MarshalAs(UnmanagedType.LPUTF8Str)] string strId, Vector3d vecLocation,
                                                                        [MarshalAs(UnmanagedType.LPUTF8Str)] string strInterfacePath);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetCoordinateSystem(IntPtr p, IntPtr pSystem);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetDisplacement(IntPtr p, double dValue, int iComponent);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetDisplacement2(IntPtr p, IntPtr pSupport, int iComponent);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_UnsetDisplacement(IntPtr p, int iComponent);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetRotation(IntPtr p, double dValue, int iComponent);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetRotation2(IntPtr p, IntPtr pSupport, int iComponent);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_UnsetRotation(IntPtr p, int iComponent);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetForce(IntPtr p, double dValue, int iComponent);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetForce2(IntPtr p, Vector3d vecForce);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetMoment(IntPtr p, double dValue, int iComponent);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetMoment2(IntPtr p, Vector3d vecMoment);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetMethod(IntPtr p, IntPtr pMethod);
            [DllImport("PlexaEngine")] internal static extern void KinematicPoint_SetMethod2(IntPtr p, IntPtr pMethod);
        }
    }

    // Three axes, kept as given.
    public sealed class SimulationCoordinateSystem : Handle
    {
        public SimulationCoordinateSystem(IntPtr pHandle) : base(pHandle) { }
        public SimulationCoordinateSystem(Vector3d vecAxis0, Vector3d vecAxis1, Vector3d vecAxis2)
            : base(API.CallHandle(() => Flat.SimulationCoordinateSystem_SimulationCoordinateSystem(vecAxis0, vecAxis1, vecAxis2))) { }

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr SimulationCoordinateSystem_SimulationCoordinateSystem(Vector3d vecAxis0, Vector3d vecAxis1, Vector3d vecAxis2);
        }
    }

    public sealed class ElasticSupport : Handle
    {
        public ElasticSupport(IntPtr pHandle) : base(pHandle) { }
        public ElasticSupport(double dValue, double dStiffness)
            : base(API.CallHandle(() => Flat.ElasticSupport_ElasticSupport(dValue, dStiffness))) { }

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr ElasticSupport_ElasticSupport(double dValue, double dStiffness);
        }
    }

    public sealed class PenaltyMethod : Handle
    {
        public PenaltyMethod(IntPtr pHandle) : base(pHandle) { }
        public PenaltyMethod(double dFactor) : base(API.CallHandle(() => Flat.PenaltyMethod_PenaltyMethod(dFactor))) { }

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr PenaltyMethod_PenaltyMethod(double dFactor);
        }
    }

    public sealed class NitscheMethod : Handle
    {
        public NitscheMethod(IntPtr pHandle) : base(pHandle) { }
        public NitscheMethod(double dFactor) : base(API.CallHandle(() => Flat.NitscheMethod_NitscheMethod(dFactor))) { }

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr NitscheMethod_NitscheMethod(double dFactor);
        }
    }
}
