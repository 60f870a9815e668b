#pragma once

// The flat interface's button family: a button's text, icon and icon position, and the
// callback that replaces its scripted onClick command while set (a null pointer brings the
// script back). Callbacks run on the main thread from the button's input handling.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

KV_API void* Button_Button(const char* szPath);
KV_API void Button_SetText(void* pButton, const char* szText);
KV_API char* Button_strText(void* pButton);
KV_API void Button_SetIcon(void* pButton, const char* szImageSet);
KV_API char* Button_strIcon(void* pButton);
KV_API void Button_SetIconPosition(void* pButton, int iPosition);
KV_API int Button_iIconPosition(void* pButton);
KV_API void Button_SetOnClickCallback(void* pButton, void (*pfnCallback)());
