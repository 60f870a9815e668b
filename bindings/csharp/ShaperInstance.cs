// One shaper run by the app: parameters set by index, the result produced, returns read by
// slot. The generated shaper wrappers are written against this class.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class ShaperInstance : Handle
    {
        public ShaperInstance(IntPtr pHandle) : base(pHandle)
        {
        }

        // The setters answer false for a value the parameter does not take; they report nothing.
        public bool bSetParameterValue(int nIndex, bool bValue) => Flat.ShaperInstance_bSetParameterValue(pHandle, nIndex, bValue);
        public bool bSetParameterValue(int nIndex, string strValue) => Flat.ShaperInstance_bSetParameterValue2(pHandle, nIndex, strValue);
        public bool bSetParameterValue(int nIndex, double dValue) => Flat.ShaperInstance_bSetParameterValue3(pHandle, nIndex, dValue);
        public bool bSetParameterValue(int nIndex, int iValue) => Flat.ShaperInstance_bSetParameterValue3(pHandle, nIndex, iValue);
        public bool bSetParameterValue(int nIndex, Vector3 vecValue) => Flat.ShaperInstance_bSetParameterValue4(pHandle, nIndex, vecValue);
        public bool bSetParameterValue(int nIndex, DensityField oValue) => Flat.ShaperInstance_bSetParameterValue5(pHandle, nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public bool bSetParameterValue(int nIndex, Geometry oValue) => Flat.ShaperInstance_bSetParameterValue6(pHandle, nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public bool bSetParameterValue(int nIndex, Assembly oValue) => Flat.ShaperInstance_bSetParameterValue6(pHandle, nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public bool bSetParameterValue(int nIndex, Lattice oValue) => Flat.ShaperInstance_bSetParameterValue6(pHandle, nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public bool bSetParameterValue(int nIndex, OrientedPointCloud oValue) => Flat.ShaperInstance_bSetParameterValue6(pHandle, nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public bool bSetParameterValue(int nIndex, UVMap oValue) => Flat.ShaperInstance_bSetParameterValue7(pHandle, nIndex, oValue?.pHandle ?? IntPtr.Zero);
        public bool bSetParameterValue(int nIndex, Operand oValue) => Flat.ShaperInstance_bSetParameterValue8(pHandle, nIndex, oValue?.pHandle ?? IntPtr.Zero);

        // False when the shaper failed (its error is the thread's last error) or cannot run.
        public bool bProduceResult() => Flat.ShaperInstance_bProduceResult(pHandle);

        // Null, with the reason as the thread's last error, when the slot holds no object of
        // the kind.
        public DensityField oGetDensityReturn(int nIndex) => Wrap(Flat.ShaperInstance_oGetDensityReturn(pHandle, nIndex), p => new DensityField(p));
        public Geometry oGetGeometryReturn(int nIndex) => Wrap(Flat.ShaperInstance_oGetGeometryReturn(pHandle, nIndex), p => new Geometry(p));
        public Assembly oGetAssemblyReturn(int nIndex) => Wrap(Flat.ShaperInstance_oGetAssemblyReturn(pHandle, nIndex), p => new Assembly(p));
        public Lattice oGetLatticeReturn(int nIndex) => Wrap(Flat.ShaperInstance_oGetLatticeReturn(pHandle, nIndex), p => new Lattice(p));
        public OrientedPointCloud oGetOrientedPointCloudReturn(int nIndex) =>
            Wrap(Flat.ShaperInstance_oGetOrientedPointCloudReturn(pHandle, nIndex), p => new OrientedPointCloud(p));
        public UVMap oGetMapReturn(int nIndex) => Wrap(Flat.ShaperInstance_oGetMapReturn(pHandle, nIndex), p => new UVMap(p));
        public Operand oGetOperandReturn(int nIndex) => Wrap(Flat.ShaperInstance_oGetOperandReturn(pHandle, nIndex), p => new Operand(p));

        private static T Wrap<T>(IntPtr p, Func<IntPtr, T> fnNew) where T : class => p == IntPtr.Zero ? null : fnNew(p);

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern void ShaperInstance__Dispose(IntPtr pInstance);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ShaperInstance__bIsObject(IntPtr pInstance);
        }
    }
}
