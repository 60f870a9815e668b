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

#define KV_FLAT_LIST "Utilities/ImageExports.inc"
#include "Utilities/FlatDeclare.inc"
KV_API void Image__Dispose(void* pImage) noexcept;
KV_API bool Image__bIsObject(void* pImage) noexcept;
