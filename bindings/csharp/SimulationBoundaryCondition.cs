// One boundary condition: where it applies (a face of the analysis box, a surface file, a density
// field or the outer surface of a region) and what it prescribes, as a number or as a formula.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class SimulationBoundaryCondition : Handle
    {
        public SimulationBoundaryCondition(IntPtr pHandle) : base(pHandle) { }
        // On the left face, component 0, a fixed displacement of 0.
        public SimulationBoundaryCondition()
            : base(API.CallHandle(() => Flat.SimulationBoundaryCondition_SimulationBoundaryCondition())) { }
        public SimulationBoundaryCondition(SimulationBoundaryCondition oSource)
            : base(API.CallHandle(() => Flat.SimulationBoundaryCondition_SimulationBoundaryCondition2(oSource.pHandle))) { }

        public void SetFixedDisplacement(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetFixedDisplacement(pHandle, d));
        public void SetFixedDisplacement(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetFixedDisplacement2(pHandle, strFormula));
        public void SetFixedTemperature(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetFixedTemperature(pHandle, d));
        public void SetFixedTemperature(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetFixedTemperature2(pHandle, strFormula));
        public void SetFixedElectricPotential(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetFixedElectricPotential(pHandle, d));
        public void SetFixedElectricPotential(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetFixedElectricPotential2(pHandle, strFormula));
        public void SetFixedMagneticPotential(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetFixedMagneticPotential(pHandle, d));
        public void SetFixedMagneticPotential(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetFixedMagneticPotential2(pHandle, strFormula));
        public void SetForcePerUnitVolume(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetForcePerUnitVolume(pHandle, d));
        public void SetForcePerUnitVolume(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetForcePerUnitVolume2(pHandle, strFormula));
        public void SetNormalCurrentDensity(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetNormalCurrentDensity(pHandle, d));
        public void SetNormalCurrentDensity(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetNormalCurrentDensity2(pHandle, strFormula));
        public void SetNormalFluxPerUnitArea(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetNormalFluxPerUnitArea(pHandle, d));
        public void SetNormalFluxPerUnitArea(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetNormalFluxPerUnitArea2(pHandle, strFormula));
        public void SetTotalForce(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetTotalForce(pHandle, d));
        public void SetTotalForce(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetTotalForce2(pHandle, strFormula));
        public void SetTotalNormalCurrent(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetTotalNormalCurrent(pHandle, d));
        public void SetTotalNormalCurrent(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetTotalNormalCurrent2(pHandle, strFormula));
        public void SetTotalNormalFlux(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetTotalNormalFlux(pHandle, d));
        public void SetTotalNormalFlux(string strFormula) => API.Call(() => Flat.SimulationBoundaryCondition_SetTotalNormalFlux2(pHandle, strFormula));
        public void SetElasticSupport(double dValue, double dStiffness) =>
            API.Call(() => Flat.SimulationBoundaryCondition_SetElasticSupport(pHandle, dValue, dStiffness));
        public void SetElasticSupport(string strFormula, double dStiffness) =>
            API.Call(() => Flat.SimulationBoundaryCondition_SetElasticSupport2(pHandle, strFormula, dStiffness));
        public void SetPressureDensity(double d) => API.Call(() => Flat.SimulationBoundaryCondition_SetPressureDensity(pHandle, d));
        public void SetComponent(int iComponent) => API.Call(() => Flat.SimulationBoundaryCondition_SetComponent(pHandle, iComponent));
        public int iGetComponent() => API.Call(() => Flat.SimulationBoundaryCondition_iGetComponent(pHandle));
        public BoundaryConditionType eGetType() => (BoundaryConditionType)API.Call(() => Flat.SimulationBoundaryCondition_eGetType(pHandle));
        public void SetOnFace(BoundaryConditionFace eFace) => API.Call(() => Flat.SimulationBoundaryCondition_SetOnFace(pHandle, (int)eFace));
        public void SetOnGeometry(string strPath) => API.Call(() => Flat.SimulationBoundaryCondition_SetOnGeometry(pHandle, strPath));
        public void SetOnDensityField(DensityField oField) =>
            API.Call(() => Flat.SimulationBoundaryCondition_SetOnDensityField(pHandle, oField.pHandle));
        // The outer surface of the region around the seed point, optionally within the field.
        public void SetOnExternalRegionSurface(Vector3d vecSeed) =>
            API.Call(() => Flat.SimulationBoundaryCondition_SetOnExternalRegionSurface(pHandle, vecSeed));
        public void SetOnExternalRegionSurface(Vector3d vecSeed, DensityField oField) =>
            API.Call(() => Flat.SimulationBoundaryCondition_SetOnExternalRegionSurface2(pHandle, vecSeed, oField.pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationBoundaryCondition_SimulationBoundaryCondition();
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationBoundaryCondition_SimulationBoundaryCondition2(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetFixedDisplacement(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetFixedDisplacement2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetFixedTemperature(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetFixedTemperature2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetFixedElectricPotential(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetFixedElectricPotential2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetFixedMagneticPotential(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetFixedMagneticPotential2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetForcePerUnitVolume(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetForcePerUnitVolume2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetNormalCurrentDensity(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetNormalCurrentDensity2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetNormalFluxPerUnitArea(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetNormalFluxPerUnitArea2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetTotalForce(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetTotalForce2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetTotalNormalCurrent(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetTotalNormalCurrent2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetTotalNormalFlux(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetTotalNormalFlux2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetElasticSupport(IntPtr p, double dValue, double dStiffness);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationBoundaryCondition_SetElasticSupport2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFormula,
                                                                                      double dStiffness);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetPressureDensity(IntPtr p, double d);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetComponent(IntPtr p, int iComponent);
            [DllImport("PlexaEngine")] internal static extern int SimulationBoundaryCondition_iGetComponent(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern int SimulationBoundaryCondition_eGetType(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetOnFace(IntPtr p, int eFace);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationBoundaryCondition_SetOnGeometry(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetOnDensityField(IntPtr p, IntPtr pField);
            [DllImport("PlexaEngine")] internal static extern void SimulationBoundaryCondition_SetOnExternalRegionSurface(IntPtr p, Vector3d vecSeed);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationBoundaryCondition_SetOnExternalRegionSurface2(IntPtr p, Vector3d vecSeed, IntPtr pField);
        }
    }
}
