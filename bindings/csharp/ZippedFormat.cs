// Print jobs as zip archives: slice images, texts and a screenshot for a printer. The
// archive replaces an existing file of its name only when it is closed whole.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class ZippedFormat : Handle
    {
        public ZippedFormat(IntPtr pHandle) : base(pHandle) { }

        public ZippedFormat(string strPath, Printer oPrinter, string strPassword = "")
            : base(API.CallHandle(() => Flat.ZippedFormat_ZippedFormat(strPath, oPrinter.pHandle, strPassword))) { }

        public bool bIsOpen() => API.Call(() => Flat.ZippedFormat_bIsOpen(pHandle));
        // The entry name ends in ".png" or ".bmp"; iPixelFormat as DensitySlice's images take it.
        public bool bAddSlice(string strEntry, DensitySlice oSlice, int iPixelFormat) =>
            API.Call(() => Flat.ZippedFormat_bAddSlice(pHandle, strEntry, oSlice.pHandle, iPixelFormat));
        public bool bAddScreenshot(string strEntry, int nWidth, int nHeight) =>
            API.Call(() => Flat.ZippedFormat_bAddScreenshot(pHandle, strEntry, nWidth, nHeight));
        public bool bAddTextFile(string strEntry, string strText) =>
            API.Call(() => Flat.ZippedFormat_bAddTextFile(pHandle, strEntry, strText));
        public bool bClose() => API.Call(() => Flat.ZippedFormat_bClose(pHandle));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr ZippedFormat_ZippedFormat([MarshalAs(UnmanagedType.LPUTF8Str)] string strPath,
                                                                    IntPtr hPrinter,
                                                                    [MarshalAs(UnmanagedType.LPUTF8Str)] string strPassword);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ZippedFormat_bIsOpen(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ZippedFormat_bAddSlice(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strEntry,
                                                               IntPtr hSlice, int iPixelFormat);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ZippedFormat_bAddScreenshot(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strEntry,
                                                                    int nWidth, int nHeight);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ZippedFormat_bAddTextFile(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strEntry,
                                                                  [MarshalAs(UnmanagedType.LPUTF8Str)] string strText);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ZippedFormat_bClose(IntPtr p);
        }
    }
}
