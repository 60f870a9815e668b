// A solved analysis: values at points, ranges and domain integrals of its fields, their colours on
// density fields and geometries, solution files and VTK output, and the results of its kinematic
// points.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class SimulationSolution : Handle
    {
        public SimulationSolution(IntPtr pHandle) : base(pHandle) { }

        public float fEvaluate(SimulationField eField, int iComponent, Vector3 vecPoint) =>
            API.Call(() => Flat.SimulationSolution_fEvaluate(pHandle, (int)eField, iComponent, vecPoint));

        // One value per point.
        public float[] afEvaluate(SimulationField eField, int iComponent, Vector3[] avecPoints)
        {
            var afPoints = new float[3 * avecPoints.Length];
            for (int i = 0; i < avecPoints.Length; ++i)
            {
                afPoints[3 * i] = avecPoints[i].X;
                afPoints[3 * i + 1] = avecPoints[i].Y;
                afPoints[3 * i + 2] = avecPoints[i].Z;
            }
            var afValues = new float[avecPoints.Length];
            API.Call(() => Flat.SimulationSolution_aEvaluate(pHandle, (int)eField, iComponent, afPoints, (uint)avecPoints.Length, afValues));
            return afValues;
        }

        public float fMinValue(SimulationField eField, int iComponent) =>
            API.Call(() => Flat.SimulationSolution_fMinValue(pHandle, (int)eField, iComponent));
        public float fMaxValue(SimulationField eField, int iComponent) =>
            API.Call(() => Flat.SimulationSolution_fMaxValue(pHandle, (int)eField, iComponent));
        public float fComputeDomainIntegral(SimulationField eField, int iComponent) =>
            API.Call(() => Flat.SimulationSolution_fComputeDomainIntegral(pHandle, (int)eField, iComponent));

        // The fields on the surface of an STL file, or on the analysis grid.
        public void WriteToVTK(string strGeometryPath, string strOutput, SimulationField[] aeFields) =>
            API.Call(() => Flat.SimulationSolution_WriteToVTK(pHandle, strGeometryPath, strOutput, aiFields(aeFields), (uint)aeFields.Length));
        public void WriteToVTK(string strOutput, SimulationField[] aeFields) =>
            API.Call(() => Flat.SimulationSolution_WriteToVTK2(pHandle, strOutput, aiFields(aeFields), (uint)aeFields.Length));

        // Colours the field's voxels by the component (a colour field the field then shares) and
        // answers the range the colours span, (0, 0) when nothing could be coloured.
        public Vector2 vecAttachColorField(SimulationField eField, int iComponent, DensityField oField) =>
            API.Call(() => Flat.SimulationSolution_AttachColorField(pHandle, (int)eField, iComponent, oField.pHandle));
        // The same, then the field becomes the project's main result with the colour bar.
        public void DisplayResult(SimulationField eField, int iComponent, DensityField oField) =>
            API.Call(() => Flat.SimulationSolution_DisplayResult(pHandle, (int)eField, iComponent, oField.pHandle));
        // Colours the triangles of the geometry by one component, or by the whole field.
        public bool bDisplayResult(SimulationField eField, int iComponent, Geometry oGeometry) =>
            API.Call(() => Flat.SimulationSolution_bDisplayResult(pHandle, (int)eField, iComponent, oGeometry.pHandle));
        public bool bDisplayResult(SimulationField eField, Geometry oGeometry) =>
            API.Call(() => Flat.SimulationSolution_bDisplayResult2(pHandle, (int)eField, oGeometry.pHandle));

        private static int[] aiFields(SimulationField[] aeFields) => Array.ConvertAll(aeFields, e => (int)e);

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")] internal static extern void SimulationSolution__Dispose(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool SimulationSolution__bIsObject(IntPtr p);
        }
    }

    // The result of one kinematic point.
    public sealed partial class KinematicPointSolution : Handle
    {
        public KinematicPointSolution(IntPtr pHandle) : base(pHandle) { }
    }
}
