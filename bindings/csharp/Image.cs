// A raster image of the engine (a QImage): formats are QImage::Format numbers, colours
// names or "#" and hexadecimal digits.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class Image : Handle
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

        // The asset decoded; a null image (width 0) when it is missing or undecodable.
        public Image(string strAssetPath) : base(API.CallHandle(() => Flat.Image_Image(strAssetPath)))
        {
        }

        public Image(int iWidth, int iHeight, int iFormat, string strColor)
            : base(API.CallHandle(() => Flat.Image_Image2(iWidth, iHeight, iFormat, strColor)))
        {
        }

        public Image oCopy(int iX, int iY, int iWidth, int iHeight) =>
            new Image(API.CallHandle(() => Flat.Image_oCopy(pHandle, iX, iY, iWidth, iHeight)));
        public Image oMirror(bool bHorizontal, bool bVertical) =>
            new Image(API.CallHandle(() => Flat.Image_oMirror(pHandle, bHorizontal, bVertical)));
        public Image oAddPadding(int iLeft, int iTop, int iRight, int iBottom, string strColor) =>
            new Image(API.CallHandle(() => Flat.Image_oAddPadding(pHandle, iLeft, iTop, iRight, iBottom, strColor)));
        public void ConvertTo(int iFormat) => API.Call(() => Flat.Image_ConvertTo(pHandle, iFormat));
        // The format follows the path's suffix; an existing file survives a failed save.
        public bool bSave(string strPath) => API.Call(() => Flat.Image_bSave(pHandle, strPath));
        public int iWidth() => API.Call(() => Flat.Image_iWidth(pHandle));
        public int iHeight() => API.Call(() => Flat.Image_iHeight(pHandle));
        public int iDotsPerMeterX() => API.Call(() => Flat.Image_iDotsPerMeterX(pHandle));
        public int iDotsPerMeterY() => API.Call(() => Flat.Image_iDotsPerMeterY(pHandle));
        public void SetDotsPerMeterX(int iDots) => API.Call(() => Flat.Image_SetDotsPerMeterX(pHandle, iDots));
        public void SetDotsPerMeterY(int iDots) => API.Call(() => Flat.Image_SetDotsPerMeterY(pHandle, iDots));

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

        internal static class Flat
        {
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Image_Image([MarshalAs(UnmanagedType.LPUTF8Str)] string strAssetPath);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Image_Image2(int iWidth, int iHeight, int iFormat,
                                                       [MarshalAs(UnmanagedType.LPUTF8Str)] string strColor);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Image_oCopy(IntPtr pImage, int iX, int iY, int iWidth, int iHeight);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Image_oMirror(IntPtr pImage, [MarshalAs(UnmanagedType.U1)] bool bHorizontal,
                                                        [MarshalAs(UnmanagedType.U1)] bool bVertical);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr Image_oAddPadding(IntPtr pImage, int iLeft, int iTop, int iRight, int iBottom,
                                                            [MarshalAs(UnmanagedType.LPUTF8Str)] string strColor);
            [DllImport("PlexaEngine")]
            internal static extern void Image_ConvertTo(IntPtr pImage, int iFormat);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Image_bSave(IntPtr pImage, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")]
            internal static extern int Image_iWidth(IntPtr pImage);
            [DllImport("PlexaEngine")]
            internal static extern int Image_iHeight(IntPtr pImage);
            [DllImport("PlexaEngine")]
            internal static extern int Image_iDotsPerMeterX(IntPtr pImage);
            [DllImport("PlexaEngine")]
            internal static extern int Image_iDotsPerMeterY(IntPtr pImage);
            [DllImport("PlexaEngine")]
            internal static extern void Image_SetDotsPerMeterX(IntPtr pImage, int iDots);
            [DllImport("PlexaEngine")]
            internal static extern void Image_SetDotsPerMeterY(IntPtr pImage, int iDots);
            [DllImport("PlexaEngine")]
            internal static extern int Image_byRed(IntPtr pImage, [In] ref IntVector2 vecPosition);
            [DllImport("PlexaEngine")]
            internal static extern int Image_byGreen(IntPtr pImage, [In] ref IntVector2 vecPosition);
            [DllImport("PlexaEngine")]
            internal static extern int Image_byBlue(IntPtr pImage, [In] ref IntVector2 vecPosition);
            [DllImport("PlexaEngine")]
            internal static extern int Image_byGray(IntPtr pImage, [In] ref IntVector2 vecPosition);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.LPUTF8Str)]
            internal static extern string Image_strColor(IntPtr pImage, [In] ref IntVector2 vecPosition);
            [DllImport("PlexaEngine")]
            internal static extern void Image_SetColor(IntPtr pImage, [In] ref IntVector2 vecPosition,
                                                       [In] ref IntVector3 clrRGB, int iAlpha);
            [DllImport("PlexaEngine")]
            internal static extern void Image_SetColor2(IntPtr pImage, [In] ref IntVector2 vecPosition,
                                                        [MarshalAs(UnmanagedType.LPUTF8Str)] string strColor);
            [DllImport("PlexaEngine")]
            internal static extern void Image__Dispose(IntPtr pImage);
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool Image__bIsObject(IntPtr pImage);
        }
    }
}
