// The engine's byte buffer.

using System;
using System.Runtime.InteropServices;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class ByteArrayChecks
    {
        public static void Run(Results o)
        {
            o.Case("empty", () =>
            {
                using var oBuffer = new ByteArray();
                Expect(0, oBuffer.nSize());
                IntPtr p = oBuffer.pData();
                Expect(true, p != IntPtr.Zero, "data pointer");
                Expect((byte)0, Marshal.ReadByte(p));
            });

            o.Case("resize-10-writable-with-zero-after", () =>
            {
                using var oBuffer = new ByteArray();
                oBuffer.Resize(10);
                Expect(10, oBuffer.nSize());
                IntPtr p = oBuffer.pData();
                for (int i = 0; i < 10; ++i)
                    Marshal.WriteByte(p, i, (byte)(0xA0 + i));
                Expect((byte)0, Marshal.ReadByte(p, 10), "byte after the last");
                byte[] aby = oBuffer.abyToArray();
                for (int i = 0; i < 10; ++i)
                    Expect((byte)(0xA0 + i), aby[i], $"byte {i}");
            });

            o.Case("refused-sizes-keep-the-buffer", () =>
            {
                using var oBuffer = new ByteArray();
                oBuffer.SetBytes(new byte[] { 1, 2, 3 });
                ExpectAPIException(() => oBuffer.Resize(-1), "ByteArray_Resize: invalid size -1");
                Expect(3, oBuffer.nSize());
                ExpectAPIException(() => oBuffer.Resize(int.MaxValue), "ByteArray_Resize: out of memory");
                Expect(3, oBuffer.nSize());
                Expect("1,2,3", string.Join(",", oBuffer.abyToArray()));
            });
        }
    }
}
