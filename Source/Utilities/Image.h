#pragma once

// The flat interface's raster images: app code loads, makes, copies, edits and saves images
// (a QImage shared by the handle). Formats are QImage::Format numbers; colour texts are what
// QColor reads (a name or "#" and hexadecimal digits). A pixel position is a pointer to two
// ints, x then y; a colour a pointer to three ints, red, green, blue (0..255).
//
// Sizes and formats come from apps: a size that is not positive or that Qt cannot allocate,
// and a number that is no image format, give a null image (0 by 0) and an error. Pixel reads
// outside the image answer 0 ("#000000") and writes there change nothing, with an error that
// names the position.

#include "Utilities/FlatInterface.h"

// The asset's bytes decoded; a null image when the asset is missing or undecodable.
KV_API void* Image_Image(const char* szAssetPath);
KV_API void* Image_Image2(int iWidth, int iHeight, int iFormat, const char* szColor);
KV_API void* Image_oCopy(void* pImage, int iX, int iY, int iWidth, int iHeight);
KV_API void* Image_oMirror(void* pImage, bool bHorizontal, bool bVertical);
KV_API void* Image_oAddPadding(void* pImage, int iLeft, int iTop, int iRight, int iBottom,
                               const char* szColor);
KV_API void Image_ConvertTo(void* pImage, int iFormat);
// Written beside the file and renamed over it: a failed save leaves an existing file as it
// was. The format follows the path's suffix.
KV_API bool Image_bSave(void* pImage, const char* szPath);
KV_API int Image_iWidth(void* pImage);
KV_API int Image_iHeight(void* pImage);
KV_API int Image_iDotsPerMeterX(void* pImage);
KV_API int Image_iDotsPerMeterY(void* pImage);
KV_API void Image_SetDotsPerMeterX(void* pImage, int iDots);
KV_API void Image_SetDotsPerMeterY(void* pImage, int iDots);
KV_API int Image_byRed(void* pImage, const int* piPosition);
KV_API int Image_byGreen(void* pImage, const int* piPosition);
KV_API int Image_byBlue(void* pImage, const int* piPosition);
// (11 red + 16 green + 5 blue) / 32, truncated.
KV_API int Image_byGray(void* pImage, const int* piPosition);
// "#" and six hexadecimal digits.
KV_API char* Image_strColor(void* pImage, const int* piPosition);
KV_API void Image_SetColor(void* pImage, const int* piPosition, const int* piRGB, int iAlpha);
KV_API void Image_SetColor2(void* pImage, const int* piPosition, const char* szColor);
KV_API void Image__Dispose(void* pImage);
KV_API bool Image__bIsObject(void* pImage);
