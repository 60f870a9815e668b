// Objects an app keeps across calls under its own names. Stored and fetched objects are
// copies: changing a fetched object leaves the stored one as it was.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class OperandCache
    {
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
    }
}
