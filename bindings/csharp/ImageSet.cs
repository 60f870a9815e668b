// An image set of the user interface: register, find, and replace a state's picture or colour.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class ImageSet : Handle
    {
        // Takes over a handle the engine gave.
        public ImageSet(IntPtr pHandle) : base(pHandle)
        {
        }

        public static ImageSet RegisterImageSet(string strXml) => new ImageSet(API.CallHandle(() => Flat.ImageSet_RegisterImageSet(strXml)));
        public static ImageSet oGet(string strName) => new ImageSet(API.CallHandle(() => Flat.ImageSet_oGet(strName)));
        public void SetImage(string strPath, int iState) => API.Call(() => Flat.ImageSet_SetImage(pHandle, strPath, iState));
        public void SetFillColor(string strColor, int iState) => API.Call(() => Flat.ImageSet_SetFillColor(pHandle, strColor, iState));

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr ImageSet_RegisterImageSet([MarshalAs(UnmanagedType.LPUTF8Str)] string szXml);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr ImageSet_oGet([MarshalAs(UnmanagedType.LPUTF8Str)] string szName);
            [DllImport("PlexaEngine")]
            internal static extern void ImageSet_SetImage(IntPtr pImageSet, [MarshalAs(UnmanagedType.LPUTF8Str)] string szPath, int iState);
            [DllImport("PlexaEngine")]
            internal static extern void ImageSet_SetFillColor(IntPtr pImageSet, [MarshalAs(UnmanagedType.LPUTF8Str)] string szColor, int iState);
        }
    }
}
