// A byte buffer owned by the engine, which other families fill or read.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class ByteArray : Handle
    {
        public ByteArray() : base(API.CallHandle(() => Flat.ByteArray_ByteArray()))
        {
        }

        // Takes over a handle the engine gave.
        public ByteArray(IntPtr pHandle) : base(pHandle)
        {
        }

        // New bytes are not initialised.
        public void Resize(int nSize) => API.Call(() => Flat.ByteArray_Resize(pHandle, nSize));
        public int nSize() => API.Call(() => Flat.ByteArray_nSize(pHandle));
        // Valid until the next Resize or the buffer's release.
        public IntPtr pData() => API.Call(() => Flat.ByteArray_pData(pHandle));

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

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr ByteArray_ByteArray();
            [DllImport("PlexaEngine")]
            internal static extern void ByteArray_Resize(IntPtr pBuffer, int nSize);
            [DllImport("PlexaEngine")]
            internal static extern int ByteArray_nSize(IntPtr pBuffer);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr ByteArray_pData(IntPtr pBuffer);
            [DllImport("PlexaEngine")]
            internal static extern void ByteArray__Dispose(IntPtr pBuffer);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ByteArray__bIsObject(IntPtr pBuffer);
        }
    }
}
