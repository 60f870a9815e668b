// One body of a simulation: its geometry (a surface file or a density field), an optional
// segmentation geometry and its material (copied in; the getter answers a new copy).

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class SimulationDomain : Handle
    {
        public SimulationDomain(IntPtr pHandle) : base(pHandle) { }
        public SimulationDomain() : base(API.CallHandle(() => Flat.SimulationDomain_SimulationDomain())) { }
        // A copy.
        public SimulationDomain(SimulationDomain oSource)
            : base(API.CallHandle(() => Flat.SimulationDomain_SimulationDomain2(oSource.pHandle))) { }

        public void SetGeometryPath(string strPath) => API.Call(() => Flat.SimulationDomain_SetGeometryPath(pHandle, strPath));
        public string strGetGeometryPath() => API.Call(() => Flat.SimulationDomain_strGetGeometryPath(pHandle));
        public string strGetDomainId() => API.Call(() => Flat.SimulationDomain_strGetDomainId(pHandle));
        // An empty id is replaced by a new random one.
        public void SetDensityField(DensityField oField, string strId = "") =>
            API.Call(() => Flat.SimulationDomain_SetDensityField(pHandle, oField.pHandle, strId));
        public void SetSegmentationGeometry(DensityField oField) =>
            API.Call(() => Flat.SimulationDomain_SetSegmentationGeometry(pHandle, oField.pHandle));
        public void SetSegmentationGeometry(string strPath) =>
            API.Call(() => Flat.SimulationDomain_SetSegmentationGeometry2(pHandle, strPath));
        public void SetDomainMaterial(SimulationMaterial oMaterial) =>
            API.Call(() => Flat.SimulationDomain_SetDomainMaterial(pHandle, oMaterial.pHandle));
        public SimulationMaterial oGetDomainMaterial() =>
            new SimulationMaterial(API.CallHandle(() => Flat.SimulationDomain_oGetDomainMaterial(pHandle)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationDomain_SimulationDomain();
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationDomain_SimulationDomain2(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationDomain_SetGeometryPath(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.LPUTF8Str)] internal static extern string SimulationDomain_strGetGeometryPath(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.LPUTF8Str)] internal static extern string SimulationDomain_strGetDomainId(IntPtr p);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationDomain_SetDensityField(IntPtr p, IntPtr pField, [MarshalAs(UnmanagedType.LPUTF8Str)] string strId);
            [DllImport("PlexaEngine")] internal static extern void SimulationDomain_SetSegmentationGeometry(IntPtr p, IntPtr pField);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationDomain_SetSegmentationGeometry2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] internal static extern void SimulationDomain_SetDomainMaterial(IntPtr p, IntPtr pMaterial);
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationDomain_oGetDomainMaterial(IntPtr p);
        }
    }

    // A domain's material: one of four kinds with its coefficient and density.
    public sealed class SimulationMaterial : Handle
    {
        public SimulationMaterial(IntPtr pHandle) : base(pHandle) { }
        // Linear elastic with all numbers 0.
        public SimulationMaterial() : base(API.CallHandle(() => Flat.SimulationMaterial_SimulationMaterial())) { }
        public SimulationMaterial(SimulationMaterial oSource)
            : base(API.CallHandle(() => Flat.SimulationMaterial_SimulationMaterial2(oSource.pHandle))) { }

        public void SetLinearElastic(double dE, double dNu, double dRho) =>
            API.Call(() => Flat.SimulationMaterial_SetLinearElastic(pHandle, dE, dNu, dRho));
        // Kept for older apps (logged as deprecated).
        public void SetHeatConduction(double dKappa, double dRho) => API.Call(() => Flat.SimulationMaterial_SetHeatConduction(pHandle, dKappa, dRho));
        public void SetHeatConduction(double dKappa) => API.Call(() => Flat.SimulationMaterial_SetHeatConduction2(pHandle, dKappa));
        public void SetMagnetoStatic(double dMu) => API.Call(() => Flat.SimulationMaterial_SetMagnetoStatic(pHandle, dMu));
        public void SetSteadyCurrent(double dConductivity) => API.Call(() => Flat.SimulationMaterial_SetSteadyCurrent(pHandle, dConductivity));
        public MaterialType eGetType() => (MaterialType)API.Call(() => Flat.SimulationMaterial_eGetType(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationMaterial_SimulationMaterial();
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationMaterial_SimulationMaterial2(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationMaterial_SetLinearElastic(IntPtr p, double dE, double dNu, double dRho);
            [DllImport("PlexaEngine")] internal static extern void SimulationMaterial_SetHeatConduction(IntPtr p, double dKappa, double dRho);
            [DllImport("PlexaEngine")] internal static extern void SimulationMaterial_SetHeatConduction2(IntPtr p, double dKappa);
            [DllImport("PlexaEngine")] internal static extern void SimulationMaterial_SetMagnetoStatic(IntPtr p, double dMu);
            [DllImport("PlexaEngine")] internal static extern void SimulationMaterial_SetSteadyCurrent(IntPtr p, double dConductivity);
            [DllImport("PlexaEngine")] internal static extern int SimulationMaterial_eGetType(IntPtr p);
        }
    }
}
