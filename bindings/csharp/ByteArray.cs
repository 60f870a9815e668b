// A byte buffer owned by the engine, which other families fill or read.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class ByteArray : Handle
    {
        // Takes over a handle the engine gave.
        public ByteArray(IntPtr pHandle) : base(pHandle)
        {
        }

        public byte[] abyToArray()
        {
            var aby = new byte[nSize()];
            if (aby.Length > 0)
                Marshal.Copy(pData(), aby, 0, aby.Length);
            return aby;
        }

        public void SetBytes(byte[] aby)
        {
            Resize(aby.Length);
            if (aby.Length > 0)
                Marshal.Copy(aby, 0, pData(), aby.Length);
        }

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern void ByteArray__Dispose(IntPtr pBuffer);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ByteArray__bIsObject(IntPtr pBuffer);
        }
    }
}
