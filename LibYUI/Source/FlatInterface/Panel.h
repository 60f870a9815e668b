#pragma once

// The flat interface's panel family: the panel's size. A negative width or height is refused
// and sets the variable "Warning" ("SetDimensions - width cannot be negative", or height).
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

KV_API void* Panel_Panel(const char* szPath);
KV_API void Panel_SetDimensions(void* pPanel, int iWidth, int iHeight);
KV_API int Panel_iGetWidth(void* pPanel);
KV_API int Panel_iGetHeight(void* pPanel);
