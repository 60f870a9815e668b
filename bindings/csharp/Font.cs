// A font of the user interface and text rendered into an image.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class Font : Handle
    {
        // Takes over a handle the engine gave.
        public Font(IntPtr pHandle) : base(pHandle)
        {
        }

        public Font(string strName, float fSize) : base(API.CallHandle(() => Flat.Font_Font(strName, fSize)))
        {
        }
        public Image oDrawTextToImage(string strText, int iLineHeight, bool bCentred) => new Image(API.CallHandle(() => Flat.Font_oDrawTextToImage(pHandle, strText, iLineHeight, bCentred)));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Font_Font([MarshalAs(UnmanagedType.LPUTF8Str)] string szName, float fSize);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Font_oDrawTextToImage(IntPtr pFont, [MarshalAs(UnmanagedType.LPUTF8Str)] string szText, int iLineHeight, [MarshalAs(UnmanagedType.U1)] bool bCentred);
        }
    }
}
