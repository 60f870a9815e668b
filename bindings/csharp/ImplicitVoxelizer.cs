// Voxelizes a signed distance function that the app evaluates (units, negative inside). The
// engine calls the work callback with a slot, on the calling thread and on its pool workers
// at the same time, each with its own slot: the callback must be thread-safe. Within one call
// it takes positions with nGetWork and answers their distances with Return, the same count,
// until nGetWork gives 0. One voxelization runs at a time; a second caller waits.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class ImplicitVoxelizer
    {
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void FWork(int iSlot);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void FProgress(float fProgress);

        // The callbacks are used only during the call: keeping them alive until it returns is
        // enough.
        public static DensityField oVoxelize3D(FWork fnWork, IntegerBox oBox, VoxelSize oVoxelSize)
        {
            var o = new DensityField(API.CallHandle(() => Flat.ImplicitVoxelizer_oVoxelize3D(fnWork, oBox, oVoxelSize?.pHandle ?? IntPtr.Zero)));
            GC.KeepAlive(fnWork);
            return o;
        }

        public static DensityField oVoxelize2D(FWork fnWork, IntegerBox oBox, VoxelSize oVoxelSize)
        {
            var o = new DensityField(API.CallHandle(() => Flat.ImplicitVoxelizer_oVoxelize2D(fnWork, oBox, oVoxelSize?.pHandle ?? IntPtr.Zero)));
            GC.KeepAlive(fnWork);
            return o;
        }

        public static DensityField oVoxelizeSlices(FWork fnWork, FProgress fnProgress, IntegerBox oBox, VoxelSize oVoxelSize)
        {
            var o = new DensityField(API.CallHandle(() =>
                Flat.ImplicitVoxelizer_oVoxelizeSlices(fnWork, fnProgress, oBox, oVoxelSize?.pHandle ?? IntPtr.Zero)));
            GC.KeepAlive(fnWork);
            GC.KeepAlive(fnProgress);
            return o;
        }

        // Up to avecBuffer.Length pending positions of the slot; their count.
        public static uint nGetWork(int iSlot, Vector3[] avecBuffer, uint nCapacity) =>
            Flat.ImplicitVoxelizer_nGetWork(iSlot, avecBuffer, Math.Min(nCapacity, (uint)(avecBuffer?.Length ?? 0)));
        public static void Return(int iSlot, float[] afDistances, uint nCount) =>
            Flat.ImplicitVoxelizer_Return(iSlot, afDistances, Math.Min(nCount, (uint)(afDistances?.Length ?? 0)));

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern uint ImplicitVoxelizer_nGetWork(int iSlot, [Out] Vector3[] avecBuffer, uint nCapacity);
            [DllImport("PlexaEngine")]
            internal static extern void ImplicitVoxelizer_Return(int iSlot, float[] afDistances, uint nCount);
        }
    }
}
