#pragma once

// The flat interface's print job family: a zip archive of slice images, texts and a
// screenshot for a printer. The archive is written beside its path and replaces an existing
// file only when it is closed whole.

#include "Utilities/FlatInterface.h"

KV_API void* ZippedFormat_ZippedFormat(const char* szPath, void* hPrinter, const char* szPassword);
KV_API bool ZippedFormat_bIsOpen(void* hJob);
// Entry names end in ".png" or ".bmp" (any case); others are refused.
KV_API bool ZippedFormat_bAddSlice(void* hJob, const char* szEntry, void* hSlice, int iPixelFormat);
// Needs the project window's render: false, with an error, without it.
KV_API bool ZippedFormat_bAddScreenshot(void* hJob, const char* szEntry, int nWidth, int nHeight);
KV_API bool ZippedFormat_bAddTextFile(void* hJob, const char* szEntry, const char* szText);
KV_API bool ZippedFormat_bClose(void* hJob);
