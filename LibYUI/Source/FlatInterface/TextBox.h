#pragma once

// The flat interface's text box family: the text of a text box (a label in a box).
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

KV_API void* TextBox_TextBox(const char* szPath);
KV_API void TextBox_SetText(void* pTextBox, const char* szText);
