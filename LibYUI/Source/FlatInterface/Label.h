#pragma once

// The flat interface's label family: the text of a label.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

KV_API void* Label_Label(const char* szPath);
KV_API void Label_SetText(void* pLabel, const char* szText);
KV_API char* Label_strText(void* pLabel);
