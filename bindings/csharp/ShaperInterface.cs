// Running shapers and writing shapers of the app's own: shaper instances by name, the
// registration of a C# shaper with its parameters and returns, and what its body calls while
// the engine runs it (argument getters, results).

using System;
using System.Collections.Generic;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class ShaperInterface
    {
        // The body runs on the engine's recipe thread (or the thread of the app that runs the
        // shaper through an instance). An exception leaving it would end the engine's process:
        // it is caught, reported as the shaper's error, and the body answers false. The engine
        // keeps the native callback for the rest of the process, and so does this class.
        public static void RegisterShaper(string strName, string strKind, string strDescription, Func<bool> fnBody)
        {
            Flat.ShaperBody fnNative = () =>
            {
                try
                {
                    return fnBody();
                }
                catch (Exception oException)
                {
                    Flat.ShaperInterface_SetError($"{strName}: {oException.Message}");
                    return false;
                }
            };
            lock (s_afnBodies)
                s_afnBodies.Add(fnNative);
            API.Call(() => Flat.ShaperInterface_RegisterShaper(strName, strKind, strDescription, fnNative));
        }

        private static readonly List<Flat.ShaperBody> s_afnBodies = new List<Flat.ShaperBody>();

        public static void SetError(string strText) => Flat.ShaperInterface_SetError(strText);
        public static void SetResult(bool bResult) => Flat.ShaperInterface_SetResult(bResult);

        // Arguments of the running body; bFound tells whether the argument was there and valid.
        public static bool bGetBoolArgument(string strName, out bool bFound) =>
            Flat.ShaperInterface_bGetBoolArgument(strName, out bFound);
        public static int iGetIntArgument(string strName, out bool bFound, int iMin = int.MinValue, int iMax = int.MaxValue) =>
            Flat.ShaperInterface_iGetIntArgument(strName, out bFound, iMin, iMax);
        public static float fGetFloatArgument(string strName, out bool bFound, float fMin = float.MinValue, float fMax = float.MaxValue) =>
            Flat.ShaperInterface_fGetFloatArgument(strName, out bFound, fMin, fMax);
        public static string strGetStringArgument(string strName, out bool bFound) =>
            Flat.ShaperInterface_strGetStringArgument(strName, out bFound);
        public static Vector3 vecGetVectorArgument(string strName, out bool bFound) =>
            Flat.ShaperInterface_vecGetVectorArgument(strName, out bFound);
        // Copies the body may change; the geometry and the map are the stored objects.
        public static Assembly oGetAssemblyArgument(string strName, out bool bFound)
        {
            IntPtr p = Flat.ShaperInterface_oGetAssemblyArgument(strName, out bFound);
            return new Assembly(p);
        }
        public static DensityField oGetDensityArgument(string strName, out bool bFound)
        {
            IntPtr p = Flat.ShaperInterface_oGetDensityArgument(strName, out bFound);
            return new DensityField(p);
        }
        public static Geometry oGetGeometryArgument(string strName, out bool bFound)
        {
            IntPtr p = Flat.ShaperInterface_oGetGeometryArgument(strName, out bFound);
            return new Geometry(p);
        }
        public static Lattice oGetLatticeArgument(string strName, out bool bFound)
        {
            IntPtr p = Flat.ShaperInterface_oGetLatticeArgument(strName, out bFound);
            return new Lattice(p);
        }
        public static OrientedPointCloud oGetOrientedPointCloudArgument(string strName, out bool bFound)
        {
            IntPtr p = Flat.ShaperInterface_oGetOrientedPointCloudArgument(strName, out bFound);
            return new OrientedPointCloud(p);
        }
        public static UVMap oGetUVMapArgument(string strName, out bool bFound)
        {
            IntPtr p = Flat.ShaperInterface_oGetUVMapArgument(strName, out bFound);
            return new UVMap(p);
        }

        // Results of the running body.
        public static void Return(int nIndex, int iValue) => Flat.ShaperInterface_Return(nIndex, iValue);
        public static void Return(int nIndex, float fValue) => Flat.ShaperInterface_Return2(nIndex, fValue);
        public static void Return(int nIndex, string strValue) => Flat.ShaperInterface_Return3(nIndex, strValue);
        public static void Return(int nIndex, Vector3 vecValue) => Flat.ShaperInterface_Return4(nIndex, vecValue);
        public static void Return(int nIndex, DensityField oValue) => Flat.ShaperInterface_Return5(nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public static void Return(int nIndex, Geometry oValue) => Flat.ShaperInterface_Return6(nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public static void Return(int nIndex, Assembly oValue) => Flat.ShaperInterface_Return7(nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public static void Return(int nIndex, Lattice oValue) => Flat.ShaperInterface_Return8(nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public static void Return(int nIndex, UVMap oValue) => Flat.ShaperInterface_Return9(nIndex, oValue?.pHandle ?? IntPtr.Zero);
        // Offered to the operand cache whatever the shaper's kind.
        public static void ReturnCached(int nIndex, Handle oValue) => Flat.ShaperInterface_Return10(nIndex, oValue?.pHandle ?? IntPtr.Zero);

        internal static partial class Flat
        {
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            [return: MarshalAs(UnmanagedType.U1)]
            internal delegate bool ShaperBody();
        }
    }
}
