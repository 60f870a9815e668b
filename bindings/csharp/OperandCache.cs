// Objects an app keeps across calls under its own names. Stored and fetched objects are
// copies: changing a fetched object leaves the stored one as it was.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public static class OperandCache
    {
        public static bool bContains(string strKey) => API.Call(() => Flat.OperandCache_bContains(strKey));
        public static bool bStore(string strKey, Assembly oValue) => API.Call(() => Flat.OperandCache_bStoreAssembly(strKey, oValue?.pHandle ?? IntPtr.Zero));
        public static bool bStore(string strKey, DensityField oValue) => API.Call(() => Flat.OperandCache_bStoreDensity(strKey, oValue?.pHandle ?? IntPtr.Zero));
        public static bool bStore(string strKey, Lattice oValue) => API.Call(() => Flat.OperandCache_bStoreLattice(strKey, oValue?.pHandle ?? IntPtr.Zero));
        public static bool bStore(string strKey, UVMap oValue) => API.Call(() => Flat.OperandCache_bStoreMap(strKey, oValue?.pHandle ?? IntPtr.Zero));
        // Null when the key holds no object of the kind.
        public static Assembly oGetAssembly(string strKey) => Found(Flat.OperandCache_oGetAssembly(strKey, out bool b), b, p => new Assembly(p));
        public static DensityField oGetDensity(string strKey) => Found(Flat.OperandCache_oGetDensity(strKey, out bool b), b, p => new DensityField(p));
        public static Lattice oGetLattice(string strKey) => Found(Flat.OperandCache_oGetLattice(strKey, out bool b), b, p => new Lattice(p));
        public static UVMap oGetMap(string strKey) => Found(Flat.OperandCache_oGetMap(strKey, out bool b), b, p => new UVMap(p));

        private static T Found<T>(IntPtr p, bool bFound, Func<IntPtr, T> fnNew) where T : Handle
        {
            if (bFound)
                return fnNew(p);
            Handle.Shared.ShaperInstance__Dispose(p);
            return null;
        }

        internal static class Flat
        {
            // The key crosses as the app's bytes.
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool OperandCache_bContains([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool OperandCache_bStoreAssembly([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey, IntPtr pObject);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool OperandCache_bStoreDensity([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey, IntPtr pObject);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool OperandCache_bStoreLattice([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey, IntPtr pObject);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool OperandCache_bStoreMap([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey, IntPtr pObject);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr OperandCache_oGetAssembly([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey,
                [MarshalAs(UnmanagedType.U1)] out bool bFound);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr OperandCache_oGetDensity([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey,
                [MarshalAs(UnmanagedType.U1)] out bool bFound);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr OperandCache_oGetLattice([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey,
                [MarshalAs(UnmanagedType.U1)] out bool bFound);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr OperandCache_oGetMap([MarshalAs(UnmanagedType.LPUTF8Str)] string strKey,
                [MarshalAs(UnmanagedType.U1)] out bool bFound);
        }
    }
}
