// A solved analysis: values at points, ranges and domain integrals of its fields, their colours on
// density fields and geometries, solution files and VTK output, and the results of its kinematic
// points.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class SimulationSolution : Handle
    {
        public SimulationSolution(IntPtr pHandle) : base(pHandle) { }

        // Reads a solution file; throws (or gives no object) when it is missing or unreadable.
        public SimulationSolution(string strPath)
            : base(API.CallHandle(() => Flat.SimulationSolution_SimulationSolution(strPath))) { }

        public bool bIsValid() => API.Call(() => Flat.SimulationSolution_bIsValid(pHandle));
        public void ToFile(string strPath) => API.Call(() => Flat.SimulationSolution_ToFile(pHandle, strPath));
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

        public KinematicPointSolution oKinematicPoint(string strId) =>
            new KinematicPointSolution(API.CallHandle(() => Flat.SimulationSolution_oKinematicPoint(pHandle, strId)));

        private static int[] aiFields(SimulationField[] aeFields) => Array.ConvertAll(aeFields, e => (int)e);

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr SimulationSolution_SimulationSolution([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool SimulationSolution_bIsValid(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationSolution_ToFile(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] internal static extern float SimulationSolution_fEvaluate(IntPtr p, int eField, int iComponent, Vector3 vecPoint);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationSolution_aEvaluate(IntPtr p, int eField, int iComponent, float[] afPoints, uint nCount,
                                                                     [Out] float[] afValues);
            [DllImport("PlexaEngine")] internal static extern float SimulationSolution_fMinValue(IntPtr p, int eField, int iComponent);
            [DllImport("PlexaEngine")] internal static extern float SimulationSolution_fMaxValue(IntPtr p, int eField, int iComponent);
            [DllImport("PlexaEngine")] internal static extern float SimulationSolution_fComputeDomainIntegral(IntPtr p, int eField, int iComponent);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationSolution_WriteToVTK(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strGeometryPath,
                                                                      [MarshalAs(UnmanagedType.LPUTF8Str)] string strOutput, int[] aeFields, uint nCount);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationSolution_WriteToVTK2(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strOutput,
                                                                       int[] aeFields, uint nCount);
            [DllImport("PlexaEngine")]
            internal static extern Vector2 SimulationSolution_AttachColorField(IntPtr p, int eField, int iComponent, IntPtr pField);
            [DllImport("PlexaEngine")] internal static extern void SimulationSolution_DisplayResult(IntPtr p, int eField, int iComponent, IntPtr pField);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool SimulationSolution_bDisplayResult(IntPtr p, int eField, int iComponent, IntPtr pGeometry);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool SimulationSolution_bDisplayResult2(IntPtr p, int eField, IntPtr pGeometry);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr SimulationSolution_oKinematicPoint(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strId);
            [DllImport("PlexaEngine")] internal static extern void SimulationSolution__Dispose(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)] internal static extern bool SimulationSolution__bIsObject(IntPtr p);
        }
    }

    // The result of one kinematic point.
    public sealed class KinematicPointSolution : Handle
    {
        public KinematicPointSolution(IntPtr pHandle) : base(pHandle) { }

        public Vector3d vecDisplacement() => API.Call(() => Flat.KinematicPointSolution_vecDisplacement(pHandle));
        public Vector3d vecRotation() => API.Call(() => Flat.KinematicPointSolution_vecRotation(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern Vector3d KinematicPointSolution_vecDisplacement(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern Vector3d KinematicPointSolution_vecRotation(IntPtr p);
        }
    }
}
