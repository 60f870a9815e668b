// Print jobs as zip archives: slice images, texts and a screenshot for a printer. The
// archive replaces an existing file of its name only when it is closed whole.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class ZippedFormat : Handle
    {
        public ZippedFormat(IntPtr pHandle) : base(pHandle) { }

        public ZippedFormat(string strPath, Printer oPrinter, string strPassword = "")
            : base(API.CallHandle(() => Flat.ZippedFormat_ZippedFormat(strPath, oPrinter.pHandle, strPassword))) { }

        // The entry name ends in ".png" or ".bmp"; iPixelFormat as DensitySlice's images take it.
        public bool bAddSlice(string strEntry, DensitySlice oSlice, int iPixelFormat) =>
            API.Call(() => Flat.ZippedFormat_bAddSlice(pHandle, strEntry, oSlice.pHandle, iPixelFormat));
    }
}
