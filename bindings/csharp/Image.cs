// A raster image of the engine (a QImage): formats are QImage::Format numbers, colours
// names or "#" and hexadecimal digits.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class Image : Handle
    {
        // Some QImage::Format numbers.
        public const int nFormatMono = 1;
        public const int nFormatIndexed8 = 3;
        public const int nFormatRGB32 = 4;
        public const int nFormatARGB32 = 5;
        public const int nFormatRGB888 = 13;
        public const int nFormatGrayscale8 = 24;
        public const int nFormatGrayscale16 = 28;

        // Takes over a handle the engine gave.
        public Image(IntPtr pHandle) : base(pHandle)
        {
        }

        public int byRed(int iX, int iY)
        {
            var vec = new IntVector2(iX, iY);
            return API.Call(() => Flat.Image_byRed(pHandle, ref vec));
        }

        public int byGreen(int iX, int iY)
        {
            var vec = new IntVector2(iX, iY);
            return API.Call(() => Flat.Image_byGreen(pHandle, ref vec));
        }

        public int byBlue(int iX, int iY)
        {
            var vec = new IntVector2(iX, iY);
            return API.Call(() => Flat.Image_byBlue(pHandle, ref vec));
        }

        public int byGray(int iX, int iY)
        {
            var vec = new IntVector2(iX, iY);
            return API.Call(() => Flat.Image_byGray(pHandle, ref vec));
        }

        public string strColor(int iX, int iY)
        {
            var vec = new IntVector2(iX, iY);
            return API.Call(() => Flat.Image_strColor(pHandle, ref vec));
        }

        public void SetColor(int iX, int iY, int iRed, int iGreen, int iBlue, int iAlpha = 255)
        {
            var vec = new IntVector2(iX, iY);
            var clr = new IntVector3(iRed, iGreen, iBlue);
            API.Call(() => Flat.Image_SetColor(pHandle, ref vec, ref clr, iAlpha));
        }

        public void SetColor(int iX, int iY, string strColor)
        {
            var vec = new IntVector2(iX, iY);
            API.Call(() => Flat.Image_SetColor2(pHandle, ref vec, strColor));
        }

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern void Image__Dispose(IntPtr pImage);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Image__bIsObject(IntPtr pImage);
        }
    }
}
